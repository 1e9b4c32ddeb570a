/*
 * Parses a `<...>` parameter list and a where clause, and writes them back as tokens for use in
 * generated code. Generics::try_take loops over the list and take_param chooses a reader by the
 * first token of each parameter. The readers stop in front of a delimiter without consuming it, so
 * the next step can still test for `=`, `,` or `>`. Constraints can then be added to a parsed
 * where clause from text.
 */
#include "loomkit/parse/generics.h"

#include "host/messages.h"
#include "loomkit/parse/attributes.h"

namespace loomkit::parse {

namespace {

// A bound or a const parameter's type ends at `=` as well, so that a
// default after it is split off: `T: Clone = u8`, `const N: usize = 3`.
constexpr std::string_view kBoundStops = ">,=";
// A default is the last part of a parameter, so `=` is no stop here. Lifetimes have no default, so
// theirs leaves it out too.
constexpr std::string_view kDefaultStops = ">,";
constexpr std::string_view kLifetimeBoundStops = ",>";
// A where-clause ends at the body (`{`), at a unit or tuple struct's `;`, or
// at the end; parenthesised groups inside it (`Fn(u8) -> u8`) belong to it.
constexpr std::string_view kWhereStops = "{;";

// After `:`, `=`: reads the list when the punctuation is next.
Result<TokenList> read_after(TokenCursor& cursor, char introducer, std::string_view stops) {
  // A missing introducer is no error: the empty list stands for no bound or no default.
  if (!cursor.peek_punct(introducer)) return TokenList();
  cursor.skip();
  return read_tokens_until_punct(cursor, stops);
}

Result<Generic> take_const_param(TokenCursor& cursor) {
  // take_param has peeked the `const` identifier, so neither pointer is null here.
  host::Ident keyword = *cursor.next()->as_ident();
  std::optional<host::Ident> name = consume_ident(cursor);
  if (!name) return Error::wrong_token(cursor.peek(), host::text_of(host::Message::ExpectIdent));
  // The type must be read before the default: `N: usize = 3` stops at `=` with `usize`, then reads
  // `3`. The type is stored in the bounds field.
  KESTRUM_TRY_ASSIGN(type_tokens, read_after(cursor, ':', kBoundStops));
  KESTRUM_TRY_ASSIGN(default_tokens, read_after(cursor, '=', kDefaultStops));
  return Generic{Generic::Kind::ConstParam, std::move(keyword), std::move(*name),
                 std::move(type_tokens), std::move(default_tokens)};
}

Result<Generic> take_type_param(TokenCursor& cursor) {
  // Relies on take_param having peeked an identifier.
  host::Ident name = *cursor.next()->as_ident();
  KESTRUM_TRY_ASSIGN(bounds, read_after(cursor, ':', kBoundStops));
  KESTRUM_TRY_ASSIGN(default_tokens, read_after(cursor, '=', kDefaultStops));
  return Generic{Generic::Kind::TypeParam, std::nullopt, std::move(name), std::move(bounds),
                 std::move(default_tokens)};
}

Result<Generic> take_lifetime(TokenCursor& cursor) {
  host::Punct quote = assume_punct(cursor.next());  // `'`, peeked by take_param
  const host::TokenTree* token = cursor.peek();
  // A lifetime is two tokens, `'` and a name. If nothing follows the quote, the error falls back
  // to the quote's own span.
  if (!token) return Error::expected_ident(quote.span());
  if (!token->as_ident()) return Error::expected_ident(token->span());
  host::Ident name = *token->as_ident();
  cursor.skip();
  KESTRUM_TRY_ASSIGN(bounds, read_after(cursor, ':', kLifetimeBoundStops));
  return Generic{Generic::Kind::Lifetime, std::nullopt, std::move(name), std::move(bounds),
                 TokenList()};
}

// One parameter, its outer attributes (`#[allow(unused)] T`) read and dropped.
Result<Generic> take_param(TokenCursor& cursor, const host::TokenTree& token) {
  // The token is only peeked here; the chosen reader consumes it. `const` is a Rust keyword, so it
  // can't be the name of a type parameter.
  if (const host::Ident* ident = token.as_ident()) {
    return ident_eq(*ident, "const") ? take_const_param(cursor) : take_type_param(cursor);
  }
  if (token.is_punct('\'')) return take_lifetime(cursor);
  return Error::invalid_rust_syntax(token.span(), host::message(host::Message::ExpectGenericParam,
                                                                {"Some(" + token.debug() + ")"}));
}

void push_punct(host::TokenStream& out, char ch, host::Spacing spacing = host::Spacing::Alone) {
  out.push(host::Punct(ch, spacing));
}

void push_lifetime(host::TokenStream& out, host::Ident name) {
  // Joint spacing ties the quote to the name after it, which is how a token stream spells a
  // lifetime.
  push_punct(out, '\'', host::Spacing::Joint);
  out.push(std::move(name));
}

}  // namespace

// Writes the parameter as an `impl<...>` list needs it: `T: Clone = u8` becomes `T: Clone`,
// because Rust allows no defaults there.
void Generic::append_to_result_with_constraints(host::TokenStream& out) const {
  switch (kind) {
    case Kind::Lifetime:
      push_lifetime(out, name);
      break;
    case Kind::TypeParam:
      out.push(name);
      break;
    case Kind::ConstParam:
      out.push(*const_keyword);
      out.push(name);
      push_punct(out, ':');
      out.extend(bounds);
      // For a const parameter, bounds holds the type, written just above; falling through would
      // write it a second time.
      return;
  }
  if (!bounds.is_empty()) {
    push_punct(out, ':');
    out.extend(bounds);
  }
}

// `<'a: 'b, #[allow(unused)] T: Clone = u8, const N: usize = 3>`
Result<std::optional<Generics>> Generics::try_take(TokenCursor& cursor) {
  const host::TokenTree* open = cursor.peek();
  if (!open || !open->is_punct('<')) return std::optional<Generics>{};
  // Kept for the case where the list never closes and no later token is left to point at.
  const host::Span open_span = open->span();
  cursor.skip();

  Generics generics;
  for (;;) {
    KESTRUM_TRY(Attribute::try_take(AttributeLocation::Container, cursor));
    // `$lt:lifetime` (and, on some compilers, `$t:ident`) arrives wrapped.
    cursor.open_invisible();
    const host::TokenTree* token = cursor.peek();
    if (!token) {
      return Error::invalid_rust_syntax(open_span,
                                        host::message(host::Message::ExpectGenericParam, {"None"}));
    }
    // Testing for `>` before each parameter accepts both `<>` and a trailing comma, as in `<T,>`.
    if (token->is_punct('>')) {
      cursor.skip();
      return std::optional<Generics>{std::move(generics)};
    }
    KESTRUM_TRY_ASSIGN(param, take_param(cursor, *token));
    generics.params.push_back(std::move(param));
    if (cursor.peek_punct(',')) cursor.skip();
  }
}

// Names only, for naming the type itself: `<'a: 'b, T: Clone, const N: usize>` gives `<'a, T, N>`.
host::TokenStream Generics::type_generics() const {
  host::TokenStream out;
  push_punct(out, '<');
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i > 0) push_punct(out, ',');
    if (params[i].kind == Generic::Kind::Lifetime) {
      push_lifetime(out, params[i].name);
    } else {
      out.push(params[i].name);
    }
  }
  push_punct(out, '>');
  return out;
}

// Extra lifetimes go first because Rust wants lifetimes ahead of types and consts. They are passed
// without the quote: `de` and `D` around `'a, T: Clone` give `<'de, 'a, T: Clone, D>`.
host::TokenStream Generics::impl_generics_with_additional(
    const std::vector<std::string>& lifetimes, const std::vector<std::string>& types) const {
  host::TokenStream out;
  bool first = true;
  // The flag is shared by the three loops, so commas also fall between the groups, whichever of
  // them are empty.
  auto separate = [&] {
    if (!first) push_punct(out, ',');
    first = false;
  };
  push_punct(out, '<');
  for (const std::string& lifetime : lifetimes) {
    separate();
    push_lifetime(out, host::Ident(lifetime, host::Span::call_site()));
  }
  for (const Generic& param : params) {
    separate();
    param.append_to_result_with_constraints(out);
  }
  for (const std::string& type : types) {
    separate();
    out.push(host::Ident(type, host::Span::call_site()));
  }
  push_punct(out, '>');
  return out;
}

// The pointers refer into params and become invalid when that vector reallocates or is destroyed.
// Const parameters appear neither here nor in iter_lifetimes.
std::vector<const Generic*> Generics::iter_generics() const {
  std::vector<const Generic*> result;
  for (const Generic& param : params) {
    if (param.kind == Generic::Kind::TypeParam) result.push_back(&param);
  }
  return result;
}

std::vector<const Generic*> Generics::iter_lifetimes() const {
  std::vector<const Generic*> result;
  for (const Generic& param : params) {
    if (param.kind == Generic::Kind::Lifetime) result.push_back(&param);
  }
  return result;
}

Result<std::optional<GenericConstraints>> GenericConstraints::try_take(TokenCursor& cursor) {
  const host::TokenTree* token = cursor.peek();
  if (!token || !token->as_ident() || !ident_eq(*token->as_ident(), "where")) {
    return std::optional<GenericConstraints>{};
  }
  cursor.skip();
  // The `{` or `;` that ends the clause stays unread, for whoever parses the body next.
  KESTRUM_TRY_ASSIGN(constraints, read_tokens_until_punct(cursor, kWhereStops));
  return std::optional<GenericConstraints>{GenericConstraints{std::move(constraints)}};
}

host::TokenStream GenericConstraints::where_clause() const {
  host::TokenStream out;
  out.push(host::Ident("where", host::Span::call_site()));
  out.extend(constraints);
  return out;
}

namespace {

// Appends `head` and the tokens of `text` as one more predicate, after a `,`
// unless the list is empty or already ends in one. Leaves the list as it was
// when `text` does not lex.
Result<void> append_predicate(TokenList& constraints, const TokenList& head,
                              std::string_view text) {
  auto parsed = host::TokenStream::from_str(text);
  if (!parsed) {
    return Error::push_parse(std::nullopt, PushParseError{parsed.error(), std::string(text)});
  }
  // The emptiness test must come first, as size() - 1 would wrap around on an empty list.
  if (!constraints.is_empty() && !constraints[constraints.size() - 1].is_punct(',')) {
    constraints.push(host::Punct(',', host::Spacing::Alone));
  }
  constraints.extend(head);
  constraints.extend(*parsed);
  return {};
}

}  // namespace

// The head `T:` is built apart from the list, so a bound that fails to lex leaves no half-written
// predicate behind.
Result<void> GenericConstraints::push_constraint(const Generic& param, std::string_view bound) {
  TokenList head;
  head.push(param.name);
  head.push(host::Punct(':', host::Spacing::Alone));
  return append_predicate(constraints, head, bound);
}

Result<void> GenericConstraints::push_parsed_constraint(std::string_view text) {
  // The text is a whole predicate such as `T: Clone`, so the head is empty.
  return append_predicate(constraints, TokenList(), text);
}

}  // namespace loomkit::parse
