// A whole source file through kestrum-expand's expansion, on arbitrary
// bytes: read as its items (tools/rust_source), each derived item checked and
// derived, never a crash; what is refused is placed within the text; the
// impls laid out by --format are the same tokens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tools/expansion.h"
#include "tools/rust_source.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("CARGO_MANIFEST_DIR");  // no export files from the fuzzer
  return 0;
}

namespace {

// Each impl as --format lays it out: the tokens of the plain output.
void check_layout(std::string_view text, const kestrum_expand::FileExpansion& plain) {
  kestrum_expand::FileOptions options;
  options.formatted = true;
  const kestrum_expand::FileExpansion formatted = kestrum_expand::expand_file(text, options);
  if (formatted.derives.size() != plain.derives.size()) fuzz::fail("--format ran other derives");
  for (std::size_t i = 0; i < plain.derives.size(); ++i) {
    const kestrum_expand::Expansion& impls = plain.derives[i].expansion;
    const kestrum_expand::Expansion& laid_out = formatted.derives[i].expansion;
    if (impls.outcome != kestrum_expand::Expansion::Outcome::Generated) continue;
    const auto want = host::TokenStream::from_str(impls.text);
    const auto got = host::TokenStream::from_str(laid_out.text);
    if (!want || !got || !fuzz::same_tokens(*want, *got, false)) {
      fuzz::fail("--format changed the tokens", laid_out.text);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  rust_source::File file;
  if (rust_source::read(text, file)) {
    for (const rust_source::Item& item : file.items) {
      if (item.begin > item.end || item.end > text.size()) fuzz::fail("an item outside the text");
    }
  }
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n';
  const kestrum_expand::FileExpansion expansion = kestrum_expand::expand_file(text, {});
  if (expansion.refused && expansion.refused->position.line > lines) {
    fuzz::fail("a refusal past the last line", expansion.refused->text);
  }
  for (const kestrum_expand::ItemExpansion& derive : expansion.derives) {
    if (derive.expansion.outcome == kestrum_expand::Expansion::Outcome::Aborted &&
        !fuzz::is_allowed_abort(derive.expansion.text)) {
      fuzz::fail("unexpected abort", derive.expansion.text);
    }
    if (derive.expansion.position.line > lines) {
      fuzz::fail("an error past the last line", derive.expansion.text);
    }
  }
  check_layout(text, expansion);
  return 0;
}
