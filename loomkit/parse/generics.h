// Generic parameter lists and where-clauses: read verbatim, printed back in
// the shapes an impl block needs, and grown by the derives' bounds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/token.h"
#include "loomkit/error.h"
#include "loomkit/parse/utils.h"

namespace loomkit::parse {

struct Generic {
  enum class Kind { Lifetime, TypeParam, ConstParam };

  Kind kind;
  // ConstParam only: the `const` identifier as read.
  std::optional<host::Ident> const_keyword;
  // Lifetimes: the identifier after the quote.
  host::Ident name;
  // Lifetime and TypeParam: the bounds after `:`; ConstParam: the type.
  TokenList bounds;
  // TypeParam and ConstParam: the default after `=`. Never printed.
  TokenList default_tokens;

  // `'a: 'b`, `T: Clone`, `const N: usize`: one parameter with its bounds.
  void append_to_result_with_constraints(host::TokenStream& out) const;
};

struct Generics {
  std::vector<Generic> params;

  // `<'a, T: Clone + 'a, const N: usize = 3>`; nothing when no `<` follows.
  static Result<std::optional<Generics>> try_take(TokenCursor& cursor);

  // `< 'a , T , N >`
  host::TokenStream type_generics() const;
  // `< '__de , 'a , T : Clone + 'a , const N : usize , __Context >`
  host::TokenStream impl_generics_with_additional(const std::vector<std::string>& lifetimes,
                                                  const std::vector<std::string>& types) const;

  // The TypeParam entries, in order.
  std::vector<const Generic*> iter_generics() const;
  // The Lifetime entries, in order.
  std::vector<const Generic*> iter_lifetimes() const;
};

struct GenericConstraints {
  // The tokens after `where`.
  TokenList constraints;

  // `where T: Default {` reads `T : Default`: the clause ends before a brace
  // group, a `;` or the end; parenthesised groups belong to it.
  static Result<std::optional<GenericConstraints>> try_take(TokenCursor& cursor);

  // `where` followed by the constraints.
  host::TokenStream where_clause() const;
  void clear() { constraints = TokenList(); }
  // Appends `name: bound`, after a `,` unless the list is empty or ends in one.
  Result<void> push_constraint(const Generic& param, std::string_view bound);
  // Appends a whole predicate, such as `'__de: 'a`, the same way.
  Result<void> push_parsed_constraint(std::string_view text);
};

}  // namespace loomkit::parse
