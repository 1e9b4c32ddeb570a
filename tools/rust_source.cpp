#include "tools/rust_source.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "host/lexer.h"

namespace rust_source {
namespace {

using host::TokenTree;

bool is_word(const TokenTree* tree, std::string_view word) {
  return tree != nullptr && tree->is_ident(word);
}

bool is_any_word(const TokenTree* tree, std::initializer_list<std::string_view> words) {
  for (const std::string_view word : words) {
    if (is_word(tree, word)) return true;
  }
  return false;
}

// The contents of `#[derive(...)]` when `attribute` is the bracket group of
// one, else null.
const host::TokenStream* derive_list(const TokenTree& attribute) {
  const host::Group* group = attribute.as_group();
  if (group == nullptr || group->delimiter() != host::Delimiter::Bracket) return nullptr;
  const host::TokenStream& inside = group->stream();
  if (inside.size() != 2 || !inside[0].is_ident("derive")) return nullptr;
  const host::Group* list = inside[1].as_group();
  if (list == nullptr || list->delimiter() != host::Delimiter::Parenthesis) return nullptr;
  return &list->stream();
}

// `Encode, kestrum::Decode, ::kestrum::BorrowDecode`: the last segment of
// each path.
void add_derives(const host::TokenStream& list, std::vector<std::string>& derives) {
  std::string last;
  for (const TokenTree& tree : list) {
    if (const host::Ident* ident = tree.as_ident()) last = ident->text();
    if (tree.is_punct(',') && !last.empty()) derives.push_back(std::move(last));
    if (tree.is_punct(',')) last.clear();
  }
  if (!last.empty()) derives.push_back(std::move(last));
}

// Reads the items of a file's top-level trees, one at a time.
class Splitter {
 public:
  explicit Splitter(const host::TokenStream& trees) : trees_(trees) {}

  bool done() const { return at_ >= trees_.size(); }
  const host::TokenStream& trees() const { return trees_; }

  // The next item, its trees and text not yet filled: its trees are
  // [first, end), `kept` those of them a derive is handed.
  Item next(std::size_t& first, std::size_t& end, std::vector<std::size_t>& kept) {
    Item item;
    first = at_;
    std::vector<bool> derive_attribute;  // by tree, from `first`
    if (is_punct(at_, '#') && is_punct(at_ + 1, '!') && group_at(at_ + 2)) {
      item.keyword = "#!";
      at_ += 3;
    } else {
      outer_attributes(item, first, derive_attribute);
      item_head(item);
      at_ = item_end(item.keyword);
    }
    end = at_;
    kept.clear();
    for (std::size_t i = first; i < at_; ++i) {
      const std::size_t index = i - first;
      if (index >= derive_attribute.size() || !derive_attribute[index]) kept.push_back(i);
    }
    return item;
  }

 private:
  const TokenTree* tree(std::size_t i) const { return i < trees_.size() ? &trees_[i] : nullptr; }
  bool is_punct(std::size_t i, char ch) const { return tree(i) && tree(i)->is_punct(ch); }
  bool group_at(std::size_t i) const {
    return tree(i) && tree(i)->is_group(host::Delimiter::Bracket);
  }

  // `#[...]`s, noting which are `#[derive(...)]` and what they name.
  void outer_attributes(Item& item, std::size_t first, std::vector<bool>& derive_attribute) {
    while (is_punct(at_, '#') && group_at(at_ + 1)) {
      const host::TokenStream* list = derive_list(trees_[at_ + 1]);
      if (list != nullptr) {
        add_derives(*list, item.derives);
        derive_attribute.resize(at_ + 2 - first, false);
        derive_attribute[at_ - first] = true;
        derive_attribute[at_ + 1 - first] = true;
      }
      at_ += 2;
    }
  }

  // The visibility, the qualifiers, the keyword and the name.
  void item_head(Item& item) {
    if (is_word(tree(at_), "pub")) {
      ++at_;
      if (tree(at_) && tree(at_)->is_group(host::Delimiter::Parenthesis)) ++at_;
    }
    for (;;) {
      const TokenTree* word = tree(at_);
      const TokenTree* next = tree(at_ + 1);
      if (is_any_word(word, {"unsafe", "async", "default", "auto"}) && next && next->as_ident()) {
        ++at_;
      } else if (is_word(word, "const") && is_any_word(next, {"fn", "unsafe", "async", "extern"})) {
        ++at_;
      } else if (is_word(word, "extern") && next && next->as_literal() &&
                 is_any_word(tree(at_ + 2), {"fn", "unsafe"})) {
        at_ += 2;  // `extern "C" fn`
      } else if (is_word(word, "extern") && is_any_word(next, {"fn", "unsafe"})) {
        ++at_;
      } else {
        break;
      }
    }
    const host::Ident* keyword = tree(at_) ? tree(at_)->as_ident() : nullptr;
    if (keyword == nullptr) return;
    if (is_punct(at_ + 1, '!')) {
      item.keyword = keyword->text() == "macro_rules" ? "macro_rules" : "!";
      if (item.keyword == "macro_rules" && tree(at_ + 2) && tree(at_ + 2)->as_ident()) {
        item.name = tree(at_ + 2)->as_ident()->text();
      }
      return;
    }
    item.keyword = keyword->text();
    if (item.keyword == "extern" && is_word(tree(at_ + 1), "crate")) item.keyword = "extern crate";
    const bool named = is_any_word(
        tree(at_), {"struct", "enum", "union", "trait", "fn", "mod", "type", "const", "static"});
    const host::Ident* name = tree(at_ + 1) ? tree(at_ + 1)->as_ident() : nullptr;
    if (named && name != nullptr) item.name = name->text();
  }

  // Past the `;` or the body that ends the item from at_. Items whose
  // expressions may hold braces end at their `;` only; the others at a
  // `{ ... }` that is no const argument (`impl Tr<{ N }> for S {}` ends at
  // its body). An item left unfinished ends where the next derived item's
  // attribute starts, so that one error does not swallow what follows.
  std::size_t item_end(std::string_view keyword) const {
    const bool semicolon_only = keyword == "use" || keyword == "const" || keyword == "static" ||
                                keyword == "type" || keyword == "extern crate";
    int angles = 0;
    for (std::size_t i = at_; i < trees_.size(); ++i) {
      const TokenTree& here = trees_[i];
      if (here.is_punct(';')) return i + 1;
      if (here.is_punct('#') && group_at(i + 1) && derive_list(trees_[i + 1]) != nullptr) return i;
      if (semicolon_only) continue;
      if (here.is_group(host::Delimiter::Brace) && !(angles > 0 && starts_const_argument(i))) {
        return i + 1;
      }
      if (here.is_punct('<')) ++angles;
      if (here.is_punct('>') && angles > 0 && !is_arrow_head(i)) --angles;
    }
    return trees_.size();
  }

  // Whether the brace group at trees_[i], inside angle brackets, stands
  // where a const argument or default does: after `<`, `,` or `=`.
  bool starts_const_argument(std::size_t i) const {
    return i > 0 && (trees_[i - 1].is_punct('<') || trees_[i - 1].is_punct(',') ||
                     trees_[i - 1].is_punct('='));
  }

  // The `>` of `->` or `=>`.
  bool is_arrow_head(std::size_t i) const {
    if (i == 0) return false;
    const host::Punct* before = trees_[i - 1].as_punct();
    return before != nullptr && before->spacing() == host::Spacing::Joint &&
           (before->ch() == '-' || before->ch() == '=');
  }

  const host::TokenStream& trees_;
  std::size_t at_ = 0;
};

// Byte offsets of positions met in increasing order, in one pass over the
// text: the lexer's lines and columns (columns in code points, from after a
// byte order mark) back to bytes.
class OffsetFinder {
 public:
  explicit OffsetFinder(std::string_view text) : text_(text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") offset_ = 3;
  }

  std::size_t at(host::SourcePosition position) {
    while (line_ < position.line) {
      const std::size_t newline = text_.find('\n', offset_);
      if (newline == std::string_view::npos) return text_.size();
      offset_ = newline + 1;
      ++line_;
      column_ = 1;
    }
    while (column_ < position.column && offset_ < text_.size()) {
      ++offset_;
      while (offset_ < text_.size() && (static_cast<unsigned char>(text_[offset_]) & 0xC0) == 0x80)
        ++offset_;
      ++column_;
    }
    return offset_;
  }

 private:
  std::string_view text_;
  std::size_t offset_ = 0;
  std::uint32_t line_ = 1;
  std::uint32_t column_ = 1;
};

// The body of `mod name { ... }`, when `item` is such a module.
const host::Group* module_body(const Item& item) {
  if (item.keyword != "mod" || item.tokens.is_empty()) return nullptr;
  const host::Group* body = item.tokens[item.tokens.size() - 1].as_group();
  return body != nullptr && body->delimiter() == host::Delimiter::Brace ? body : nullptr;
}

}  // namespace

bool read(std::string_view text, File& file) {
  file = File{};
  auto stream = host::lexer::lex_with_positions(text, 1, file.positions, file.closes);
  if (!stream) return false;
  OffsetFinder offsets(text);
  // The module bodies being read, the file itself first: a module's items
  // follow it in file order, without a recursion per nesting level.
  struct Level {
    Splitter splitter;
    std::size_t module;    // its module's index in file.items, or kNoParent
    std::size_t previous;  // the last item read at this level, or kNoParent
  };
  std::vector<Level> levels;
  levels.push_back({Splitter(*stream), kNoParent, kNoParent});
  std::vector<std::size_t> kept;
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.splitter.done()) {
      // The last item of a module ends at the module's closing brace.
      const std::size_t end =
          level.module == kNoParent
              ? text.size()
              : offsets.at(file.closes[module_body(file.items[level.module])->span().id - 1]);
      if (level.previous != kNoParent) file.items[level.previous].end = end;
      levels.pop_back();
      continue;
    }
    std::size_t first = 0;
    std::size_t end = 0;
    Item item = level.splitter.next(first, end, kept);
    const host::TokenStream& trees = level.splitter.trees();
    item.tokens.extend(std::vector<TokenTree>(trees.begin() + first, trees.begin() + end));
    std::vector<TokenTree> kept_trees;
    kept_trees.reserve(kept.size());
    for (const std::size_t i : kept) kept_trees.push_back(trees[i]);
    item.derive_input.extend(std::move(kept_trees));
    item.position = file.positions[trees[first].span().id - 1];
    item.begin = offsets.at(item.position);
    item.parent = level.module;
    if (level.previous != kNoParent) file.items[level.previous].end = item.begin;
    level.previous = file.items.size();
    file.items.push_back(std::move(item));
    if (const host::Group* body = module_body(file.items.back())) {
      levels.push_back({Splitter(body->stream()), file.items.size() - 1, kNoParent});
    }
  }
  return true;
}

std::string qualified_name(const File& file, std::size_t index) {
  std::vector<const std::string*> names;
  for (std::size_t at = index; at != kNoParent; at = file.items[at].parent) {
    names.push_back(&file.items[at].name);
  }
  std::string out;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    if (!out.empty()) out += "::";
    out += **name;
  }
  return out;
}

}  // namespace rust_source
