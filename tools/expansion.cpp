/*
 * Runs a derive over Rust source text and reports what happened as a value: generated code, a
 * compile error, a rejection or an abort. A single item is lexed, checked as an item and only then
 * handed to the derive; a file is first split into items, and each selected one goes through the
 * same check and derive. Token spans carry ids that index a table of source positions, which is
 * how an error from the derive finds its place in the text.
 */
#include "tools/expansion.h"

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "host/lexer.h"
#include "tools/format.h"
#include "tools/item_check.h"
#include "tools/lex_failure.h"
#include "tools/rust_source.h"

namespace kestrum_expand {
namespace {

using kestrum_derive::DeriveKind;

host::SourcePosition position_of(const loomkit::Error& error,
                                 const std::vector<host::SourcePosition>& positions) {
  // A location-only span is shown where its input token is.
  const std::uint32_t id = error.span().value_or(host::Span::call_site()).location().id;
  // Ids count from 1, the start value given to the lexer in run, so id 3 is positions[2]. Id 0 or
  // one past the table gives a default position.
  if (id >= 1 && id - 1 < positions.size()) return positions[id - 1];
  return {};
}

// Leaves the name unset; run and run_file fill it in afterwards, as only they know the item.
Expansion make(Expansion::Outcome outcome, std::string text, host::SourcePosition position = {}) {
  Expansion expansion;
  expansion.outcome = outcome;
  expansion.text = std::move(text);
  expansion.position = position;
  return expansion;
}

// The derive on an item the compiler would hand it, its errors placed by
// `positions`.
Expansion derive_item(DeriveKind kind, host::TokenStream input,
                      const std::vector<host::SourcePosition>& positions, bool formatted) {
  loomkit::Result<host::TokenStream> output = kestrum_derive::expand(kind, std::move(input));
  if (!output) {
    return make(Expansion::Outcome::CompileError, output.error().message(),
                position_of(output.error(), positions));
  }
  return make(Expansion::Outcome::Generated,
              formatted ? format(*output) : output->to_string() + "\n");
}

// `step()`, with an abort of the derive (or any exception) as
// Outcome::Aborted.
template <typename Step>
Expansion guarded(Step&& step) noexcept {
  // The function is noexcept, so an exception that got past these handlers would end the process;
  // the last one takes whatever is not a std::exception.
  try {
    return step();
  } catch (const host::Abort& abort) {
    return make(Expansion::Outcome::Aborted, abort.message());
  } catch (const std::exception& failure) {
    return make(Expansion::Outcome::Aborted, failure.what());
  } catch (...) {
    return make(Expansion::Outcome::Aborted, "unknown exception");
  }
}

Expansion rejected(Rejection rejection) {
  return make(Expansion::Outcome::Rejected, std::move(rejection.message), rejection.position);
}

// Why `source` does not lex, where the lexer stops.
Expansion not_lexing(std::string_view source) {
  // Looks at the source a second time, because the failed lexing gave no reason or offset to show.
  std::optional<LexFailure> failure = lex_failure(source);
  // The fallback only keeps a disagreement from passing for success.
  if (!failure) return rejected(Rejection{"the input does not lex as Rust tokens", {}});
  return rejected(Rejection{std::move(failure->reason), source_position(source, failure->offset)});
}

Expansion run(DeriveKind kind, std::string_view source, bool formatted) {
  std::vector<host::SourcePosition> positions;
  std::vector<host::SourcePosition> closes;
  // The tokens, positions and closes belong together: check_item needs all three, and derive_item
  // uses the positions to place errors.
  auto input = host::lexer::lex_with_positions(source, 1, positions, closes);
  if (!input) return not_lexing(source);
  // The compiler parses the item before it calls a derive: what it refuses,
  // the derive never sees.
  ItemCheck item = check_item(*input, positions, closes);
  if (item.rejection) return rejected(std::move(*item.rejection));
  // Moves the tokens away, so the item check has to come before this line.
  Expansion generated = derive_item(kind, std::move(input).value(), positions, formatted);
  // The name is set for generated code only; other outcomes leave it empty here.
  if (generated.outcome == Expansion::Outcome::Generated) generated.name = std::move(item.name);
  return generated;
}

// The derives among `names` (the last segments of an item's derive paths).
std::vector<DeriveKind> kestrum_derives(const std::vector<std::string>& names) {
  std::vector<DeriveKind> kinds;
  for (const std::string& name : names) {
    // Other derives, such as Debug, are skipped; the order of the list and any repeats are kept.
    if (std::optional<DeriveKind> kind = parse_derive_kind(name)) kinds.push_back(*kind);
  }
  return kinds;
}

std::string quoted(std::string_view name) { return "`" + std::string(name) + "`"; }

// A problem with the request or the whole file goes into refused; the outcome for a single item
// goes into derives, so one bad item does not stop the others.
FileExpansion run_file(std::string_view source, const FileOptions& options) {
  FileExpansion result;
  rust_source::File file;
  if (!rust_source::read(source, file)) {
    result.refused = not_lexing(source);
    return result;
  }
  bool found = false;
  for (std::size_t index = 0; index < file.items.size(); ++index) {
    const rust_source::Item& item = file.items[index];
    const std::string name = rust_source::qualified_name(file, index);
    // The filter accepts the plain or the qualified name. A plain name can match several items,
    // and each of them is expanded.
    if (!options.item.empty() && item.name != options.item && name != options.item) continue;
    // Set before the derives are looked at, so that an item without any is not reported as
    // undefined below.
    found = true;
    const std::vector<DeriveKind> kinds =
        options.kind ? std::vector<DeriveKind>{*options.kind} : kestrum_derives(item.derives);
    // An item asked for by name must yield something, so having no derive is an error here; when
    // the whole file is expanded, such items are passed over.
    if (kinds.empty() && !options.item.empty()) {
      result.refused = make(Expansion::Outcome::Rejected,
                            quoted(item.name) +
                                " derives none of Encode, Decode or BorrowDecode: name one "
                                "with --derive",
                            item.position);
      return result;
    }
    if (kinds.empty()) continue;
    ItemCheck check = check_item(item.tokens, file.positions, file.closes);
    if (check.rejection) {
      // The check concerns the item, not a derive, so it is recorded once, under the first kind:
      // an item with two derives gets one rejection, not two.
      result.derives.push_back({name, kinds.front(), rejected(std::move(*check.rejection))});
      continue;
    }
    for (const DeriveKind kind : kinds) {
      // Guarding each derive by itself turns an abort into that derive's result, and the remaining
      // kinds and items still run. The input is copied for each kind, since derive_item consumes
      // its argument.
      Expansion expansion = guarded(
          [&] { return derive_item(kind, item.derive_input, file.positions, options.formatted); });
      expansion.name = item.name;
      // The entry carries the qualified name, while the expansion inside it has the plain one.
      result.derives.push_back({name, kind, std::move(expansion)});
    }
  }
  if (!found && !options.item.empty()) {
    result.refused = make(Expansion::Outcome::Rejected,
                          "the file defines no item named " + quoted(options.item));
  }
  return result;
}

}  // namespace

// Compares the exact spelling, case included, against the name of each kind in kDeriveKinds, so a
// kind added to that list is recognised here without a change.
std::optional<DeriveKind> parse_derive_kind(std::string_view name) {
  for (DeriveKind kind : kestrum_derive::kDeriveKinds) {
    if (kestrum_derive::derive_name(kind) == name) return kind;
  }
  return std::nullopt;
}

Expansion expand_source(DeriveKind kind, std::string_view source, bool formatted) noexcept {
  return guarded([&] { return run(kind, source, formatted); });
}

FileExpansion expand_file(std::string_view source, const FileOptions& options) noexcept {
  // Aborts of a derive are already caught in run_file; this covers the work around them, such as
  // reading and checking. Results gathered before the failure are lost with run_file's local
  // value.
  try {
    return run_file(source, options);
  } catch (const std::exception& failure) {  // out of memory
    FileExpansion result;
    result.refused = make(Expansion::Outcome::Aborted, failure.what());
    return result;
  }
}

}  // namespace kestrum_expand
