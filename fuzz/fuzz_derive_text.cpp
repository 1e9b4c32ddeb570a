// The whole pipeline on arbitrary text: lexed first, so that what lexes
// reaches the parser and the generators of all three derives. Each derive
// answers with code or one compile error; generated code must print as text
// that the same lexer reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/token.h"
#include "kestrum_derive/lib.h"

namespace {

using fuzz::kDeriveKinds;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("CARGO_MANIFEST_DIR");  // no export files from the fuzzer
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto input = host::TokenStream::from_str(text);
  if (!input) return 0;
  for (kestrum_derive::DeriveKind kind : kDeriveKinds) {
    try {
      const host::TokenStream output = kestrum_derive::derive(kind, *input);
      // Lexed tokens all carry the call-site span.
      if (fuzz::check_derive_output(output, 0)) fuzz::check_reparses(output, false);
    } catch (const host::Abort& abort) {
      if (!fuzz::is_allowed_abort(abort.message())) fuzz::fail("unexpected abort", abort.message());
    }
  }
  return 0;
}
