#include "kestrum_derive/attribute.h"

#include <string_view>
#include <vector>

#include "host/messages.h"
#include "kestrum_derive/value_syntax.h"
#include "loomkit/parse/utils.h"
#include "loomkit/utils.h"

namespace kestrum_derive {
namespace {

using loomkit::Error;
using loomkit::utils::ParsedAttribute;

using host::Message;
using host::text_of;

// The text between the quotes of `"..."` as written (escapes kept), or
// nothing for any other literal form: `r"..."`, `b"..."`, `5`, `'c'`.
std::optional<std::string> quoted_text(const host::Literal& literal) {
  const std::string& text = literal.text();
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  return text.substr(1, text.size() - 2);
}

// The error for a spliced `text` that does not lex, at `span`.
Error unlexable(const std::string& text, host::Span span) {
  return Error::push_parse(span, loomkit::PushParseError{host::LexError{}, text});
}

// `crate` and `decode_context` are spliced into every impl: a value that
// does not lex, or lexes but is no path (`crate`) or no type
// (`decode_context`), such as `"a b c"` or `""`, is refused here, at its
// literal, so that the output always parses and names something.
loomkit::Result<void> check_spliced_value(std::string_view key, const AttributeValue& value) {
  auto tokens = host::TokenStream::from_str(value.first);
  if (!tokens) return unlexable(value.first, value.second.span());
  const bool is_crate = key == "crate";
  if (is_crate ? is_plain_path(*tokens) : is_type(*tokens)) return {};
  return Error::custom_at(text_of(is_crate ? Message::CrateNotPath : Message::ContextNotType),
                          value.second.span());
}

// The pair that a container key sets, or null for `crate` and unknown keys.
std::optional<AttributeValue>* value_slot(ContainerAttributes& attributes, std::string_view key) {
  if (key == "bounds") return &attributes.bounds;
  if (key == "decode_bounds") return &attributes.decode_bounds;
  if (key == "decode_context") return &attributes.decode_context;
  if (key == "encode_bounds") return &attributes.encode_bounds;
  if (key == "borrow_decode_bounds") return &attributes.borrow_decode_bounds;
  return nullptr;
}

// One `key = "value"` entry of `#[kestrum(...)]` on the container.
loomkit::Result<void> apply_container_entry(ContainerAttributes& attributes,
                                            const ParsedAttribute& entry) {
  const std::string& key = entry.key.text();
  std::optional<AttributeValue>* slot = value_slot(attributes, key);
  if (entry.kind != ParsedAttribute::Kind::KeyValue || !entry.value ||
      (slot == nullptr && key != "crate")) {
    return Error::custom_at(text_of(Message::UnknownFieldAttribute), entry.key.span());
  }
  std::optional<std::string> text = quoted_text(*entry.value);
  if (!text) return Error::custom_at(text_of(Message::NotLiteralStr), entry.value->span());
  AttributeValue value{std::move(*text), *entry.value};
  if (key == "crate" || key == "decode_context") KESTRUM_TRY(check_spliced_value(key, value));
  if (slot == nullptr) {
    attributes.crate_name = std::move(value.first);
  } else {
    *slot = std::move(value);
  }
  return {};
}

// The attribute's tokens inside its brackets when its path is the one word
// `name` (`#[name]`, `#[name = ...]`, `#[name(...)]`, not `#[name::x]`),
// looking through the invisible groups of `#[$m]` with `$m:meta`.
std::optional<host::TokenStream> named_attribute(const loomkit::parse::Attribute& attribute,
                                                 std::string_view name) {
  host::TokenStream inner = loomkit::parse::splice_invisible(attribute.tokens.stream());
  if (inner.is_empty()) return std::nullopt;
  const host::Ident* first = inner[0].as_ident();
  if (!first || !loomkit::parse::ident_eq(*first, name)) return std::nullopt;
  if (inner.size() > 1 && inner[1].is_punct(':')) return std::nullopt;
  return inner;
}

}  // namespace

bool is_deprecated(const loomkit::parse::Attribute& attribute) {
  return named_attribute(attribute, "deprecated").has_value();
}

bool is_packed_repr(const loomkit::parse::Attribute& attribute) {
  std::optional<host::TokenStream> repr = named_attribute(attribute, "repr");
  if (!repr || repr->size() < 2) return false;
  const host::Group* arguments = (*repr)[1].as_group();
  if (!arguments || arguments->delimiter() != host::Delimiter::Parenthesis) return false;
  // `C, packed(2)`: an argument is `packed` when the word starts it.
  bool starts_argument = true;
  for (const host::TokenTree& token : loomkit::parse::splice_invisible(arguments->stream())) {
    if (starts_argument && token.is_ident("packed")) return true;
    starts_argument = token.is_punct(',');
  }
  return false;
}

loomkit::Result<std::optional<ContainerAttributes>> ContainerAttributes::parse(
    const host::Group& tokens) {
  KESTRUM_TRY_ASSIGN(entries, loomkit::utils::parse_tagged_attribute(tokens, "kestrum"));
  if (!entries) return std::optional<ContainerAttributes>{};
  ContainerAttributes attributes;
  for (const ParsedAttribute& entry : *entries) {
    KESTRUM_TRY(apply_container_entry(attributes, entry));
  }
  return std::optional<ContainerAttributes>{std::move(attributes)};
}

loomkit::Result<std::optional<FieldAttributes>> FieldAttributes::parse(const host::Group& tokens) {
  KESTRUM_TRY_ASSIGN(entries, loomkit::utils::parse_tagged_attribute(tokens, "kestrum"));
  if (!entries) return std::optional<FieldAttributes>{};
  FieldAttributes attributes;
  for (const ParsedAttribute& entry : *entries) {
    if (entry.kind != ParsedAttribute::Kind::Flag || entry.key.text() != "with_serde") {
      return Error::custom_at(text_of(Message::UnknownFieldAttribute), entry.key.span());
    }
    attributes.with_serde = true;
  }
  return std::optional<FieldAttributes>{attributes};
}

}  // namespace kestrum_derive
