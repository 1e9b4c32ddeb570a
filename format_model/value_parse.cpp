// parse_value: the syntax print_value writes, read back into a tree, led by
// the type at each step.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "format_model/value.h"
#include "format_model/wide.h"
#include "host/lexer.h"
#include "host/unicode.h"

namespace format_model {
namespace {

using host::TokenStream;
using host::TokenTree;

// A position among the trees of one stream.
struct Cursor {
  // Borrowed from the tokens that parse_value keeps for the whole parse. A Cursor is therefore
  // cheap to copy, and a copy can read ahead without moving the original, as parse_float does.
  const TokenStream* stream;
  std::size_t index = 0;

  // Gives null past the end, which callers pass on to Parser::fail to report that the tokens ran
  // out. Inside a group the end is that of the group's own stream.
  const TokenTree* peek(std::size_t ahead = 0) const {
    return index + ahead < stream->size() ? &(*stream)[index + ahead] : nullptr;
  }
  bool at_end() const { return index >= stream->size(); }
  bool punct(char c, std::size_t ahead = 0) const {
    const TokenTree* tree = peek(ahead);
    return tree && tree->is_punct(c);
  }
};

// The escapes of a string, char or byte string literal's symbol (the lexer
// has checked them); `bytes` lets `\x` reach past ASCII.
std::string unescape(std::string_view symbol) {
  // Bytes outside escapes are copied one by one, so characters of several bytes pass through
  // unchanged. Each case leaves `i` on the last byte of its escape, because the loop's own step
  // moves past it.
  std::string out;
  for (std::size_t i = 0; i < symbol.size(); ++i) {
    if (symbol[i] != '\\' || i + 1 >= symbol.size()) {
      out += symbol[i];
      continue;
    }
    const char c = symbol[++i];
    switch (c) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '0':
        out += '\0';
        break;
      case 'x':
        // For `\x41` `i` stands on the `x`, the digits give the byte 0x41, an `A`, and `i` moves
        // on to the `1`. The two digits are copied out because strtoul would otherwise read on
        // into hex digits that follow as plain text.
        out += static_cast<char>(
            std::strtoul(std::string(symbol.substr(i + 1, 2)).c_str(), nullptr, 16));
        i += 2;
        break;
      case 'u': {
        const std::size_t close = symbol.find('}', i);
        std::string digits;
        for (std::size_t k = i + 2; k < close && k < symbol.size(); ++k) {
          if (symbol[k] != '_') digits += symbol[k];
        }
        host::unicode::append_utf8(
            out, static_cast<char32_t>(std::strtoul(digits.c_str(), nullptr, 16)));
        i = close == std::string_view::npos ? symbol.size() : close;
        break;
      }
      case '\n':  // a line continuation: the break and the blanks after it
        while (i + 1 < symbol.size() && (symbol[i + 1] == ' ' || symbol[i + 1] == '\t' ||
                                         symbol[i + 1] == '\n' || symbol[i + 1] == '\r')) {
          ++i;
        }
        break;
      default:
        out += c;  // `\\`, `\'`, `\"`
    }
  }
  return out;
}

// The one code point of a UTF-8 text, or nothing.
std::optional<std::uint32_t> single_code_point(const std::string& text) {
  // The first character has to use up the whole text: `é` is two bytes and decodes with length 2,
  // while `ab` decodes with length 1 of 2 and gives nothing.
  if (text.empty()) return std::nullopt;
  const host::unicode::Decoded decoded = host::unicode::decode_utf8(text, 0);
  if (decoded.length == 0 || decoded.length != text.size()) return std::nullopt;
  return static_cast<std::uint32_t>(decoded.code_point);
}

// For `0xFFu8` the symbol is `0xFF`, base prefix included, and the suffix is `u8`. In strings and
// chars the symbol still holds its escapes, which unescape resolves unless the literal is raw.
struct LiteralParts {
  host::lexer::LiteralKind kind;
  std::string symbol;
  std::string suffix;
};

// Scans the literal's text again to learn its kind and where its symbol and suffix lie. Callers
// treat an empty result like a literal of the wrong kind.
std::optional<LiteralParts> split_literal(const host::Literal& literal) {
  const std::string& text = literal.text();
  auto token = host::lexer::scan_literal(text, 0);
  if (!token) return std::nullopt;
  return LiteralParts{token->kind,
                      text.substr(token->symbol_begin, token->symbol_end - token->symbol_begin),
                      text.substr(token->suffix_begin, token->end - token->suffix_begin)};
}

// An integer literal's digits as a number, or nothing past 128 bits.
std::optional<Wide> integer_value(const std::string& symbol) {
  unsigned base = 10;
  std::size_t i = 0;
  // A lone `0` has no second character to look at and stays decimal, as does `007`. For `0x1F` the
  // base is 16 and reading starts at index 2: first 1, then 1 * 16 + 15 = 31.
  if (symbol.size() > 1 && symbol[0] == '0') {
    const char marker = symbol[1];
    if (marker == 'x') base = 16;
    if (marker == 'o') base = 8;
    if (marker == 'b') base = 2;
    if (base != 10) i = 2;
  }
  Wide value;
  for (; i < symbol.size(); ++i) {
    const char c = symbol[i];
    if (c == '_') continue;
    unsigned digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    if (!multiply_add(value, base, digit)) return std::nullopt;
  }
  return value;
}

// Recursive descent over token trees, with the shape deciding what must come next. On success a
// method leaves the cursor after what it read; on failure it returns false, or null from enter,
// with error_ set, and its callers give up at once. Nodes are passed around by index and no
// reference to one is kept across a call to parse, because adding nodes can move the vector.
class Parser {
 public:
  Parser(const Model& model, Tree& tree, const std::vector<host::SourcePosition>& positions)
      : model_(model), tree_(tree), positions_(positions) {}

  // The root has no parent and is the first node added, which makes it nodes[0]. Tokens left over
  // are an error: for a `u8`, the text `1 2` reads the 1 and fails at the 2.
  bool parse_root(const TokenStream& stream) {
    Cursor cursor{&stream, 0};
    std::uint32_t last = kNoNode;
    if (!parse(model_.root, cursor, kNoNode, last, 0)) return false;
    if (!cursor.at_end()) return fail(cursor.peek(), "expected the end of the value");
    return true;
  }

  std::optional<ValueError>& error() { return error_; }

 private:
  // Returns false in every case, so that callers can write `return fail(..)`. The first error is
  // kept and later ones are dropped. A null `at` means that the tokens of the current stream ran
  // out.
  bool fail(const TokenTree* at, std::string message) {
    if (error_) return false;
    std::string where;
    if (at != nullptr) {
      const std::uint32_t id = at->span().location().id;
      // Location ids count from 1, so id 3 is positions_[2]. A token whose id has no entry gets a
      // message without the line and column in front.
      if (id >= 1 && id - 1 < positions_.size()) {
        where = std::to_string(positions_[id - 1].line) + ":" +
                std::to_string(positions_[id - 1].column) + ": ";
      }
      message += ", found `" + at->to_string() + "`";
    } else {
      message += ", found the end of the value";
    }
    error_ = ValueError{where + message};
    return false;
  }

  // For messages that already say what is wrong with the value. It goes through fail to get the
  // position, then cuts the token's text off again, which keeps a whole group, such as a long
  // array, out of the message.
  bool fail_plain(const TokenTree* at, std::string message) {
    fail(at, std::move(message));
    if (at != nullptr && error_) {  // no "found" part: the message names the token
      const std::size_t found = error_->message.rfind(", found `");
      if (found != std::string::npos) error_->message.erase(found);
    }
    return false;
  }

  bool expect_punct(Cursor& cursor, char c) {
    if (cursor.punct(c)) {
      ++cursor.index;
      return true;
    }
    return fail(cursor.peek(), std::string("expected `") + c + "`");
  }

  // A group of `delimiter` next, entered.
  const TokenStream* enter(Cursor& cursor, host::Delimiter delimiter, const char* what) {
    // A group is one token tree, so the cursor steps over all of it here and the caller reads the
    // inside with a second Cursor. An element can therefore never run past the closing delimiter
    // of its group.
    const TokenTree* tree = cursor.peek();
    if (tree && tree->is_group(delimiter)) {
      ++cursor.index;
      return &tree->as_group()->stream();
    }
    fail(tree, std::string("expected ") + what);
    return nullptr;
  }

  // After an element in a group: a comma, or the group's end.
  bool separator(Cursor& cursor) {
    // This makes a trailing comma optional: `[1, 2]` and `[1, 2,]` both finish with the group at
    // its end.
    if (cursor.at_end()) return true;
    return expect_punct(cursor, ',');
  }

  // `a::b::C`: the names of a path, the cursor after it.
  std::vector<std::string> path(Cursor& cursor) {
    std::vector<std::string> names;
    // A single `:` does not continue a path, so the map key in `{Kind::Plain: 1}` stops before the
    // colon that parse_map expects. When no name comes next, the result is empty and the cursor
    // has not moved.
    while (const TokenTree* tree = cursor.peek()) {
      if (!tree->as_ident()) break;
      names.push_back(tree->as_ident()->text());
      ++cursor.index;
      if (!(cursor.punct(':') && cursor.punct(':', 1))) break;
      cursor.index += 2;
    }
    return names;
  }

  // Adds the value's node before reading any of its parts, so the node lands at the index
  // nodes.size() had on entry and its descendants come after it; parse_fields relies on this.
  // `last` is the parent's last child so far, and a caller passes the same variable for each
  // element so that the siblings are chained in order.
  bool parse(ShapeId id, Cursor& cursor, std::uint32_t parent, std::uint32_t& last,
             std::uint32_t nesting) {
    // Each level of the value is also a level of recursion here, so the depth has to be bounded.
    // Pointer shapes count as levels too: they consume no token, so the length of the text alone
    // would not limit them.
    if (nesting >= kNestingLimit) {
      return fail(cursor.peek(), "the value nests deeper than the inspector's limit of " +
                                     std::to_string(kNestingLimit) + " levels");
    }
    const Shape& shape = model_[id];
    // A pointer or wrapper the syntax does not show: its one child.
    const std::uint32_t index = tree_.add(id, parent, last);
    switch (shape.kind) {
      case ShapeKind::Unsigned:
      case ShapeKind::Signed:
        return parse_integer(shape, cursor, index);
      case ShapeKind::Float32:
      case ShapeKind::Float64:
        return parse_float(shape, cursor, index);
      case ShapeKind::Bool: {
        const TokenTree* tree = cursor.peek();
        if (tree && (tree->is_ident("true") || tree->is_ident("false"))) {
          tree_.nodes[index].low = tree->is_ident("true") ? 1 : 0;
          ++cursor.index;
          return true;
        }
        return fail(tree, "expected `true` or `false`");
      }
      case ShapeKind::Char:
        return parse_char(cursor, index);
      case ShapeKind::Nothing:
        return parse_nothing(shape, cursor);
      case ShapeKind::Text:
      case ShapeKind::OsText:
      case ShapeKind::CText:
        return parse_text(shape, cursor, index);
      case ShapeKind::Sequence:
      case ShapeKind::Array:
        return parse_list(shape, cursor, index, nesting);
      case ShapeKind::Map:
        return parse_map(shape, cursor, index, nesting);
      case ShapeKind::Tuple:
        return parse_tuple(shape, cursor, index, nesting);
      case ShapeKind::Option:
        return parse_option(shape, cursor, index, nesting);
      case ShapeKind::Pointer: {
        // The pointee reads the same tokens: a `Box<u8>` is written as plain `5` and becomes a
        // pointer node with an integer node below it.
        std::uint32_t child = kNoNode;
        return parse(shape.element, cursor, index, child, nesting + 1);
      }
      case ShapeKind::Range:
        return parse_range(shape, cursor, index, nesting);
      case ShapeKind::Struct:
        return parse_struct(shape, cursor, index, nesting);
      case ShapeKind::Enum:
        return parse_enum(shape, cursor, index, nesting);
      case ShapeKind::Framed:
        return parse_frame(shape, cursor, index, nesting);
    }
    return true;
  }

  bool parse_integer(const Shape& shape, Cursor& cursor, std::uint32_t index) {
    // `-5` arrives as two tokens, a `-` and the literal 5. The sign is therefore kept apart, and
    // the range checks below work on the magnitude.
    const bool negative = cursor.punct('-');
    if (negative) ++cursor.index;
    const TokenTree* tree = cursor.peek();
    const host::Literal* literal = tree ? tree->as_literal() : nullptr;
    std::optional<LiteralParts> parts;
    if (literal) parts = split_literal(*literal);
    if (!parts || parts->kind != host::lexer::LiteralKind::Integer) {
      return fail(tree, "expected an integer of type " + shape.type_name);
    }
    ++cursor.index;
    const std::string written = (negative ? "-" : "") + literal->text();
    // A suffix may only confirm the type, never convert the number: it must be the shape's type
    // name or its wire name, and a 64-bit shape also takes `usize` and `isize`. Without a suffix
    // the shape alone decides.
    if (!parts->suffix.empty() && parts->suffix != wire_name(shape) &&
        parts->suffix != shape.type_name &&
        !(shape.bits == 64 && (parts->suffix == "usize" || parts->suffix == "isize"))) {
      return fail_plain(tree,
                        "`" + written + "` is a " + parts->suffix + ", not a " + shape.type_name);
    }
    std::optional<Wide> magnitude = integer_value(parts->symbol);
    const bool is_signed = shape.kind == ShapeKind::Signed;
    // The largest magnitude: 2^bits - 1 unsigned; 2^(bits-1) - 1, or 2^(bits-1) below zero.
    const unsigned limit_bits = is_signed ? shape.bits - 1u : shape.bits;
    // A minus rules out every unsigned type, even in `-0`.
    bool fits = magnitude.has_value() && !(negative && !is_signed);
    if (fits) {
      const unsigned width = bit_width(*magnitude);
      // For an i8 limit_bits is 7. 127 is 7 bits wide and fits; 128 is 8 bits wide and fits only
      // behind a minus, where it equals 1 << 7; -129 is also 8 bits wide but is not that power of
      // two, so it is refused.
      const bool exactly_min =
          negative && width == limit_bits + 1 && shift_left(Wide{1, 0}, limit_bits) == *magnitude;
      fits = width <= limit_bits || exactly_min;
    }
    if (fits && shape.max) fits = magnitude->high == 0 && magnitude->low <= *shape.max;
    if (fits && shape.nonzero) fits = !magnitude->is_zero();
    if (!fits) {
      return fail_plain(tree, "`" + written + "` does not fit " + shape.type_name);
    }
    // The two's complement spans all 128 bits whatever the width of the type: -1 as an i8 sets
    // every bit of both low and high.
    Wide value = negative ? negate(*magnitude) : *magnitude;
    tree_.nodes[index].low = value.low;
    tree_.nodes[index].high = value.high;
    return true;
  }

  bool parse_float(const Shape& shape, Cursor& cursor, std::uint32_t index) {
    const bool single = shape.kind == ShapeKind::Float32;
    const char* type = single ? "f32" : "f64";
    const TokenTree* start = cursor.peek();
    // Reads ahead on a copy, so that without a constant such as `f32::NAN` the cursor still stands
    // on the sign or the number.
    Cursor probe = cursor;
    std::vector<std::string> names = path(probe);
    if (names.size() == 2 && names[0] == type) {
      cursor = probe;
      return parse_float_constant(names[1], single, cursor, index, start);
    }
    const bool negative = cursor.punct('-');
    if (negative) ++cursor.index;
    const TokenTree* tree = cursor.peek();
    const host::Literal* literal = tree ? tree->as_literal() : nullptr;
    std::optional<LiteralParts> parts;
    if (literal) parts = split_literal(*literal);
    // A whole number may leave out the point, `3` for 3.0, but integers with an `0x`, `0o` or `0b`
    // prefix are refused, as Rust has no float literals in those bases.
    if (!parts ||
        (parts->kind != host::lexer::LiteralKind::Float &&
         parts->kind != host::lexer::LiteralKind::Integer) ||
        (parts->kind == host::lexer::LiteralKind::Integer && parts->symbol.size() > 1 &&
         parts->symbol[0] == '0' && std::strchr("xob", parts->symbol[1]))) {
      return fail(tree, std::string("expected a number of type ") + type);
    }
    if (!parts->suffix.empty() && parts->suffix != type) {
      return fail_plain(tree,
                        "`" + literal->text() + "` is a " + parts->suffix + ", not a " + type);
    }
    ++cursor.index;
    std::string digits = negative ? "-" : "";
    // strtof and strtod stop at an underscore, so `1_000.5` would be read as 1 if it stayed in.
    for (char c : parts->symbol) {
      if (c != '_') digits += c;
    }
    // An f32 is read by strtof directly, because going through a double could round twice. Its 32
    // bits fill the lower half of `low`: 1.0 is stored as 0x3f800000.
    if (single) {
      const float value = std::strtof(digits.c_str(), nullptr);
      std::uint32_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      tree_.nodes[index].low = bits;
    } else {
      const double value = std::strtod(digits.c_str(), nullptr);
      std::memcpy(&tree_.nodes[index].low, &value, sizeof value);
    }
    return true;
  }

  bool parse_float_constant(const std::string& name, bool single, Cursor& cursor,
                            std::uint32_t index, const TokenTree* start) {
    // `NAN` stands for one fixed pattern. A NaN with other bits is written with from_bits, which
    // stores its argument unchanged.
    const std::uint64_t nan = single ? 0x7fc00000u : 0x7ff8000000000000u;
    const std::uint64_t infinity = single ? 0x7f800000u : 0x7ff0000000000000u;
    const std::uint64_t sign = single ? 0x80000000u : 0x8000000000000000u;
    // Holding a reference into the vector works here because nothing in this method adds a node.
    std::uint64_t& bits = tree_.nodes[index].low;
    if (name == "NAN")
      bits = nan;
    else if (name == "INFINITY")
      bits = infinity;
    else if (name == "NEG_INFINITY")
      bits = infinity | sign;
    else if (name == "from_bits") {
      const TokenStream* inner = enter(cursor, host::Delimiter::Parenthesis, "`(bits)`");
      if (!inner) return false;
      Cursor args{inner, 0};
      const TokenTree* tree = args.peek();
      std::optional<LiteralParts> parts;
      if (tree && tree->as_literal()) parts = split_literal(*tree->as_literal());
      std::optional<Wide> value;
      if (parts && parts->kind == host::lexer::LiteralKind::Integer)
        value = integer_value(parts->symbol);
      // Requiring a single token inside the parentheses also turns away a minus sign and a
      // trailing comma. For an f32 the number must fit in 32 bits.
      if (!value || value->high != 0 || (single && value->low > 0xffffffffu) ||
          inner->size() != 1) {
        return fail(tree, "expected the bits as one integer");
      }
      bits = value->low;
    } else {
      return fail(start, "expected a number, NAN, INFINITY, NEG_INFINITY or from_bits(..)");
    }
    return true;
  }

  bool parse_char(Cursor& cursor, std::uint32_t index) {
    const TokenTree* tree = cursor.peek();
    std::optional<LiteralParts> parts;
    if (tree && tree->as_literal()) parts = split_literal(*tree->as_literal());
    if (!parts || parts->kind != host::lexer::LiteralKind::Char || !parts->suffix.empty()) {
      return fail(tree, "expected a char literal");
    }
    std::optional<std::uint32_t> code = single_code_point(unescape(parts->symbol));
    if (!code) return fail(tree, "expected one character");
    tree_.nodes[index].low = *code;
    ++cursor.index;
    return true;
  }

  bool parse_nothing(const Shape& shape, Cursor& cursor) {
    const TokenTree* tree = cursor.peek();
    // These shapes carry no data, so the node alone is the value and nothing is stored in it. `()`
    // is a single empty group and `..` is two punctuation tokens; other names may stand behind a
    // path.
    if (shape.name == "()") {
      if (tree && tree->is_group(host::Delimiter::Parenthesis) &&
          tree->as_group()->stream().is_empty()) {
        ++cursor.index;
        return true;
      }
      return fail(tree, "expected `()`");
    }
    if (shape.name == "..") {
      if (cursor.punct('.') && cursor.punct('.', 1)) {
        cursor.index += 2;
        return true;
      }
      return fail(tree, "expected `..`");
    }
    std::vector<std::string> names = path(cursor);
    if (names.empty() || names.back() != shape.name)
      return fail(tree, "expected `" + shape.name + "`");
    return true;
  }

  bool parse_text(const Shape& shape, Cursor& cursor, std::uint32_t index) {
    using host::lexer::LiteralKind;
    const TokenTree* tree = cursor.peek();
    std::optional<LiteralParts> parts;
    if (tree && tree->as_literal()) parts = split_literal(*tree->as_literal());
    // A Text shape takes only string literals, whose contents are UTF-8. The other two kinds also
    // take byte and C string literals, which can hold arbitrary bytes.
    const bool text =
        parts && (parts->kind == LiteralKind::Str || parts->kind == LiteralKind::StrRaw);
    const bool bytes =
        parts && (parts->kind == LiteralKind::ByteStr || parts->kind == LiteralKind::ByteStrRaw ||
                  parts->kind == LiteralKind::CStr || parts->kind == LiteralKind::CStrRaw);
    if (!(text || (bytes && shape.kind != ShapeKind::Text)) || !parts->suffix.empty()) {
      return fail(tree, shape.kind == ShapeKind::Text ? "expected a string literal"
                                                      : "expected a string or byte string literal");
    }
    const bool raw = parts->kind == LiteralKind::StrRaw || parts->kind == LiteralKind::ByteStrRaw ||
                     parts->kind == LiteralKind::CStrRaw;
    std::string contents = raw ? parts->symbol : unescape(parts->symbol);
    // A C string ends at its first nul, so none may stand inside. The test comes after unescaping
    // in order to catch `\0` and `\x00` too.
    if (shape.kind == ShapeKind::CText && contents.find('\0') != std::string::npos) {
      return fail_plain(tree, "a " + shape.type_name + " holds no nul byte");
    }
    ++cursor.index;
    // All contents lie end to end in Tree::bytes, so the offset must be taken before appending:
    // with 3 bytes already there, `"ab"` gets low 3 and high 2.
    tree_.nodes[index].low = tree_.bytes.size();
    tree_.nodes[index].high = contents.size();
    tree_.bytes += contents;
    return true;
  }

  bool parse_list(const Shape& shape, Cursor& cursor, std::uint32_t index, std::uint32_t nesting) {
    // Only a Sequence may be written with `vec!`. The repeat form `[0; 4]` is not part of the
    // syntax for either kind, since separator wants a comma after the 0.
    if (shape.kind == ShapeKind::Sequence && cursor.peek() && cursor.peek()->is_ident("vec") &&
        cursor.punct('!', 1)) {
      cursor.index += 2;
    }
    const TokenTree* open = cursor.peek();
    const TokenStream* inner = enter(cursor, host::Delimiter::Bracket, "`[`");
    if (!inner) return false;
    Cursor elements{inner, 0};
    std::uint32_t last = kNoNode;
    std::uint64_t count = 0;
    while (!elements.at_end()) {
      if (!parse(shape.element, elements, index, last, nesting + 1)) return false;
      if (!separator(elements)) return false;
      ++count;
    }
    if (shape.kind == ShapeKind::Array && count != shape.length) {
      return fail_plain(open, "the array holds " + std::to_string(shape.length) +
                                  " elements, not " + std::to_string(count));
    }
    return true;
  }

  bool parse_map(const Shape& shape, Cursor& cursor, std::uint32_t index, std::uint32_t nesting) {
    const TokenStream* inner = enter(cursor, host::Delimiter::Brace, "`{` of a map");
    if (!inner) return false;
    Cursor entries{inner, 0};
    // Keys and values share one `last`, so they alternate among the map's children: `{1: 2, 3: 4}`
    // gives 1, 2, 3, 4. Entries keep the order in which they are written.
    std::uint32_t last = kNoNode;
    while (!entries.at_end()) {
      if (!parse(shape.element, entries, index, last, nesting + 1)) return false;
      if (!expect_punct(entries, ':')) return false;
      if (!parse(shape.value, entries, index, last, nesting + 1)) return false;
      if (!separator(entries)) return false;
    }
    return true;
  }

  // The comma-separated values of `fields` in a group already entered.
  bool parse_in_order(const std::vector<Field>& fields, const TokenStream& inner,
                      const TokenTree* open, std::uint32_t index, std::uint32_t nesting,
                      const std::string& what) {
    // The fields decide how many values are read. With two fields, `(1)` runs out before the
    // second and is reported at the opening group, while in `(1, 2, 3)` the 3 is left over and is
    // reported itself.
    Cursor values{&inner, 0};
    std::uint32_t last = kNoNode;
    for (const Field& field : fields) {
      if (values.at_end()) {
        return fail_plain(open, what + " takes " + std::to_string(fields.size()) + " values");
      }
      if (!parse(field.shape, values, index, last, nesting + 1)) return false;
      if (!separator(values)) return false;
    }
    if (!values.at_end()) return fail(values.peek(), "expected the end of " + what);
    return true;
  }

  bool parse_tuple(const Shape& shape, Cursor& cursor, std::uint32_t index, std::uint32_t nesting) {
    const TokenTree* open = cursor.peek();
    const TokenStream* inner = enter(cursor, host::Delimiter::Parenthesis, "`(`");
    if (!inner) return false;
    return parse_in_order(shape.fields, *inner, open, index, nesting, "the tuple");
  }

  bool parse_option(const Shape& shape, Cursor& cursor, std::uint32_t index,
                    std::uint32_t nesting) {
    const TokenTree* start = cursor.peek();
    // Only the last name counts, so `Option::Some(1)` reads like `Some(1)`. `None` needs no more
    // work, because a new node already has variant 0 and no child.
    std::vector<std::string> names = path(cursor);
    if (!names.empty() && names.back() == "None") return true;
    if (names.empty() || names.back() != "Some")
      return fail(start, "expected `None` or `Some(..)`");
    tree_.nodes[index].variant = 1;
    const TokenTree* open = cursor.peek();
    const TokenStream* inner = enter(cursor, host::Delimiter::Parenthesis, "`(`");
    if (!inner) return false;
    // The inside of `Some` is read as a tuple of one unnamed field, which gives it the same rules
    // for commas and for missing or extra values.
    return parse_in_order({Field{"", shape.element}}, *inner, open, index, nesting, "`Some`");
  }

  // `Framed(value)`, or `Framed(value, b"..")` with the bytes of the frame
  // past the value.
  bool parse_frame(const Shape& shape, Cursor& cursor, std::uint32_t index, std::uint32_t nesting) {
    if (!parse_name("Framed", cursor)) return false;
    const TokenStream* inner = enter(cursor, host::Delimiter::Parenthesis, "`(`");
    if (!inner) return false;
    Cursor parts{inner, 0};
    std::uint32_t last = kNoNode;
    if (!parse(shape.element, parts, index, last, nesting + 1)) return false;
    // Taken only after the inner value, which may add text of its own to Tree::bytes. In
    // `Framed("ab", b"\x01")` on an empty tree the string takes offsets 0 and 1, so the frame's
    // rest has low 2 and high 1.
    tree_.nodes[index].low = tree_.bytes.size();
    if (parts.punct(',')) {
      ++parts.index;
      const TokenTree* tree = parts.peek();
      std::optional<LiteralParts> literal;
      if (tree && tree->as_literal()) literal = split_literal(*tree->as_literal());
      using host::lexer::LiteralKind;
      if (!literal || !literal->suffix.empty() ||
          (literal->kind != LiteralKind::ByteStr && literal->kind != LiteralKind::ByteStrRaw)) {
        // A comma with nothing after it is just a trailing comma, and the frame's rest stays
        // empty.
        if (!parts.at_end()) return fail(tree, "expected the frame's other bytes as a byte string");
      } else {
        const std::string rest =
            literal->kind == LiteralKind::ByteStrRaw ? literal->symbol : unescape(literal->symbol);
        tree_.nodes[index].high = rest.size();
        tree_.bytes += rest;
        ++parts.index;
        if (!separator(parts)) return false;
      }
    }
    if (!parts.at_end()) return fail(parts.peek(), "expected the end of `Framed`");
    return true;
  }

  bool parse_range(const Shape& shape, Cursor& cursor, std::uint32_t index, std::uint32_t nesting) {
    // `fields` holds only the bounds the form has. `1..5` reads fields[0], the dots and
    // fields.back(); `..5` has a single field, which is then both first and last; `1..` returns
    // before an end is looked for.
    const bool has_start = shape.range == RangeForm::Range || shape.range == RangeForm::Inclusive ||
                           shape.range == RangeForm::From;
    const bool inclusive =
        shape.range == RangeForm::Inclusive || shape.range == RangeForm::ToInclusive;
    std::uint32_t last = kNoNode;
    if (has_start && !parse(shape.fields[0].shape, cursor, index, last, nesting + 1)) return false;
    if (!expect_punct(cursor, '.') || !expect_punct(cursor, '.')) return false;
    if (inclusive && !expect_punct(cursor, '=')) return false;
    if (shape.range == RangeForm::From) return true;
    return parse(shape.fields.back().shape, cursor, index, last, nesting + 1);
  }

  // The type's name, optionally behind a path: `Order`, `model::Order`.
  bool parse_name(const std::string& expected, Cursor& cursor) {
    const TokenTree* start = cursor.peek();
    std::vector<std::string> names = path(cursor);
    if (names.empty() || names.back() != expected)
      return fail(start, "expected `" + expected + "`");
    return true;
  }

  // `Duration::new(`: the tokens of the constructor, spaces aside.
  bool parse_constructor(const std::string& expected, Cursor& cursor) {
    // The name is rebuilt by joining tokens up to the first group, since `Duration::new` arrives
    // as four tokens. The cursor stops on that group, where parse_fields then reads the arguments.
    const TokenTree* start = cursor.peek();
    std::string written;
    while (const TokenTree* tree = cursor.peek()) {
      if (tree->as_group()) break;
      written += tree->to_string();
      ++cursor.index;
    }
    std::string wanted;
    for (char c : expected) {
      if (c != ' ') wanted += c;
    }
    if (written != wanted) return fail(start, "expected `" + expected + "(..)`");
    return true;
  }

  bool parse_fields(Style style, const std::vector<Field>& fields, Cursor& cursor,
                    std::uint32_t index, std::uint32_t nesting, const std::string& what) {
    const TokenTree* open = cursor.peek();
    // A unit struct or variant is complete with its name, which the caller has already read, so no
    // token is taken here.
    if (style == Style::Unit) return true;
    if (style != Style::Named) {
      const TokenStream* inner = enter(cursor, host::Delimiter::Parenthesis, "`(`");
      if (!inner) return false;
      return parse_in_order(fields, *inner, open, index, nesting, "`" + what + "`");
    }
    const TokenStream* inner = enter(cursor, host::Delimiter::Brace, "`{`");
    if (!inner) return false;
    Cursor values{inner, 0};
    // Parsed in the order written, linked in the order declared.
    std::vector<std::uint32_t> children(fields.size(), kNoNode);
    while (!values.at_end()) {
      const TokenTree* name = values.peek();
      std::size_t which = fields.size();
      // A raw identifier matches the bare name too, so a field named `type` can be written as
      // `r#type`, the only form Rust itself allows for a keyword.
      for (std::size_t i = 0; name && name->as_ident() && i < fields.size(); ++i) {
        if (fields[i].name == name->as_ident()->text() ||
            "r#" + fields[i].name == name->as_ident()->text()) {
          which = i;
        }
      }
      if (which == fields.size()) return fail(name, "expected a field of `" + what + "`");
      if (children[which] != kNoNode) {
        return fail_plain(name, "the field `" + fields[which].name + "` is given twice");
      }
      ++values.index;
      if (!expect_punct(values, ':')) return false;
      std::uint32_t unlinked = kNoNode;
      // parse adds its own node first, so the current size is the index the field's node will get.
      // The node is given no parent because its siblings are linked only once all the fields are
      // known.
      children[which] = static_cast<std::uint32_t>(tree_.nodes.size());
      if (!parse(fields[which].shape, values, kNoNode, unlinked, nesting + 1)) return false;
      if (!separator(values)) return false;
    }
    // With fields `a` and `b` written as `{ b: 1, a: 2 }`, `b` may be node 1 and `a` node 2.
    // first_child then becomes 2 and node 2 points on to node 1, so a walk over siblings meets
    // them as declared, though their indexes go down.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (children[i] == kNoNode) {
        return fail_plain(open, "missing field `" + fields[i].name + "` of `" + what + "`");
      }
      if (i == 0)
        tree_.nodes[index].first_child = children[0];
      else
        tree_.nodes[children[i - 1]].next_sibling = children[i];
    }
    return true;
  }

  bool parse_struct(const Shape& shape, Cursor& cursor, std::uint32_t index,
                    std::uint32_t nesting) {
    // Call shapes are written as a constructor call, so the whole token sequence before the
    // parentheses is compared, not just the last name, and the arguments are then read as a
    // tuple's.
    if (shape.style == Style::Call) {
      if (!parse_constructor(shape.name, cursor)) return false;
      return parse_fields(Style::Tuple, shape.fields, cursor, index, nesting, shape.name);
    }
    if (!parse_name(shape.name, cursor)) return false;
    return parse_fields(shape.style, shape.fields, cursor, index, nesting, shape.name);
  }

  bool parse_enum(const Shape& shape, Cursor& cursor, std::uint32_t index, std::uint32_t nesting) {
    const TokenTree* start = cursor.peek();
    std::vector<std::string> names = path(cursor);
    // Only the last name of the path is compared, so `Plain` and `Kind::Plain` pick the same
    // variant. What is stored is its position in shape.variants, counted from 0.
    for (std::size_t i = 0; !names.empty() && i < shape.variants.size(); ++i) {
      const Variant& variant = shape.variants[i];
      if (variant.name != names.back()) continue;
      tree_.nodes[index].variant = static_cast<std::uint32_t>(i);
      return parse_fields(variant.style, variant.fields, cursor, index, nesting,
                          shape.name + "::" + variant.name);
    }
    std::string expected = "expected a variant of " + shape.type_name + " (";
    for (std::size_t i = 0; i < shape.variants.size(); ++i) {
      expected += (i > 0 ? ", " : "") + shape.variants[i].name;
    }
    return fail(start, expected + ")");
  }

  // These three are borrowed from parse_value and must outlive the parser. A failed parse leaves
  // tree_ half built, and parse_value then returns the error in its place.
  const Model& model_;
  Tree& tree_;
  const std::vector<host::SourcePosition>& positions_;
  std::optional<ValueError> error_;
};

}  // namespace

host::Expected<Tree, ValueError> parse_value(const Model& model, std::string_view text) {
  std::vector<host::SourcePosition> positions;
  auto tokens = TokenStream::from_str_with_positions(text, 1, positions);
  if (!tokens) return ValueError{"the value does not lex as Rust tokens"};
  Tree tree;
  Parser parser(model, tree, positions);
  try {
    // Taking the error out unchecked relies on each false return having gone through fail. A new
    // method that returns false without calling it would break this.
    if (!parser.parse_root(*tokens)) return std::move(*parser.error());
  } catch (const host::Abort& abort) {
    // An Abort thrown during the parse reaches the caller as an ordinary ValueError, without a
    // position.
    return ValueError{abort.message()};
  }
  return tree;
}

}  // namespace format_model
