// print_value: a tree as Rust-like source.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format_model/utf8.h"
#include "format_model/value.h"
#include "format_model/wide.h"
#include "host/unicode.h"

namespace format_model {
namespace {

// Past this width a value is broken over lines.
constexpr std::size_t kLineWidth = 100;

// Gives a finite float the shortest decimal text that reads back as the same value. `format` is
// used by the snprintf branch alone and has to take a precision and then a double, as `%.*g` does.
// Infinity and NaN must not get here: their text would pass through the `.0` step below as if it
// were a whole number, so float_text sorts them out first.
template <class F>
std::string shortest(F value, const char* format) {
  char text[64];
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  (void)format;
  // The shortest text of a double is at most 24 characters, so 64 are enough and the error code is
  // not tested. The result is not null-terminated, which is why the string is built up to
  // result.ptr.
  auto result = std::to_chars(text, text + sizeof text, value);
  std::string out(text, result.ptr);
#else
  // The fewest digits that read back as the same value.
  std::string out;
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, format, digits, static_cast<double>(value));
    F back;
    // The text has to be read back at the value's own width. The float 0.1 matches "0.1" through
    // strtof at one digit, but strtod would give a nearby double that differs from the widened
    // float, and the loop would run on to needless digits.
    if constexpr (sizeof(F) == 4) {
      back = std::strtof(text, nullptr);
    } else {
      back = std::strtod(text, nullptr);
    }
    if (back == value) break;
  }
  out = text;
#endif
  // Keeps a whole number recognisable as a float: "1" becomes "1.0" and "-0" becomes "-0.0", while
  // "0.5" and "1e+30" stay as they are.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

// Turns a raw bit pattern into a Rust expression of the same value. For `single` the pattern sits
// in the low 32 bits of `bits`. Infinities become named constants, since Rust has no literal for
// them.
std::string float_text(std::uint64_t bits, bool single) {
  const char* type = single ? "f32" : "f64";
  const std::uint64_t canonical_nan = single ? 0x7fc00000u : 0x7ff8000000000000u;
  if (single) {
    float value;
    const std::uint32_t narrow = static_cast<std::uint32_t>(bits);
    std::memcpy(&value, &narrow, sizeof value);
    // Just a NaN differs from itself. The canonical pattern prints as `f32::NAN`; one with another
    // sign or payload, such as 0xffc00001, prints as `f32::from_bits(0xffc00001)` so that no bits
    // are lost.
    if (value != value) {
      if (bits == canonical_nan) return std::string(type) + "::NAN";
      char hex[32];
      std::snprintf(hex, sizeof hex, "::from_bits(0x%08x)", static_cast<unsigned>(narrow));
      return type + std::string(hex);
    }
    if (value == HUGE_VALF) return std::string(type) + "::INFINITY";
    if (value == -HUGE_VALF) return std::string(type) + "::NEG_INFINITY";
    return shortest(value, "%.*g");
  }
  double value;
  std::memcpy(&value, &bits, sizeof value);
  if (value != value) {
    if (bits == canonical_nan) return std::string(type) + "::NAN";
    char hex[40];
    std::snprintf(hex, sizeof hex, "::from_bits(0x%016llx)", static_cast<unsigned long long>(bits));
    return type + std::string(hex);
  }
  if (value == HUGE_VAL) return std::string(type) + "::INFINITY";
  if (value == -HUGE_VAL) return std::string(type) + "::NEG_INFINITY";
  return shortest(value, "%.*g");
}

// A byte string literal: printable ASCII as it is, the rest escaped.
std::string byte_string(std::string_view bytes) {
  std::string out = "b\"";
  for (char c : bytes) {
    // Plain char may be signed. Without this cast a byte like 0xff would be -1, and would reach
    // the %02x below as ffffffff instead of ff.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    }
  }
  return out + "\"";
}

std::string char_text(std::uint64_t code) {
  std::string utf8;
  host::unicode::append_utf8(utf8, static_cast<char32_t>(code));
  std::string out = "'";
  host::unicode::append_escape_debug(out, utf8, host::unicode::Quotes::Both);
  return out + "'";
}

// A string as Rust's Debug shows it; printable ASCII without quotes or
// backslashes, most strings, as it is.
std::string string_text(std::string_view text) {
  for (char c : text) {
    // Bytes of 0x80 and up leave by this test on every platform: they are negative where char is
    // signed and above 0x7e where it is not. So all non-ASCII text goes to debug_str, and the
    // plain copy below needs no escapes.
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return host::unicode::debug_str(text);
  }
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out.append(text);
  out += '"';
  return out;
}

// Leaves are the kinds that leaf_text can write without looking at child nodes, and emit, flat and
// narrowest all branch on this. A kind added here needs its own case in leaf_text, whose default
// treats the node as text bytes.
bool is_leaf(ShapeKind kind) {
  switch (kind) {
    case ShapeKind::Unsigned:
    case ShapeKind::Signed:
    case ShapeKind::Float32:
    case ShapeKind::Float64:
    case ShapeKind::Bool:
    case ShapeKind::Char:
    case ShapeKind::Nothing:
    case ShapeKind::Text:
    case ShapeKind::OsText:
    case ShapeKind::CText:
      return true;
    default:
      return false;
  }
}

// Walks the tree from node 0 and appends to out_. For a composite, emit first tries flat, which
// builds the one-line form in a separate string, and falls back to one child per line when that
// fails or when offsets are wanted. Offsets rule out the one-line form because each child's `//`
// comment needs the rest of its line.
class Printer {
 public:
  Printer(const Model& model, const Tree& tree, const PrintOptions& options)
      : model_(model), tree_(tree), options_(options) {}

  // Good for one call per Printer, as the text is moved out at the end. An empty tree gives an
  // empty string without a newline.
  std::string print() {
    if (tree_.nodes.empty()) return "";
    const bool multiline = emit(0, 0, comment(0));
    // emit places the comment itself only if the value was broken over lines; for a single line
    // that is left to the caller, here and in emit's child loop.
    if (!multiline && options_.offsets) out_ += " " + comment(0);
    out_ += "\n";
    return std::move(out_);
  }

 private:
  const Node& node(std::uint32_t index) const { return tree_.nodes[index]; }
  const Shape& shape_of(std::uint32_t index) const { return model_[node(index).shape]; }

  std::string comment(std::uint32_t index) const {
    if (!options_.offsets) return "";
    const Node& n = node(index);
    std::string out = "// " + std::to_string(n.begin) + ".." + std::to_string(n.end);
    // `head` counts the bytes at the start of the value that hold its tag, variant index or
    // length. An enum at 4..20 with a head of 1 gives `// 4..20, variant index 4..5`.
    if (n.head > 0) {
      const ShapeKind kind = shape_of(index).kind;
      const char* what = kind == ShapeKind::Enum     ? "variant index "
                         : kind == ShapeKind::Option ? "tag "
                                                     : "length ";
      out += std::string(", ") + what + std::to_string(n.begin) + ".." +
             std::to_string(n.begin + n.head);
    }
    if (n.incomplete) out += ", incomplete";
    return out;
  }

  std::string leaf_text(std::uint32_t index) const {
    const Node& n = node(index);
    const Shape& shape = shape_of(index);
    // Tested before the kind, because the stored value of a leaf that was cut short is not to be
    // shown as if it were whole.
    if (n.incomplete) return "...";
    switch (shape.kind) {
      case ShapeKind::Unsigned:
      case ShapeKind::Signed:
        return to_decimal(Wide{n.low, n.high}, shape.kind == ShapeKind::Signed);
      case ShapeKind::Float32:
        return float_text(n.low, true);
      case ShapeKind::Float64:
        return float_text(n.low, false);
      case ShapeKind::Bool:
        return n.low != 0 ? "true" : "false";
      case ShapeKind::Char:
        return char_text(n.low);
      case ShapeKind::Nothing:
        return shape.name;
      case ShapeKind::Text:
        return string_text(tree_.text_of(n));
      default: {  // OsText, CText: a string when the bytes are UTF-8
        std::string_view bytes = tree_.text_of(n);
        if (check_utf8(bytes).valid) return string_text(bytes);
        return byte_string(bytes);
      }
    }
  }

  // `Some(`, `Framed(`; nothing for a pointer, which is its value.
  static std::string wrapper_open(const Shape& shape) {
    if (shape.kind == ShapeKind::Option) return "Some(";
    if (shape.kind == ShapeKind::Framed) return "Framed(";
    return "";
  }

  // `)`; for a frame with bytes past its value, those bytes first.
  std::string wrapper_close(std::uint32_t index) const {
    const Shape& shape = shape_of(index);
    if (shape.kind == ShapeKind::Pointer) return "";
    // For a frame, `high` above zero means there are leftover bytes, and text_of fetches them. A
    // frame holding 5 with one zero byte after it prints as `Framed(5, b"\x00")`.
    if (shape.kind == ShapeKind::Framed && node(index).high > 0) {
      return ", " + byte_string(tree_.text_of(node(index))) + ")";
    }
    return ")";
  }

  // How a composite opens and closes, and whether its children carry names.
  struct Frame {
    std::string open;
    std::string close;
    const std::vector<Field>* names = nullptr;  // named fields
    bool map = false;
  };

  Frame frame_of(std::uint32_t index) const {
    const Shape& shape = shape_of(index);
    switch (shape.kind) {
      case ShapeKind::Sequence:
      case ShapeKind::Array:
        return {"[", "]"};
      case ShapeKind::Map:
        return {"{", "}", nullptr, true};
      case ShapeKind::Tuple:
        return {"(", shape.fields.size() == 1 ? ",)" : ")"};
      case ShapeKind::Struct:
        if (shape.style == Style::Named) return {shape.name + " {", "}", &shape.fields};
        if (shape.style == Style::Unit) return {shape.name, ""};
        return {shape.name + "(", ")"};
      case ShapeKind::Enum: {
        // Indexes the variants with the number stored in the node, so callers must first rule out
        // an enum whose variant was not read.
        const Variant& variant = shape.variants[node(index).variant];
        std::string name = shape.qualified ? shape.name + "::" + variant.name : variant.name;
        if (variant.style == Style::Named) return {name + " {", "}", &variant.fields};
        if (variant.style == Style::Tuple) return {name + "(", ")"};
        return {name, ""};
      }
      default:
        return {"", ""};
    }
  }

  void indent(std::size_t columns) { out_.append(columns, ' '); }

  // Writes the value at `index`; true when it took several lines, in which
  // case `open_comment` ended its first line.
  bool emit(std::uint32_t index, std::size_t column, const std::string& open_comment) {
    const Shape& shape = shape_of(index);
    const Node& n = node(index);
    const std::size_t budget = kLineWidth > column ? kLineWidth - column : 0;
    // The cheap estimate runs first, so that a value plainly too wide is never formatted here.
    // flat fills a local string, and a failed attempt therefore leaves nothing behind in out_.
    if (!options_.offsets && !is_leaf(shape.kind) && narrowest(index, budget) <= budget) {
      std::string line;
      if (flat(index, line, budget)) {
        out_ += line;
        return false;
      }
    }
    if (is_leaf(shape.kind)) {
      out_ += leaf_text(index);
      return false;
    }
    // Wrappers add no line and no indentation. The child gets the same column and comment, so a
    // broken struct inside an option opens as `Some(Point { // 0..9`, and the child's answer is
    // passed on unchanged.
    if (shape.kind == ShapeKind::Option || shape.kind == ShapeKind::Pointer ||
        shape.kind == ShapeKind::Framed) {
      if (shape.kind == ShapeKind::Option && n.variant == 0) {
        out_ += n.incomplete ? "..." : "None";
        return false;
      }
      if (n.first_child == kNoNode) {
        out_ += "...";
        return false;
      }
      out_ += wrapper_open(shape);
      const bool multiline = emit(n.first_child, column, open_comment);
      out_ += wrapper_close(index);
      return multiline;
    }
    if (shape.kind == ShapeKind::Range) return emit_range(index, column);
    // Has to come before frame_of, which would look up a variant that was never read.
    if (shape.kind == ShapeKind::Enum && n.head == 0) {  // stopped before its variant
      out_ += "...";
      return false;
    }
    const bool unit = (shape.kind == ShapeKind::Enum && !n.incomplete &&
                       shape.variants[n.variant].style == Style::Unit) ||
                      (shape.kind == ShapeKind::Struct && shape.style == Style::Unit);
    Frame frame = frame_of(index);
    if (unit) {
      out_ += frame.open;
      return false;
    }
    out_ += frame.open;
    // The comment must be the last thing on the opening line, since `//` swallows whatever follows
    // it.
    if (!open_comment.empty()) out_ += " " + open_comment;
    out_ += "\n";
    std::size_t position = 0;
    std::uint32_t last = kNoNode;
    for (std::uint32_t child = n.first_child; child != kNoNode;
         child = node(child).next_sibling, ++position) {
      last = child;
      indent(column + 4);
      out_ += label(frame, position);
      if (frame.map) {  // `key: value,` on one line, the key's comment on the value's
        emit(child, column + 4, "");
        // Steps from the key to its value inside the loop body, and the loop header then steps
        // past the value. `position` counts both, so it is even after whole pairs and odd when a
        // key has no value; the test after the loop uses that to end the unfinished line.
        child = node(child).next_sibling;
        ++position;
        if (child == kNoNode) break;
        out_ += ": ";
      }
      const std::string child_comment = comment(child);
      const bool multiline = emit(child, column + 4, child_comment);
      out_ += ",";
      // Follows the comma, as a comma after `//` would be part of the comment. A child that took
      // several lines already carries its comment on its first one.
      if (!multiline && !child_comment.empty()) out_ += " " + child_comment;
      out_ += "\n";
    }
    if (frame.map && position % 2 == 1) out_ += "\n";
    // A value cut short ends in `...`, unless its last part already does.
    if (n.incomplete && (last == kNoNode || !node(last).incomplete)) {
      indent(column + 4);
      out_ += "...\n";
    }
    indent(column);
    out_ += frame.close;
    return true;
  }

  // `name: ` for a named field, `key: ` is the key's own text for a map.
  std::string label(const Frame& frame, std::size_t position) const {
    // The size check lets a tree hold more children than the shape has names; the extra ones go
    // unlabelled.
    if (frame.names && position < frame.names->size()) return (*frame.names)[position].name + ": ";
    return "";
  }

  // A lower bound of the value's width on one line, counted without
  // formatting it and given up past `budget`: a value that cannot fit is
  // not formatted twice.
  std::size_t narrowest(std::uint32_t index, std::size_t budget) const {
    const Shape& shape = shape_of(index);
    const Node& n = node(index);
    switch (shape.kind) {
      case ShapeKind::Float32:
      case ShapeKind::Float64:
      case ShapeKind::Char:
        // The shortest forms are `0.0` for a float and `'a'` for a character.
        return 3;
      case ShapeKind::Bool:
        return 4;
      case ShapeKind::Nothing:
        return shape.name.size();
      case ShapeKind::Text:
      case ShapeKind::OsText:
      case ShapeKind::CText:
        // For text, `high` holds the length in bytes; the 2 is for the quotes.
        return static_cast<std::size_t>(n.high) + 2;
      case ShapeKind::Struct:
      case ShapeKind::Enum:
        break;
      default:
        if (is_leaf(shape.kind)) return 1;
        // Children of sequences, maps, tuples, wrappers and ranges are not visited, so for these
        // the real decision falls to flat.
        return 2;  // brackets, a wrapper's parentheses
    }
    if (shape.kind == ShapeKind::Enum && n.head == 0) return 3;
    const Frame frame = frame_of(index);
    std::size_t width = frame.open.size() + frame.close.size();
    std::size_t position = 0;
    // Stops as soon as the width passes the budget. The result is then not the full width, but it
    // is above `budget`, and that is all the caller tests.
    for (std::uint32_t child = n.first_child; child != kNoNode && width <= budget;
         child = node(child).next_sibling, ++position) {
      width +=
          label(frame, position).size() + 2 + narrowest(child, budget - std::min(width, budget));
    }
    return width;
  }

  // Appends the value on one line to `line`; false once the line passes
  // `budget` columns, or when the value is incomplete.
  bool flat(std::uint32_t index, std::string& line, std::size_t budget) const {
    const Shape& shape = shape_of(index);
    const Node& n = node(index);
    // One incomplete node anywhere below makes the whole attempt fail, which leaves it to emit to
    // mark the gap with `...`. The cases that follow read the variant and the first child without
    // testing for a value cut short.
    if (n.incomplete) return false;
    if (is_leaf(shape.kind)) {
      line += leaf_text(index);
      return line.size() <= budget;
    }
    switch (shape.kind) {
      case ShapeKind::Option:
      case ShapeKind::Pointer:
      case ShapeKind::Framed:
        if (shape.kind == ShapeKind::Option && n.variant == 0) {
          line += "None";
          return line.size() <= budget;
        }
        line += wrapper_open(shape);
        if (!flat(n.first_child, line, budget)) return false;
        line += wrapper_close(index);
        return line.size() <= budget;
      case ShapeKind::Range: {
        const bool inclusive =
            shape.range == RangeForm::Inclusive || shape.range == RangeForm::ToInclusive;
        const char* op = inclusive ? "..=" : "..";
        const bool leading = shape.range == RangeForm::To || shape.range == RangeForm::ToInclusive;
        if (leading) line += op;
        // With both bounds, `1..5` is first child, operator, second child. `..5` has the operator
        // already written and its end as the first child; `1..` finds no second child and stops
        // after the operator.
        std::uint32_t child = n.first_child;
        if (child != kNoNode && !flat(child, line, budget)) return false;
        if (!leading) line += op;
        if (child != kNoNode) child = node(child).next_sibling;
        if (child != kNoNode && !flat(child, line, budget)) return false;
        return line.size() <= budget;
      }
      default:
        break;
    }
    const Frame frame = frame_of(index);
    line += frame.open;
    if ((shape.kind == ShapeKind::Enum && shape.variants[n.variant].style == Style::Unit) ||
        (shape.kind == ShapeKind::Struct && shape.style == Style::Unit)) {
      return line.size() <= budget;
    }
    // Named fields get inner spaces, as in `Point { x: 1 }`, but an empty body stays `Point {}`.
    const bool spaced = frame.names != nullptr && n.first_child != kNoNode;
    if (spaced) line += " ";
    std::size_t position = 0;
    for (std::uint32_t child = n.first_child; child != kNoNode;
         child = node(child).next_sibling, ++position) {
      // In a map, odd positions are values: `a: 1, b: 2` takes `: ` at position 1, `, ` at 2 and
      // `: ` at 3.
      if (position > 0) line += frame.map && position % 2 == 1 ? ": " : ", ";
      line += label(frame, position);
      if (!flat(child, line, budget)) return false;
    }
    if (spaced) line += " ";
    // The trailing comma is kept just when one child was written, giving `(5,)`, which Rust needs
    // to tell a one-element tuple from a parenthesised value.
    line += frame.close == ",)" && position != 1 ? ")" : frame.close;
    return line.size() <= budget;
  }

  // Writes a range that flat did not handle. Both bounds go at the range's own column, and the
  // result is true if either of them took several lines.
  bool emit_range(std::uint32_t index, std::size_t column) {
    const Shape& shape = shape_of(index);
    const char* op =
        shape.range == RangeForm::Inclusive || shape.range == RangeForm::ToInclusive ? "..=" : "..";
    std::uint32_t child = node(index).first_child;
    bool multiline = false;
    if (shape.range == RangeForm::To || shape.range == RangeForm::ToInclusive) out_ += op;
    if (child != kNoNode) {
      multiline = emit(child, column, "") || multiline;
      child = node(child).next_sibling;
    }
    // These forms have their operator after the start bound; the two forms without a start wrote
    // it before the first child.
    if (shape.range == RangeForm::Range || shape.range == RangeForm::Inclusive ||
        shape.range == RangeForm::From) {
      out_ += op;
    }
    if (child != kNoNode) multiline = emit(child, column, "") || multiline;
    if (node(index).incomplete) out_ += "...";
    return multiline;
  }

  // The three references are not copies, so the model, tree and options must outlive the Printer.
  // print_value meets this with a temporary that is gone before it returns.
  const Model& model_;
  const Tree& tree_;
  const PrintOptions& options_;
  std::string out_;
};

}  // namespace

// Each call builds its own Printer, so calls share no output state. For a tree with nodes the text
// ends in a newline.
std::string print_value(const Model& model, const Tree& tree, const PrintOptions& options) {
  return Printer(model, tree, options).print();
}

}  // namespace format_model
