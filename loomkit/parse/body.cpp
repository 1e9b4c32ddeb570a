/*
 * Turns the body of a struct or enum into fields and variants. StructBody::take and EnumBody::take
 * look at the caller's next token, accept a `;` without consuming it, and otherwise read the group
 * through a second cursor over its stream, so the end of that stream ends the list. Named and
 * unnamed fields share the helpers for head and type; a variant may add fields and a discriminant.
 * Errors return at once and nothing rewinds a cursor. Fields::names later gives both kinds of
 * fields as one list of IdentOrIndex.
 */
#include "loomkit/parse/body.h"

#include <cstdint>

#include "host/messages.h"

namespace loomkit::parse {

using host::Message;
using host::text_of;

namespace {

// The comma is optional so that the last field or variant may go without one.
void skip_comma(TokenCursor& cursor) {
  if (cursor.peek_punct(',')) cursor.skip();
}

// What every field starts with: `#[attr] pub(crate)`.
struct FieldHead {
  std::vector<Attribute> attributes;
  Visibility visibility;
};

// Attributes come first because Rust writes them before the visibility; in the other order the `#`
// would still be in the way when the visibility is read.
Result<FieldHead> try_take_field_head(TokenCursor& cursor) {
  KESTRUM_TRY_ASSIGN(attributes, Attribute::try_take(AttributeLocation::Field, cursor));
  KESTRUM_TRY_ASSIGN(visibility, Visibility::try_take(cursor));
  return FieldHead{std::move(attributes), visibility};
}

// The type after a field's name or head, up to the next `,` (consumed).
Result<UnnamedField> read_field_type(TokenCursor& cursor, FieldHead head) {
  KESTRUM_TRY_ASSIGN(type_tokens, read_tokens_until_punct(cursor, ","));
  skip_comma(cursor);
  return UnnamedField{head.visibility, std::move(type_tokens), std::move(head.attributes)};
}

}  // namespace

// `pub a: u8, #[x] b: Vec<u8>,`
Result<std::vector<NamedField>> UnnamedField::parse_with_name(TokenCursor& cursor) {
  std::vector<NamedField> fields;
  for (;;) {
    KESTRUM_TRY_ASSIGN(head, try_take_field_head(cursor));
    const host::TokenTree* token = cursor.peek();
    if (!token) return fields;
    std::optional<host::Ident> name = consume_ident(cursor);
    if (!name) {
      return Error::invalid_rust_syntax(
          token->span(), host::message(Message::ExpectIdentOrEndOfGroup, {token->debug()}));
    }
    const host::TokenTree* colon = cursor.peek();
    if (!colon || !colon->is_punct(':'))
      return Error::wrong_token(colon, text_of(Message::ExpectColon));
    cursor.skip();
    KESTRUM_TRY_ASSIGN(field, read_field_type(cursor, std::move(head)));
    fields.push_back(NamedField{std::move(*name), std::move(field)});
  }
}

// `pub u8, #[x] Vec<u8>,`
Result<std::vector<UnnamedField>> UnnamedField::parse(TokenCursor& cursor) {
  std::vector<UnnamedField> fields;
  // A trailing comma adds no empty field: read_field_type has consumed it, so the next peek finds
  // the end.
  while (cursor.peek()) {
    KESTRUM_TRY_ASSIGN(head, try_take_field_head(cursor));
    KESTRUM_TRY_ASSIGN(field, read_field_type(cursor, std::move(head)));
    fields.push_back(std::move(field));
  }
  return fields;
}

namespace {

std::string debug_attributes(const std::vector<Attribute>& attributes) {
  std::string text = "[";
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    if (i > 0) text += ", ";
    text += attributes[i].debug();
  }
  return text + "]";
}

}  // namespace

// Only for a field known to be named: an index, or an Ident kind whose `ident` is unset, aborts
// the expansion instead of returning an error.
host::Ident IdentOrIndex::unwrap_ident() const {
  if (kind != Kind::Ident || !ident)
    host::abort_expansion(host::message(Message::NotAnIdentField, {debug()}));
  return *ident;
}

// The prefix goes to indices only, as a bare number cannot name a binding: with prefix `field_`,
// index 0 gives `field_0`, while a field `a` stays `a`.
std::string IdentOrIndex::to_string_with_prefix(std::string_view prefix) const {
  if (kind == Kind::Ident) return to_string();
  return std::string(prefix) + std::to_string(index);
}

host::TokenTree IdentOrIndex::to_token_tree_with_prefix(std::string_view prefix) const {
  if (kind == Kind::Ident) return unwrap_ident();
  // The made-up identifier takes the index's span, which names() sets to the start of the field's
  // type, so diagnostics on it can point at the field.
  return host::Ident(to_string_with_prefix(prefix), span);
}

std::string IdentOrIndex::to_string() const {
  if (kind == Kind::Index) return std::to_string(index);
  return ident ? ident->text() : std::string();
}

std::string IdentOrIndex::debug() const {
  if (kind == Kind::Ident) {
    return "Ident { ident: " + (ident ? ident->debug() : std::string("None")) +
           ", attributes: " + debug_attributes(attributes) + " }";
  }
  return "Index { index: " + std::to_string(index) + ", span: #" + std::to_string(span.id) +
         ", attributes: " + debug_attributes(attributes) + " }";
}

// Only the vector that belongs to `kind` counts; named_fields and tuple_fields leave the other one
// empty.
std::size_t Fields::size() const {
  return kind == Kind::Tuple ? tuple_fields.size() : struct_fields.size();
}

std::vector<IdentOrIndex> Fields::names() const {
  std::vector<IdentOrIndex> names;
  names.reserve(size());
  if (kind == Kind::Struct) {
    for (const NamedField& named : struct_fields) {
      // The index 0 and the call-site span only fill the slots: for the Ident kind the methods
      // above use the identifier and its own span.
      names.push_back(IdentOrIndex{IdentOrIndex::Kind::Ident, named.name, 0,
                                   host::Span::call_site(), named.field.attributes});
    }
    return names;
  }
  for (std::size_t i = 0; i < tuple_fields.size(); ++i) {
    const UnnamedField& field = tuple_fields[i];
    // A tuple field has no name token to point at, so its type's first token lends the span; an
    // empty type has none, hence the call site.
    host::Span span =
        field.type_tokens.is_empty() ? host::Span::call_site() : field.type_tokens[0].span();
    names.push_back(
        IdentOrIndex{IdentOrIndex::Kind::Index, std::nullopt, i, span, field.attributes});
  }
  return names;
}

namespace {

Result<Fields> named_fields(const host::Group& group) {
  TokenCursor inner(group.stream());
  KESTRUM_TRY_ASSIGN(fields, UnnamedField::parse_with_name(inner));
  return Fields{Fields::Kind::Struct, {}, std::move(fields)};
}

Result<Fields> tuple_fields(const host::Group& group) {
  TokenCursor inner(group.stream());
  KESTRUM_TRY_ASSIGN(fields, UnnamedField::parse(inner));
  return Fields{Fields::Kind::Tuple, std::move(fields), {}};
}

// The fields group of a struct or variant; nothing for another delimiter.
std::optional<Result<Fields>> fields_of(const host::Group& group) {
  // Two layers of failure: an empty optional means the wrong delimiter, which each caller words in
  // its own message, while an error inside the Result comes from a field and is passed on as it
  // is.
  switch (group.delimiter()) {
    case host::Delimiter::Brace:
      return named_fields(group);
    case host::Delimiter::Parenthesis:
      return tuple_fields(group);
    default:
      return std::nullopt;
  }
}

std::string delimiter_name(const host::Group& group) {
  return std::string(host::debug_name(group.delimiter()));
}

}  // namespace

Result<StructBody> StructBody::take(TokenCursor& cursor) {
  const host::TokenTree* token = cursor.peek();
  if (token && token->is_punct(';')) return StructBody{};
  const host::Group* group = token ? token->as_group() : nullptr;
  if (!group) return Error::wrong_token(token, text_of(Message::ExpectGroupOrPunct));
  std::optional<Result<Fields>> fields = fields_of(*group);
  if (!fields) {
    return Error::invalid_rust_syntax(
        group->span(), host::message(Message::ExpectStructFields, {delimiter_name(*group)}));
  }
  // Skipped only now, after the last use of `group`, and before the fields' own error is passed
  // on, so the cursor is past the group even when a field is malformed.
  cursor.skip();
  KESTRUM_TRY_ASSIGN(read, std::move(*fields));
  return StructBody{std::move(read)};
}

namespace {

// `5`, `-5`, `+5`: a signed 64-bit decimal integer, nothing else.
std::optional<std::int64_t> parse_i64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // The largest magnitude allowed: 2^63 for a negative number, one less for a positive one.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests `value * 10 + digit > limit` without overflowing. For a positive number with value
    // 922337203685477580, digit 7 gives a bound of 922337203685477580 and passes, while digit 8
    // lowers it to 922337203685477579 and is refused.
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (!negative) return static_cast<std::int64_t>(value);
  // The magnitude 2^63 does not fit a signed 64-bit integer, so it cannot go through the cast and
  // negation below.
  if (value == std::uint64_t{1} << 63) return INT64_MIN;
  return -static_cast<std::int64_t>(value);
}

// `-5` as the single literal `-5`, when the literal's value can be negated.
std::optional<host::Literal> negated_literal(const host::Literal& literal) {
  std::optional<std::int64_t> value = parse_i64(literal.text());
  // Suffixed, hexadecimal or fractional literals such as `5u8`, `0x10` and `1.5` give no value
  // here, and INT64_MIN has no positive counterpart; the caller then keeps the tokens as written.
  if (!value || *value == INT64_MIN) return std::nullopt;
  return host::Literal::i64_unsuffixed(-*value);
}

// Reads the expression after `=` up to the next `,` outside a group. Angle
// brackets do not nest, so `1 << 3` reads as a shift, except in generic
// arguments: after `::` (`f::<A, B>()`) and in a leading qualified path
// (`<T as Tr<A, B>>::N`).
TokenList read_expression(TokenCursor& cursor) {
  TokenList expression;
  std::size_t generic_depth = 0;
  while (const host::TokenTree* token = cursor.peek()) {
    if (const host::Punct* punct = token->as_punct()) {
      const std::size_t size = expression.size();
      const char ch = punct->ch();
      // The comma is left for take_variant to skip. One inside parentheses, brackets or braces
      // never shows up here, since a group is a single token.
      if (generic_depth == 0 && ch == ',') break;
      // Judged from the tokens already collected: in `f::<A, B>()` the two colons before `<` open
      // depth 1, which keeps the comma, and `>` returns to 0. In `1 << 3` neither `<` follows `::`
      // or starts the expression, so the depth stays 0.
      const bool after_path_sep =
          size >= 2 && expression[size - 1].is_punct(':') && expression[size - 2].is_punct(':');
      // The `>` of `->` closes nothing: without this, `f::<fn(A) -> B, C>()` would drop to depth 0
      // at the arrow and be cut at the comma after `B`.
      const bool after_arrow = size >= 1 && expression[size - 1].is_punct('-');
      if (ch == '<' && (generic_depth > 0 || after_path_sep || size == 0)) {
        ++generic_depth;
      } else if (ch == '>' && generic_depth > 0 && !after_arrow) {
        --generic_depth;
      }
    }
    expression.push(*token);
    cursor.skip();
  }
  return expression;
}

// A plain literal and `-` followed by a literal are kept in their literal
// form, looked at through invisible groups (`A = $v`); anything else stays
// the expression's tokens verbatim.
TokenList discriminant_form(TokenList expression) {
  // `view` points into `expression`, which must stay untouched until the literal has been copied
  // out.
  const TokenList* view = &expression;
  while (view->size() == 1 && (*view)[0].is_group(host::Delimiter::None)) {
    view = &(*view)[0].as_group()->stream();
  }
  std::optional<host::Literal> literal;
  if (view->size() == 1) {
    if (const host::Literal* plain = (*view)[0].as_literal()) literal = *plain;
  } else if (view->size() == 2 && (*view)[0].is_punct('-')) {
    // The operand may sit in an invisible group of its own, as in `-$v`.
    if (const host::Literal* negated = look_through_invisible((*view)[1]).as_literal()) {
      literal = negated_literal(*negated);
    }
  }
  // Returns the original tokens rather than `*view`, so invisible groups around anything but a
  // literal are kept.
  if (!literal) return expression;
  TokenList single;
  single.push(std::move(*literal));
  return single;
}

// `= 1`, `= -2`, `= 1 << 3`, `= CONST`: what follows the variant's `=`.
Result<TokenList> take_discriminant(TokenCursor& cursor) {
  // Refusing an end or a comma here ensures that read_expression collects at least one token, so a
  // discriminant is never an empty list.
  const host::TokenTree* first = cursor.peek();
  if (!first || first->is_punct(','))
    return Error::wrong_token(first, text_of(Message::ExpectLiteral));
  return discriminant_form(read_expression(cursor));
}

// `#[attr] Name(u8) = 3,`
Result<EnumVariant> take_variant(TokenCursor& cursor) {
  KESTRUM_TRY_ASSIGN(attributes, Attribute::try_take(AttributeLocation::Variant, cursor));
  std::optional<host::Ident> name = consume_ident(cursor);
  if (!name) return Error::wrong_token(cursor.peek(), text_of(Message::ExpectIdent));

  EnumVariant variant{std::move(*name), std::nullopt, std::nullopt, std::move(attributes)};
  if (const host::TokenTree* token = cursor.peek(); token && token->as_group()) {
    const host::Group& group = *token->as_group();
    std::optional<Result<Fields>> fields = fields_of(group);
    if (!fields) {
      // "Brace or parenthesis", where a struct's message says "brace": the
      // two texts differ on purpose (messages.def).
      return Error::invalid_rust_syntax(
          group.span(), host::message(Message::ExpectVariantFields, {delimiter_name(group)}));
    }
    cursor.skip();
    KESTRUM_TRY_ASSIGN(read, std::move(*fields));
    variant.fields = std::move(read);
  }

  // Peeked again because a fields group may have been consumed above: in `A(u8) = 3` the `=` comes
  // into view only now.
  const host::TokenTree* token = cursor.peek();
  if (token && token->is_punct('=')) {
    cursor.skip();
    KESTRUM_TRY_ASSIGN(discriminant, take_discriminant(cursor));
    variant.discriminant = std::move(discriminant);
  } else if (token && !token->is_punct(',')) {
    // After the name and fields only `=`, `,` or the end may follow, so a missing comma as in `A
    // B` is reported at `B`.
    return Error::wrong_token(token, text_of(Message::ExpectGroupCommaOrEquals));
  }
  skip_comma(cursor);
  return variant;
}

}  // namespace

Result<EnumBody> EnumBody::take(TokenCursor& cursor) {
  const host::TokenTree* token = cursor.peek();
  if (token && token->is_punct(';')) return EnumBody{};
  const host::Group* group = token ? token->as_group() : nullptr;
  if (!group) return Error::wrong_token(token, text_of(Message::ExpectGroupOrSemicolon));
  // The inner cursor is made before the outer one moves, while `group` still refers to the token
  // under it.
  TokenCursor inner(group->stream());
  cursor.skip();

  EnumBody body;
  // Each successful take_variant consumes at least a name and a failed one returns, so the loop
  // ends; an empty group gives no variants.
  while (inner.peek()) {
    KESTRUM_TRY_ASSIGN(variant, take_variant(inner));
    body.variants.push_back(std::move(variant));
  }
  return body;
}

}  // namespace loomkit::parse
