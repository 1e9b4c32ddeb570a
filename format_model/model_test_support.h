// Models of items given one text each, as a file's reader would split them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "format_model/model.h"

namespace format_model::testing {

// `items` are each one item's text (`struct A { x: u8 }`); its keyword is
// the first of struct, enum, type or impl in it, its name the word after.
// The positions of their tokens go to `positions`; nothing when a text does
// not lex.
inline std::optional<std::vector<SourceItem>> items_of(
    const std::vector<std::string>& items, std::vector<host::SourcePosition>& positions) {
  std::vector<SourceItem> source;
  for (const std::string& text : items) {
    std::vector<host::SourcePosition> own;
    auto tokens = host::TokenStream::from_str_with_positions(
        text, static_cast<std::uint32_t>(positions.size() + 1), own);
    if (!tokens) return std::nullopt;
    positions.insert(positions.end(), own.begin(), own.end());
    SourceItem item{"", "", *tokens};
    for (std::size_t i = 0; i < tokens->size(); ++i) {
      const host::TokenTree& tree = (*tokens)[i];
      if (tree.is_ident("struct") || tree.is_ident("enum") || tree.is_ident("type") ||
          tree.is_ident("impl")) {
        item.keyword = tree.as_ident()->text();
        if (i + 1 < tokens->size() && (*tokens)[i + 1].as_ident()) {
          item.name = (*tokens)[i + 1].as_ident()->text();
        }
        break;
      }
    }
    source.push_back(std::move(item));
  }
  return source;
}

inline host::Expected<Model, Problem> model_of(const std::vector<std::string>& items,
                                               const std::string& root) {
  std::vector<host::SourcePosition> positions;
  std::optional<std::vector<SourceItem>> source = items_of(items, positions);
  if (!source) return Problem{"a test item does not lex", std::nullopt};
  return build_model(*source, positions, root);
}

}  // namespace format_model::testing
