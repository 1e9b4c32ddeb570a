/*
 * Runs one derive for a caller across the C ABI and turns every outcome, failure included, into a
 * status and a filled buffer. The input bytes are decoded to tokens, the derive expands them, and
 * the result is encoded and copied into a `malloc` block. Exceptions raised on the way are caught
 * at the entry point and become abort messages. Each buffer carries the function that matches its
 * memory, so the caller releases all of them the same way.
 */
#include "bridge/abi.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "bridge/wire.h"
#include "host/messages.h"
#include "kestrum_derive/lib.h"

namespace {

void free_heap(std::uint8_t* data, std::size_t) { std::free(data); }
// For buffers whose `data` is null or borrowed text, which must not reach `std::free`.
void free_nothing(std::uint8_t*, std::size_t) {}

using host::Message;
using host::text_of;

// Hands `bytes` to the caller in a buffer of its own; never throws. When no
// memory is left, the answer is the fixed out-of-memory message instead.
KestrumStatus answer(KestrumStatus status, const void* bytes, std::size_t len,
                     KestrumBuffer* output) noexcept {
  // `malloc(0)` may return null, which would look like exhausted memory, so an empty answer still
  // asks for one byte; `len` stays 0.
  const std::size_t size = len == 0 ? 1 : len;
  auto* data = size > PTRDIFF_MAX ? nullptr : static_cast<std::uint8_t*>(std::malloc(size));
  if (data == nullptr) {
    const std::string_view out_of_memory = text_of(Message::OutOfMemory);
    output->data = reinterpret_cast<std::uint8_t*>(const_cast<char*>(out_of_memory.data()));
    output->len = out_of_memory.size();
    output->free = free_nothing;
    return KESTRUM_STATUS_ABORT;
  }
  // An empty vector may have a null `data()`, which `memcpy` must not be given even for zero
  // bytes.
  if (len != 0) std::memcpy(data, bytes, len);
  output->data = data;
  output->len = len;
  output->free = free_heap;
  return status;
}

KestrumStatus abort_with(std::string_view message, KestrumBuffer* output) noexcept {
  return answer(KESTRUM_STATUS_ABORT, message.data(), message.size(), output);
}

// The message `Message::InternalError` filled with `detail`, assembled
// without anything that could throw.
KestrumStatus abort_with_internal_error(const char* detail, KestrumBuffer* output) noexcept {
  const std::string_view text_with_placeholder = text_of(Message::InternalError);
  // Keeps only what precedes the placeholder: "abc: {}" would give the 5 characters "abc: ".
  // Without a placeholder, `find` yields `npos` and the whole text stays.
  const std::string_view prefix = text_with_placeholder.substr(0, text_with_placeholder.find("{}"));
  const std::size_t detail_len = std::strlen(detail);
  auto* text = static_cast<char*>(std::malloc(prefix.size() + detail_len + 1));
  if (text == nullptr) return abort_with(text_of(Message::OutOfMemory), output);
  std::memcpy(text, prefix.data(), prefix.size());
  std::memcpy(text + prefix.size(), detail, detail_len);
  const KestrumStatus status =
      abort_with(std::string_view(text, prefix.size() + detail_len), output);
  // `answer` has already copied the text.
  std::free(text);
  return status;
}

host::TokenStream run(KestrumDeriveKind kind, host::TokenStream input) {
  // The kind arrives as a plain 32-bit number, so it is checked before it indexes the table.
  if (kind >= std::size(kestrum_derive::kDeriveKinds)) {
    host::abort_expansion(host::message(Message::UnknownDeriveKind, {std::to_string(kind)}));
  }
  return kestrum_derive::derive(kestrum_derive::kDeriveKinds[kind], std::move(input));
}

}  // namespace

extern "C" KestrumStatus kestrum_derive_expand(KestrumDeriveKind kind, const std::uint8_t* input,
                                               std::size_t input_len,
                                               KestrumBuffer* output) noexcept {
  // Without a buffer there is nowhere to put a message; the status alone reports the failure.
  if (output == nullptr) return KESTRUM_STATUS_ABORT;
  output->data = nullptr;
  output->len = 0;
  output->free = free_nothing;
  try {
    auto decoded = bridge::wire::decode(input, input_len);
    if (!decoded) {
      const auto& error = decoded.error();
      return abort_with(
          host::message(Message::MalformedInput, {std::to_string(error.offset), error.message}),
          output);
    }
    const std::vector<std::uint8_t> bytes =
        bridge::wire::encode_with_text(run(kind, std::move(*decoded)));
    return answer(KESTRUM_STATUS_OK, bytes.data(), bytes.size(), output);
  } catch (const host::Abort& abort) {
    return abort_with(abort.message(), output);
  } catch (const std::bad_alloc&) {
    // `std::bad_alloc` derives from `std::exception`, so this handler must come before the general
    // one.
    return abort_with(text_of(Message::OutOfMemory), output);
  } catch (const std::exception& error) {
    return abort_with_internal_error(error.what(), output);
  } catch (...) {
    return abort_with(text_of(Message::UnexpectedException), output);
  }
}
