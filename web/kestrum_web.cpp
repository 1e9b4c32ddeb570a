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
//
// And the format model, as `kestrum-inspect` reads and writes data, for the
// page's Bytes view: a sample value of a type, a value's bytes, or bytes'
// value, each with the value printed (`value`), printed with the byte range
// of every part (`tree`), the bytes as hex and the layout of the types.
//
//   {"outcome":"value","value":"...","tree":"...","hex":"0100","read":2,"layouts":[...],
//    "failure":{"offset":4,"message":"input ended; ...","path":"order.items"}}
//   {"outcome":"problem","line":3,"column":9,"message":"..."}   the type does not model
//   {"outcome":"invalid","message":"..."}                       the value does not fit
// "failure" only when bytes stop decoding, "line" only when a token is to blame.
// Each comes with the root types the source offers, instantiated by default,
// and the one it was run on (the first of them when the request names none):
//   {"type":"Inventory<u32>","roots":["Inventory<u32>","Item"],"outcome":...}
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format_model/codec.h"
#include "format_model/layout.h"
#include "format_model/model.h"
#include "format_model/roots.h"
#include "format_model/sample.h"
#include "format_model/value.h"
#include "tools/expansion.h"
#include "tools/lex_failure.h"
#include "tools/rust_source.h"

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

// ---- the format model ----

std::string problem_json(std::string_view message,
                         std::optional<host::SourcePosition> position = std::nullopt) {
  std::string out = "{\"outcome\":\"problem\"";
  if (position) {
    out += ",\"line\":" + std::to_string(position->line);
    out += ",\"column\":" + std::to_string(position->column);
  }
  out += ",\"message\":";
  append_json_string(out, message);
  return out + '}';
}

std::string invalid_json(std::string_view message) {
  std::string out = "{\"outcome\":\"invalid\",\"message\":";
  append_json_string(out, message);
  return out + '}';
}

// The items of `source`, or the problem as JSON in `problem`.
std::optional<std::vector<format_model::SourceItem>> items_of(
    std::string_view source, std::vector<host::SourcePosition>& positions, std::string& problem) {
  rust_source::File file;
  if (!rust_source::read(source, file)) {
    std::optional<kestrum_expand::LexFailure> failure = kestrum_expand::lex_failure(source);
    if (!failure) {
      problem = problem_json("the input does not lex as Rust tokens");
    } else {
      problem =
          problem_json(failure->reason, kestrum_expand::source_position(source, failure->offset));
    }
    return std::nullopt;
  }
  std::vector<format_model::SourceItem> items;
  for (const rust_source::Item& item : file.items) {
    items.push_back(format_model::SourceItem{item.keyword, item.name, item.derive_input});
  }
  positions = std::move(file.positions);
  return items;
}

// The model of `type` over `items`, or the problem as JSON in `problem`.
std::optional<format_model::Model> model_of(const std::vector<format_model::SourceItem>& items,
                                            const std::vector<host::SourcePosition>& positions,
                                            std::string_view type, std::string& problem) {
  auto built = format_model::build_model(items, positions, type);
  if (!built) {
    problem = problem_json(built.error().message, built.error().position);
    return std::nullopt;
  }
  return std::move(built).value();
}

void append_optional(std::string& out, const char* key, std::optional<std::uint64_t> number) {
  if (number) out += std::string(",\"") + key + "\":" + std::to_string(*number);
}

void append_layouts(std::string& out, const format_model::Model& model,
                    format_model::Setting setting) {
  out += ",\"layouts\":[";
  bool first_type = true;
  for (const format_model::TypeLayout& layout : format_model::describe_layouts(model, setting)) {
    out += first_type ? "{\"name\":" : ",{\"name\":";
    first_type = false;
    append_json_string(out, layout.name);
    out += layout.is_enum ? ",\"enum\":true" : ",\"enum\":false";
    append_optional(out, "size", layout.size);
    out += ",\"rows\":[";
    bool first_row = true;
    for (const format_model::LayoutRow& row : layout.rows) {
      out += first_row ? "{\"part\":" : ",{\"part\":";
      first_row = false;
      append_json_string(out, row.part);
      out += ",\"type\":";
      append_json_string(out, row.type);
      append_optional(out, "size", row.size);
      append_optional(out, "index", row.index);
      out += ",\"discriminant\":";
      append_json_string(out, row.discriminant);
      out += '}';
    }
    out += "]}";
  }
  out += ']';
}

std::string hex_of(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

// The value of `tree` as the page shows it, `bytes` its encoding.
std::string value_json(const format_model::Model& model, format_model::Setting setting,
                       const format_model::Tree& tree, std::string_view bytes,
                       const format_model::Decoded* decoded) {
  std::string out = "{\"outcome\":\"value\",\"value\":";
  append_json_string(out, format_model::print_value(model, tree, format_model::PrintOptions{}));
  format_model::PrintOptions offsets;
  offsets.offsets = true;
  out += ",\"tree\":";
  append_json_string(out, format_model::print_value(model, tree, offsets));
  out += ",\"hex\":\"" + hex_of(bytes) + '"';
  out += ",\"read\":" + std::to_string(decoded ? decoded->read : bytes.size());
  if (decoded && decoded->failure) {
    out += ",\"failure\":{\"offset\":" + std::to_string(decoded->failure->offset);
    out += ",\"message\":";
    append_json_string(out, decoded->failure->message);
    out += ",\"path\":";
    append_json_string(out, decoded->failure->path);
    out += '}';
  }
  append_layouts(out, model, setting);
  return out + '}';
}

// The encoding of `tree`, as value_json, or why it has none.
std::string encoded_json(const format_model::Model& model, format_model::Setting setting,
                         format_model::Tree& tree) {
  auto bytes = format_model::encode(model, setting, tree);
  if (!bytes)
    return invalid_json("cannot encode " + bytes.error().path + ": " + bytes.error().message);
  return value_json(model, setting, tree, *bytes, nullptr);
}

std::string run_command(std::string_view command, format_model::Setting setting,
                        const format_model::Model& model, std::string_view input) {
  if (command == "decode") {
    const auto* data = reinterpret_cast<const std::uint8_t*>(input.data());
    format_model::Decoded decoded = format_model::decode(model, setting, data, input.size());
    return value_json(model, setting, decoded.tree, input.substr(0, decoded.read), &decoded);
  }
  auto tree = command == "sample" ? format_model::sample_value(model)
                                  : format_model::parse_value(model, input);
  if (!tree) return invalid_json(tree.error().message);
  return encoded_json(model, setting, *tree);
}

// `outcome` (a JSON object) with the root types the source offers and the
// one the request ran on in front: `{"type":"S<u32>","roots":[...],...}`.
std::string with_roots(const std::vector<format_model::RootType>& roots, std::string_view type,
                       const std::string& outcome) {
  std::string out = "{\"type\":";
  append_json_string(out, type);
  out += ",\"roots\":[";
  for (std::size_t i = 0; i < roots.size(); ++i) {
    out += i ? "," : "";
    append_json_string(out, roots[i].instance);
  }
  out += "],";
  return out + outcome.substr(1);
}

// One request of the Bytes view: `command` is "sample", "encode" (`input`
// a value's text) or "decode" (`input` the bytes); an empty `type` is the
// source's first struct or enum, instantiated by default.
std::string inspect(std::string_view command, format_model::Setting setting, std::string_view type,
                    std::string_view source, std::string_view input) {
  std::string problem;
  std::vector<host::SourcePosition> positions;
  auto items = items_of(source, positions, problem);
  if (!items) return with_roots({}, type, problem);
  const std::vector<format_model::RootType> roots = format_model::default_roots(*items);
  std::string root(type);
  if (root.empty() && !roots.empty()) root = roots.front().instance;
  if (root.empty())
    return with_roots(roots, root, problem_json("the input defines no struct or enum"));
  std::optional<format_model::Model> model = model_of(*items, positions, root, problem);
  if (!model) return with_roots(roots, root, problem);
  return with_roots(roots, root, run_command(command, setting, *model, input));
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

// Runs the Bytes view's `command` ("sample", "encode", "decode") for the root
// type `type` (NUL-terminated; empty: the source's first) over the `source_length` bytes of UTF-8
// at `source`, under the setting `compact` names (nonzero: compact), with the `input_length` bytes
// at `input`. Gives the JSON outcome and its length in
// `*result_length`, or null when the command is unknown or memory runs out.
char* kestrum_web_inspect(const char* command, int compact, const char* type, const char* source,
                          std::size_t source_length, const char* input, std::size_t input_length,
                          std::size_t* result_length) noexcept {
  *result_length = 0;
  const std::string_view name(command);
  if (name != "sample" && name != "encode" && name != "decode") return nullptr;
  const auto setting = compact ? format_model::Setting::Compact : format_model::Setting::Standard;
  try {
    return copy_out(inspect(name, setting, type, std::string_view(source, source_length),
                            std::string_view(input, input_length)),
                    result_length);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void kestrum_web_free(char* result) noexcept { std::free(result); }

}  // extern "C"
