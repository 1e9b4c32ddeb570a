// The playground's entry into the C++ core, compiled to WebAssembly: the same
// expansion as `kestrum-expand --format`, with its outcome as one JSON object
// that the page reads.
//
//   {"outcome":"generated","name":"Shape","text":"impl ..."}
//   {"outcome":"error","line":4,"column":24,"message":"Unknown field attribute"}
//   {"outcome":"rejected","line":2,"column":12,"message":"unclosed delimiter: ..."}
//   {"outcome":"aborted","message":"..."}
// "error" is the derive's own message; "rejected" the compiler's, for text it
// would refuse before running any derive.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "tools/expansion.h"

namespace {

using kestrum_expand::Expansion;

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (char ch : text) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += ch;  // UTF-8 passes through
    }
  }
  out += '"';
}

const char* outcome_name(Expansion::Outcome outcome) {
  switch (outcome) {
    case Expansion::Outcome::Generated:
      return "generated";
    case Expansion::Outcome::CompileError:
      return "error";
    case Expansion::Outcome::Rejected:
      return "rejected";
    case Expansion::Outcome::Aborted:
      break;
  }
  return "aborted";
}

std::string to_json(const Expansion& expansion) {
  std::string out = "{\"outcome\":\"";
  out += outcome_name(expansion.outcome);
  out += '"';
  if (expansion.outcome == Expansion::Outcome::Generated) {
    out += ",\"name\":";
    append_json_string(out, expansion.name);
    out += ",\"text\":";
  } else {
    if (expansion.outcome != Expansion::Outcome::Aborted) {
      out += ",\"line\":" + std::to_string(expansion.position.line);
      out += ",\"column\":" + std::to_string(expansion.position.column);
    }
    out += ",\"message\":";
  }
  append_json_string(out, expansion.text);
  out += '}';
  return out;
}

// A copy of `text` in memory from malloc, for the page to read and then give
// back to kestrum_web_free; null when memory runs out.
char* copy_out(const std::string& text, std::size_t* length) {
  char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
  if (buffer == nullptr) return nullptr;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *length = text.size();
  return buffer;
}

}  // namespace

extern "C" {

// Expands the `length` bytes of UTF-8 at `source` with the derive named by the
// NUL-terminated `derive` ("Encode", "Decode", "BorrowDecode"). Gives the JSON
// outcome and its length in `*result_length`, or null when `derive` names no
// derive or memory runs out.
char* kestrum_web_expand(const char* derive, const char* source, std::size_t length,
                         std::size_t* result_length) noexcept {
  *result_length = 0;
  std::optional<kestrum_derive::DeriveKind> kind = kestrum_expand::parse_derive_kind(derive);
  if (!kind) return nullptr;
  try {
    const Expansion expansion =
        kestrum_expand::expand_source(*kind, std::string_view(source, length), true);
    return copy_out(to_json(expansion), result_length);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void kestrum_web_free(char* result) noexcept { std::free(result); }

}  // extern "C"
