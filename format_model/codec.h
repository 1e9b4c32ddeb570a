// Bytes to a value tree and back, as the runtime reads and writes them
// under a setting: decode records the byte range of every value, and stops
// at the first byte that does not decode with the runtime's error and the
// path of fields that led there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "format_model/model.h"
#include "format_model/value.h"

namespace format_model {

enum class DecodeErrorKind : std::uint8_t {
#define DECODE_ERROR(name, text) name,
#include "format_model/decode_errors.def"
};

struct DecodeFailure {
  DecodeErrorKind kind;
  std::size_t offset = 0;  // the first byte of the read that failed
  std::string message;     // the runtime's text
  std::string path;        // `order.items[1].sku`
};

struct Decoded {
  Tree tree;             // what was read; on failure, the values open at it incomplete
  std::size_t read = 0;  // the bytes the value took
  std::optional<DecodeFailure> failure;
};

// Decodes one value of the model's root type from the start of `data`.
Decoded decode(const Model& model, Setting setting, const std::uint8_t* data, std::size_t size);

struct EncodeFailure {
  std::string message;
  std::string path;
};

// The bytes of `tree`'s value; records every node's byte range in `tree`.
host::Expected<std::string, EncodeFailure> encode(const Model& model, Setting setting, Tree& tree);

}  // namespace format_model
