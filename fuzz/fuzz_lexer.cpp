// The lexer on arbitrary bytes: tokens or LexError, never a crash. What it
// lexes must print as text that lexes back to the same tokens; what it does
// not, it explains (lex_failure), at a byte of the text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/token.h"
#include "tools/lex_failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    auto tokens = host::TokenStream::from_str(text);
    const std::optional<kestrum_expand::LexFailure> failure = kestrum_expand::lex_failure(text);
    if (failure.has_value() == tokens.has_value()) {
      fuzz::fail("lex_failure disagrees with the lexer", failure ? failure->reason : "no failure");
    }
    if (failure && (failure->reason.empty() || failure->offset > text.size())) {
      fuzz::fail("a failure without a reason or a byte", failure->reason);
    }
    if (!tokens) return 0;
    fuzz::check_reparses(*tokens, /*compare_spacing=*/true);
    (void)tokens->debug();
    const host::TokenStream copy = *tokens;  // copies and releases share nodes
    (void)copy.size();
  } catch (const host::Abort& abort) {
    fuzz::fail("the lexer aborted", abort.message());
  }
  return 0;
}
