#include "format_model/source_items.h"

#include <cstddef>
#include <string_view>
#include <utility>

namespace format_model {
namespace {

using host::TokenStream;
using host::TokenTree;

// One stream being walked: a file, or the body of an inline module.
struct Walk {
  TokenStream stream;
  std::size_t position = 0;
};

bool is_trait_of_runtime(const TokenTree& tree) {
  return tree.is_ident("Encode") || tree.is_ident("Decode") || tree.is_ident("BorrowDecode");
}

// `impl<T> kestrum::Encode for Wrapper<T> where ... { }`: the trait is one of
// the runtime's when its path's last name, before any `<`, is; the type is
// the last name of the path after `for`.
void note_hand_written(const TokenStream& stream, std::size_t begin, std::size_t end,
                       SourceItems& out) {
  bool runtime_trait = false;
  int angle = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const TokenTree& tree = stream[i];
    if (tree.is_punct('<')) ++angle;
    if (tree.is_punct('>') && angle > 0) --angle;
    if (tree.is_ident("for") && angle == 0) {
      if (!runtime_trait) return;
      std::string name;
      for (std::size_t j = i + 1; j < end; ++j) {
        const TokenTree& part = stream[j];
        if (part.is_punct('<') || part.is_ident("where") || part.as_group()) break;
        if (part.as_ident()) name = part.as_ident()->text();
      }
      if (!name.empty()) out.hand_written.push_back(name);
      return;
    }
    if (angle == 0 && tree.as_ident()) runtime_trait = is_trait_of_runtime(tree);
  }
}

// The end of the item starting at `begin`: after the first brace group or
// `;` at the top level, whichever comes first.
std::size_t item_end(const TokenStream& stream, std::size_t begin) {
  for (std::size_t i = begin; i < stream.size(); ++i) {
    if (stream[i].is_punct(';') || stream[i].is_group(host::Delimiter::Brace)) return i + 1;
  }
  return stream.size();
}

TokenStream slice(const TokenStream& stream, std::size_t begin, std::size_t end) {
  TokenStream out;
  for (std::size_t i = begin; i < end; ++i) out.push(stream[i]);
  return out;
}

// Past the attributes, the visibility and the qualifiers of the item at
// `position`: the index of its keyword.
std::size_t skip_to_keyword(const TokenStream& stream, std::size_t position) {
  while (position < stream.size()) {
    const TokenTree& tree = stream[position];
    if (tree.is_punct('#')) {
      ++position;
      if (position < stream.size() && stream[position].is_punct('!')) ++position;
      if (position < stream.size() && stream[position].is_group(host::Delimiter::Bracket)) {
        ++position;
      }
    } else if (tree.is_ident("pub")) {
      ++position;
      if (position < stream.size() && stream[position].is_group(host::Delimiter::Parenthesis)) {
        ++position;
      }
    } else if (tree.is_ident("unsafe") || tree.is_ident("async") || tree.is_ident("default") ||
               tree.is_ident("extern") || tree.as_literal() != nullptr) {
      ++position;  // `extern "C"`, `unsafe impl`
    } else {
      return position;
    }
  }
  return position;
}

void read_item(std::vector<Walk>& walks, SourceItems& out) {
  Walk& walk = walks.back();
  const TokenStream& stream = walk.stream;
  const std::size_t begin = walk.position;
  const std::size_t keyword = skip_to_keyword(stream, begin);
  if (keyword >= stream.size()) {
    walk.position = stream.size();
    return;
  }
  const std::size_t end = item_end(stream, keyword);
  const TokenTree& head = stream[keyword];
  const TokenTree* name = keyword + 1 < stream.size() ? &stream[keyword + 1] : nullptr;
  walk.position = end;
  if ((head.is_ident("struct") || head.is_ident("enum")) && name && name->as_ident()) {
    out.items.push_back(
        {SourceItem::Kind::Type, name->as_ident()->text(), slice(stream, begin, end)});
  } else if (head.is_ident("type") && name && name->as_ident()) {
    const std::size_t body_end = end > keyword + 1 && stream[end - 1].is_punct(';') ? end - 1 : end;
    out.items.push_back(
        {SourceItem::Kind::Alias, name->as_ident()->text(), slice(stream, keyword + 1, body_end)});
  } else if (head.is_ident("impl")) {
    note_hand_written(stream, keyword + 1, end, out);
  } else if (head.is_ident("mod") && end > keyword && stream[end - 1].as_group()) {
    TokenStream body = stream[end - 1].as_group()->stream();
    walks.push_back(Walk{std::move(body), 0});
  }
}

}  // namespace

SourceItems read_source_items(const TokenStream& file) {
  SourceItems out;
  std::vector<Walk> walks;
  walks.push_back(Walk{file, 0});
  while (!walks.empty()) {
    if (walks.back().position >= walks.back().stream.size()) {
      walks.pop_back();
      continue;
    }
    read_item(walks, out);
  }
  return out;
}

}  // namespace format_model
