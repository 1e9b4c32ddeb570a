// Outer attributes, collected verbatim, and the lookup of a derive's own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/token.h"
#include "loomkit/error.h"
#include "loomkit/parse/utils.h"

namespace loomkit::parse {

enum class AttributeLocation { Container, Variant, Field };

// "Container", "Variant", "Field".
std::string_view debug_name(AttributeLocation location);

struct Attribute {
  AttributeLocation location;
  host::Punct punct;   // the `#`, with its span
  host::Group tokens;  // the bracketed group

  // `#[a] #[b(c)]` gives two attributes; `# #[a]` one whose `#` is the second.
  static Result<std::vector<Attribute>> try_take(AttributeLocation location, TokenCursor& cursor);

  // `Attribute { location: Container, punct: Punct { ... }, tokens: Group { ... } }`
  std::string debug() const;
};

// A type T built from one attribute provides
//   static Result<std::optional<T>> parse(const host::Group& tokens);
// answering nothing for an attribute that is not its own.
//
// The first attribute that answers a value or an error decides; later ones
// are never looked at.
template <class T>
Result<std::optional<T>> find_attribute(const std::vector<Attribute>& attributes) {
  for (const Attribute& attribute : attributes) {
    Result<std::optional<T>> answer = T::parse(attribute.tokens);
    if (!answer || answer->has_value()) return answer;
  }
  return std::optional<T>{};
}

}  // namespace loomkit::parse
