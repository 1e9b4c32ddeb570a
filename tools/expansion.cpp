#include "tools/expansion.h"

#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "tools/format.h"

namespace kestrum_expand {
namespace {

using kestrum_derive::DeriveKind;

host::SourcePosition position_of(const loomkit::Error& error,
                                 const std::vector<host::SourcePosition>& positions) {
  // A location-only span is shown where its input token is.
  const std::uint32_t id = error.span().value_or(host::Span::call_site()).location().id;
  if (id >= 1 && id - 1 < positions.size()) return positions[id - 1];
  return {};
}

Expansion run(DeriveKind kind, std::string_view source, bool formatted) {
  std::vector<host::SourcePosition> positions;
  auto input = host::TokenStream::from_str_with_positions(source, 1, positions);
  if (!input) {
    return {Expansion::Outcome::Unlexable, "the input does not lex as Rust tokens", {}};
  }
  loomkit::Result<host::TokenStream> output =
      kestrum_derive::expand(kind, std::move(input).value());
  if (!output) {
    return {Expansion::Outcome::CompileError, output.error().message(),
            position_of(output.error(), positions)};
  }
  return {
      Expansion::Outcome::Generated, formatted ? format(*output) : output->to_string() + "\n", {}};
}

}  // namespace

std::optional<DeriveKind> parse_derive_kind(std::string_view name) {
  for (DeriveKind kind : kestrum_derive::kDeriveKinds) {
    if (kestrum_derive::derive_name(kind) == name) return kind;
  }
  return std::nullopt;
}

Expansion expand_source(DeriveKind kind, std::string_view source, bool formatted) noexcept {
  try {
    return run(kind, source, formatted);
  } catch (const host::Abort& abort) {
    return {Expansion::Outcome::Aborted, abort.message(), {}};
  } catch (const std::exception& failure) {
    return {Expansion::Outcome::Aborted, failure.what(), {}};
  } catch (...) {
    return {Expansion::Outcome::Aborted, "unknown exception", {}};
  }
}

}  // namespace kestrum_expand
