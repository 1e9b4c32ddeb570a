/*
 * Runs a derive over source text and folds the ways it can end into one Expansion value. The
 * source is lexed, checked as an item, expanded and printed, and the first stage that refuses it
 * decides the outcome. Positions recorded while lexing lead an error's span back to its place in
 * the source, and expand_source turns exceptions into outcomes.
 */
#include "tools/expansion.h"

#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "tools/format.h"
#include "tools/source_check.h"

namespace kestrum_expand {
namespace {

using kestrum_derive::DeriveKind;

host::SourcePosition position_of(const loomkit::Error& error,
                                 const std::vector<host::SourcePosition>& positions) {
  // A location-only span is shown where its input token is.
  const std::uint32_t id = error.span().value_or(host::Span::call_site()).location().id;
  // Ids count from 1, the start given to the lexer, so id 1 is positions[0]. Zero is ruled out
  // first because `id - 1` would wrap; it and ids past the table give the default position.
  if (id >= 1 && id - 1 < positions.size()) return positions[id - 1];
  return {};
}

Expansion make(Expansion::Outcome outcome, std::string text, host::SourcePosition position = {}) {
  Expansion expansion;
  expansion.outcome = outcome;
  expansion.text = std::move(text);
  expansion.position = position;
  return expansion;
}

Expansion run(DeriveKind kind, std::string_view source, bool formatted) {
  std::vector<host::SourcePosition> positions;
  auto input = host::TokenStream::from_str_with_positions(source, 1, positions);
  if (!input) {
    // The check fails where the lexer does; the fallback only keeps a
    // disagreement from passing for success.
    Rejection rejection = check_lexing(source).value_or(
        Rejection{"the input does not lex as Rust tokens", host::SourcePosition{}});
    return make(Expansion::Outcome::Rejected, std::move(rejection.message), rejection.position);
  }
  // The compiler parses the item before it calls a derive: what it refuses,
  // the derive never sees.
  ItemCheck item = check_item(source);
  if (item.rejection) {
    return make(Expansion::Outcome::Rejected, std::move(item.rejection->message),
                item.rejection->position);
  }
  // The input is moved into the derive, so nothing below may read it; errors are placed through
  // `positions` instead.
  loomkit::Result<host::TokenStream> output =
      kestrum_derive::expand(kind, std::move(input).value());
  if (!output) {
    return make(Expansion::Outcome::CompileError, output.error().message(),
                position_of(output.error(), positions));
  }
  // The laid-out form ends its last line itself, so only the one-line form has a line break added.
  Expansion generated =
      make(Expansion::Outcome::Generated, formatted ? format(*output) : output->to_string() + "\n");
  generated.name = std::move(item.name);
  return generated;
}

}  // namespace

std::optional<DeriveKind> parse_derive_kind(std::string_view name) {
  for (DeriveKind kind : kestrum_derive::kDeriveKinds) {
    if (kestrum_derive::derive_name(kind) == name) return kind;
  }
  return std::nullopt;
}

Expansion expand_source(DeriveKind kind, std::string_view source, bool formatted) noexcept {
  // The function is noexcept, so an exception that got past these handlers would end the program;
  // the last one takes whatever the first two do not match.
  try {
    return run(kind, source, formatted);
  } catch (const host::Abort& abort) {
    return make(Expansion::Outcome::Aborted, abort.message());
  } catch (const std::exception& failure) {
    return make(Expansion::Outcome::Aborted, failure.what());
  } catch (...) {
    return make(Expansion::Outcome::Aborted, "unknown exception");
  }
}

}  // namespace kestrum_expand
