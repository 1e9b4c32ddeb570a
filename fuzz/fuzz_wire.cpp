// The boundary's buffer decoder on arbitrary bytes: a clean refusal of what
// is malformed, never a read past the buffer (the bytes are copied into an
// allocation of their exact size, so AddressSanitizer sees any overread).
// A buffer it accepts must encode back to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bridge/wire.h"
#include "bridge/wire_encode_test_support.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> buffer(data, data + size);
  auto decoded = bridge::wire::decode(buffer.data(), buffer.size());
  if (!decoded) {
    if (decoded.error().message.empty()) fuzz::fail("refusal without a reason");
    if (decoded.error().offset > size) fuzz::fail("refusal offset past the buffer");
    return 0;
  }
  if (bridge::wire::encode(*decoded) != buffer) fuzz::fail("decode then encode changes the bytes");
  (void)decoded->to_string();
  (void)decoded->debug();
  return 0;
}
