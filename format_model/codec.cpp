/*
 * Turns bytes into a tree of nodes by walking a model of shapes, and turns such a tree back into
 * bytes. Reading and writing mirror each other: a switch on the shape's kind recurses into
 * elements and fields, and every node records its byte range, so one tree ties each value to its
 * bytes. Both directions keep the path to the current value beside the recursion, and the first
 * failure records it with a message and ends the walk. Text and the unread rest of frames live in
 * one byte store shared by the whole tree, with nodes holding an offset and a length into it.
 * Writing updates the ranges in the tree it is given, since the same values can land elsewhere
 * under another setting.
 */
#include "format_model/codec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "format_model/utf8.h"
#include "format_model/wide.h"

namespace format_model {
namespace {

// Indexed by the number of a DecodeErrorKind, so the entries of decode_errors.def must stand in
// the order of that enum's values.
constexpr std::string_view kDecodeTexts[] = {
#define DECODE_ERROR(name, text) text,
#include "format_model/decode_errors.def"
};

// Replaces each "{}" with the next argument: "{} of {}" with 3 and 7 gives "3 of 7". Once the
// arguments run out, a further "{}" is copied as it stands. Inserted text is not scanned again, so
// braces inside an argument survive.
std::string fill(std::string_view text, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '}' && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The largest offset a tree records: node ranges are 32-bit.
constexpr std::size_t kMaxBytes = UINT32_MAX;

// One step of the path to the value being read.
struct Segment {
  // Field and Variant steps use `name`, the other three use `index`. A map entry's Key and Value
  // share one index.
  enum class Kind : std::uint8_t { Field, Index, Variant, Key, Value };
  Kind kind;
  // Points into the model, which therefore has to stay in place as long as the path is in use.
  const std::string* name = nullptr;
  std::uint64_t index = 0;
};

// Puts an underscore before every ASCII capital but a leading one: "OrderBook" becomes
// "order_book", and "IOError" becomes "i_o_error". Other bytes pass through unchanged.
std::string snake_case(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c >= 'A' && c <= 'Z') {
      if (i > 0) out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

// Starts from the root's own name where it has a usable one, otherwise from "value", then appends
// one piece per step. For a struct OrderBook, the key of the third entry in its field `levels`
// reads "order_book.levels[2].key".
std::string render_path(const Model& model, const std::vector<Segment>& path) {
  const Shape& root = model[model.root];
  const bool named = (root.kind == ShapeKind::Struct && root.style != Style::Call) ||
                     (root.kind == ShapeKind::Enum && root.qualified && !root.name.empty());
  std::string out = named && !root.name.empty() ? snake_case(root.name) : "value";
  for (const Segment& segment : path) {
    switch (segment.kind) {
      case Segment::Kind::Field:
      case Segment::Kind::Variant:
        out += "." + *segment.name;
        break;
      case Segment::Kind::Index:
        out += "[" + std::to_string(segment.index) + "]";
        break;
      case Segment::Kind::Key:
        out += "[" + std::to_string(segment.index) + "].key";
        break;
      case Segment::Kind::Value:
        out += "[" + std::to_string(segment.index) + "].value";
        break;
    }
  }
  return out;
}

// Lists what a variant's number may be, for the error message: three variants give "0..=2", or
// "one of [0, 1, 2]" when the shape has `discriminants`. The list must not be empty, or size() - 1
// would wrap; read_variant turns empty enums away first.
std::string allowed_variants(const Shape& shape) {
  if (!shape.discriminants) return "0..=" + std::to_string(shape.variants.size() - 1);
  std::string out = "one of [";
  for (std::size_t i = 0; i < shape.variants.size(); ++i) {
    out += (i > 0 ? ", " : "") + std::to_string(i);
  }
  return out + "]";
}

class Reader {
 public:
  Reader(const Model& model, Setting setting, const std::uint8_t* data, std::size_t size,
         Tree& tree)
      : model_(model), setting_(setting), data_(data), size_(size), tree_(tree) {}

  // The root has no parent, so `last` is only there to satisfy the signature; Tree::add leaves it
  // alone.
  bool read_root() {
    std::uint32_t last = kNoNode;
    return read(model_.root, kNoNode, last, 0);
  }

  std::size_t position() const { return position_; }
  std::optional<DecodeFailure>& failure() { return failure_; }

 private:
  // Renders the path at once, while path_ still leads to the value at fault. That is why callers
  // return false without popping their segment or lowering depth_: nothing is read after a
  // failure. It always returns false, so a check can return its result directly.
  bool fail(DecodeErrorKind kind, std::size_t offset, std::initializer_list<std::string> args) {
    failure_ = DecodeFailure{kind, offset, fill(kDecodeTexts[static_cast<std::size_t>(kind)], args),
                             render_path(model_, path_)};
    return false;
  }

  std::size_t left() const { return size_ - position_; }

  // Checks a fixed-size read before any byte is touched and reports how many bytes are missing: 8
  // wanted with 3 left gives "5". Comparing with left() rather than adding to position_ keeps a
  // huge count from overflowing.
  bool need(std::size_t count) {
    if (count <= left()) return true;
    return fail(DecodeErrorKind::UnexpectedEnd, position_, {std::to_string(count - left())});
  }

  // An unsigned integer of `bits` bits as the setting writes it.
  bool read_unsigned(unsigned bits, const std::string& name, Wide& value) {
    // An integer of 8 bits is one raw byte under either setting. Wider ones are little-endian
    // under Standard, so the bytes 01 02 read as 0x0201.
    if (setting_ == Setting::Standard || bits == 8) {
      const std::size_t width = bits / 8;
      if (!need(width)) return false;
      value = {};
      for (std::size_t i = 0; i < width; ++i) {
        value = {value.low, value.high};
        const Wide byte = shift_left(Wide{data_[position_ + i], 0}, static_cast<unsigned>(8 * i));
        value = {value.low | byte.low, value.high | byte.high};
      }
      position_ += width;
      return true;
    }
    return read_varint(bits, name, value);
  }

  // LEB128, its shortest form only, as the runtime reads it.
  bool read_varint(unsigned bits, const std::string& name, Wide& value) {
    const std::size_t start = position_;
    value = {};
    // Each byte gives 7 bits, lowest first, and its top bit says that another follows: AC 02 is
    // 0x2c + (2 << 7) = 300. position_ moves only on success, so each failure here leaves it at
    // the integer's first byte.
    for (std::size_t index = 0;; ++index) {
      if (start + index >= size_) return fail(DecodeErrorKind::UnexpectedEnd, start, {"1"});
      const std::uint8_t byte = data_[start + index];
      const unsigned shift = static_cast<unsigned>(7 * index);
      const std::uint64_t group = byte & 0x7fu;
      // Refuses bits that do not fit the type. For 32 bits the fifth byte has shift 28 and room
      // for 4 bits, so a group above 0x0f fails, and a sixth byte has shift 35 and fails outright.
      // The test of shift against bits must come first, because bits - shift is unsigned and would
      // wrap.
      if (shift >= bits || (bits - shift < 7 && (group >> (bits - shift)) != 0)) {
        return fail(DecodeErrorKind::InvalidVarint, start, {name});
      }
      const Wide part = shift_left(Wide{group, 0}, shift);
      value = {value.low | part.low, value.high | part.high};
      if (byte < 0x80) {
        // A last byte of zero adds nothing, so a shorter form exists: 80 00 is refused as a long
        // way to write 0. The single byte 00 is the proper zero, hence index > 0.
        if (byte == 0 && index > 0) return fail(DecodeErrorKind::InvalidVarint, start, {name});
        position_ = start + index + 1;
        return true;
      }
    }
  }

  bool read_signed(unsigned bits, const std::string& name, Wide& value) {
    if (!read_unsigned(bits, name, value)) return false;
    // Fixed-width integers are two's complement and only need their sign spread over the whole
    // Wide; varints are zigzag, where 1 stands for -1 and 2 for 1.
    value = setting_ == Setting::Standard || bits == 8 ? sign_extend(value, bits) : unzigzag(value);
    return true;
  }

  // Reads a byte count or an element count and holds either to the bytes left, so a forged count
  // cannot drive a long loop, and the length fits the additions and casts that follow. The
  // failure's offset lies just after the prefix: a length of 10 with 4 bytes left reports 10 and 4
  // there.
  bool read_length(std::uint64_t& length) {
    Wide value;
    if (!read_unsigned(64, "length", value)) return false;
    length = value.low;
    if (length > left()) {
      return fail(DecodeErrorKind::LengthExceedsInput, position_,
                  {std::to_string(length), std::to_string(left())});
    }
    return true;
  }

  // Counts open sequences, maps and pointers only, unlike `nesting`, which grows with every node.
  // Each successful call needs a matching --depth_ once the container has been read.
  bool enter_container() {
    if (depth_ == kDepthLimit) {
      return fail(DecodeErrorKind::DepthLimitExceeded, position_, {std::to_string(kDepthLimit)});
    }
    ++depth_;
    return true;
  }

  // Every value passes through here, so this one check bounds the recursion, also for shapes that
  // contain themselves and take no bytes. The node is added before its contents, which puts
  // parents ahead of their children in the tree.
  bool read(ShapeId id, std::uint32_t parent, std::uint32_t& last, std::uint32_t nesting) {
    if (nesting >= kNestingLimit) {
      return fail(DecodeErrorKind::NestedTooDeep, position_, {std::to_string(kNestingLimit)});
    }
    const std::uint32_t index = tree_.add(id, parent, last);
    // Nodes are reached by index each time, because reading the contents adds nodes and may move
    // the vector; a reference held across read_contents could dangle.
    tree_.nodes[index].begin = static_cast<std::uint32_t>(position_);
    if (!read_contents(model_[id], index, nesting)) {
      // On failure, each node from the failing one up to the root is marked on the way out, with
      // its range ending where reading stopped. What was read before stays in the tree.
      tree_.nodes[index].incomplete = true;
      tree_.nodes[index].end = static_cast<std::uint32_t>(position_);
      return false;
    }
    tree_.nodes[index].end = static_cast<std::uint32_t>(position_);
    return true;
  }

  // The head is the prefix of a node, such as a length or variant number, counted from `start` to
  // the current position. It has to be set right after the prefix is read and before the contents
  // are.
  void set_head(std::uint32_t index, std::size_t start) {
    tree_.nodes[index].head = static_cast<std::uint8_t>(position_ - start);
  }

  bool read_integer(const Shape& shape, std::uint32_t index) {
    const std::size_t start = position_;
    Wide value;
    const bool ok = shape.kind == ShapeKind::Signed
                        ? read_signed(shape.bits, wire_name(shape), value)
                        : read_unsigned(shape.bits, wire_name(shape), value);
    if (!ok) return false;
    // Stored before the range check, so that a refused value is still in the tree.
    tree_.nodes[index].low = value.low;
    tree_.nodes[index].high = value.high;
    if ((shape.nonzero && value.is_zero()) ||
        (shape.max && (value.high != 0 || value.low > *shape.max))) {
      return fail(DecodeErrorKind::OutOfRange, start, {shape.type_name});
    }
    return true;
  }

  bool read_fixed_bits(std::size_t width, std::uint32_t index) {
    if (!need(width)) return false;
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < width; ++i) bits |= std::uint64_t{data_[position_ + i]} << (8 * i);
    position_ += width;
    tree_.nodes[index].low = bits;
    return true;
  }

  // Appends the contents to tree_.bytes and keeps their offset in `low` and their length in
  // `high`. Checks run first, so refused text is never appended and position_ stays at its first
  // byte. OsText is taken as it is, whatever its bytes.
  bool read_text(const Shape& shape, std::uint32_t index) {
    const std::size_t start = position_;
    std::uint64_t length = 0;
    if (!read_length(length)) return false;
    set_head(index, start);
    const std::size_t contents = position_;
    std::string_view bytes(reinterpret_cast<const char*>(data_ + contents),
                           static_cast<std::size_t>(length));
    if (shape.kind == ShapeKind::Text) {
      Utf8Check check = check_utf8(bytes);
      if (!check.valid) return fail(DecodeErrorKind::Utf8, contents, {describe(check)});
    } else if (shape.kind == ShapeKind::CText) {
      const std::size_t nul = bytes.find('\0');
      if (nul != std::string_view::npos) {
        return fail(DecodeErrorKind::InteriorNul, contents + nul, {std::to_string(nul)});
      }
    }
    tree_.nodes[index].low = tree_.bytes.size();
    tree_.nodes[index].high = length;
    tree_.bytes.append(bytes);
    position_ += static_cast<std::size_t>(length);
    return true;
  }

  bool read_elements(const Shape& shape, std::uint32_t index, std::uint32_t nesting) {
    const std::size_t start = position_;
    if (!enter_container()) return false;
    std::uint64_t length = 0;
    if (!read_length(length)) return false;
    set_head(index, start);
    const bool map = shape.kind == ShapeKind::Map;
    // Holds views into the input, which does not move, so no key is copied. Keys are compared by
    // their encoded bytes.
    std::unordered_set<std::string_view> keys;
    std::uint32_t last = kNoNode;
    for (std::uint64_t i = 0; i < length; ++i) {
      const std::size_t key_start = position_;
      path_.push_back(Segment{map ? Segment::Kind::Key : Segment::Kind::Index, nullptr, i});
      if (!read(shape.element, index, last, nesting + 1)) return false;
      // This must run before a map's value is read, while position_ still marks the end of the
      // key.
      if (shape.unique) {
        std::string_view key(reinterpret_cast<const char*>(data_ + key_start),
                             position_ - key_start);
        if (!keys.insert(key).second) {
          return fail(DecodeErrorKind::DuplicateKey, key_start, {shape.type_name});
        }
      }
      if (map) {
        // The segment is changed in place, so key and value bear the same index. Both also share
        // `last`, which makes the children alternate key, value, key, value; write_children and
        // the halved count in write_contents rely on that order.
        path_.back().kind = Segment::Kind::Value;
        if (!read(shape.value, index, last, nesting + 1)) return false;
      }
      path_.pop_back();
    }
    --depth_;
    return true;
  }

  bool read_fields(const std::vector<Field>& fields, std::uint32_t index, std::uint32_t nesting) {
    std::uint32_t last = kNoNode;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      path_.push_back(Segment{Segment::Kind::Field, &fields[i].name, 0});
      if (!read(fields[i].shape, index, last, nesting + 1)) return false;
      path_.pop_back();
    }
    return true;
  }

  bool read_variant(const Shape& shape, std::uint32_t index, std::uint32_t nesting) {
    if (shape.variants.empty()) {
      return fail(DecodeErrorKind::EmptyEnum, position_, {shape.type_name});
    }
    const std::size_t start = position_;
    Wide found;
    // The number on the wire is the variant's position in the model's list, read as a 32-bit
    // integer: one varint byte for small enums, four bytes under Standard.
    if (!read_unsigned(32, "u32", found)) return false;
    if (found.low >= shape.variants.size()) {
      return fail(DecodeErrorKind::UnexpectedVariant, start,
                  {std::to_string(found.low), shape.type_name, allowed_variants(shape)});
    }
    set_head(index, start);
    const Variant& variant = shape.variants[static_cast<std::size_t>(found.low)];
    tree_.nodes[index].variant = static_cast<std::uint32_t>(found.low);
    // The variant adds a step to the path but no node: its fields become children of the enum's
    // own node.
    path_.push_back(Segment{Segment::Kind::Variant, &variant.name, 0});
    if (!read_fields(variant.fields, index, nesting)) return false;
    path_.pop_back();
    return true;
  }

  bool read_contents(const Shape& shape, std::uint32_t index, std::uint32_t nesting) {
    switch (shape.kind) {
      case ShapeKind::Unsigned:
      case ShapeKind::Signed:
        return read_integer(shape, index);
      case ShapeKind::Float32:
        return read_fixed_bits(4, index);
      case ShapeKind::Float64:
        return read_fixed_bits(8, index);
      case ShapeKind::Bool: {
        const std::size_t start = position_;
        if (!read_fixed_bits(1, index)) return false;
        const std::uint64_t byte = tree_.nodes[index].low;
        if (byte > 1) return fail(DecodeErrorKind::InvalidBool, start, {std::to_string(byte)});
        return true;
      }
      case ShapeKind::Char: {
        const std::size_t start = position_;
        if (!read_fixed_bits(4, index)) return false;
        const std::uint64_t code = tree_.nodes[index].low;
        // The surrogates 0xd800 to 0xdfff and numbers above 0x10ffff are not Unicode scalar
        // values, so no char can hold them.
        if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
          // The code comes from four bytes, so the longest text is "0xffffffff", 10 characters and
          // the terminator.
          char hex[16];
          std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(code));
          return fail(DecodeErrorKind::InvalidChar, start, {hex});
        }
        return true;
      }
      case ShapeKind::Nothing:
        return true;
      case ShapeKind::Text:
      case ShapeKind::OsText:
      case ShapeKind::CText:
        return read_text(shape, index);
      case ShapeKind::Sequence:
      case ShapeKind::Map:
        return read_elements(shape, index, nesting);
      case ShapeKind::Array: {
        // The runtime reads an array of bytes in one read: cut short, it
        // fails at the array's first byte.
        const Shape& element = model_[shape.element];
        // With 3 bytes left, an array of 8 reports 5 missing bytes at its start. Element by
        // element, the failure would come at index 3 with 1 byte missing.
        if (element.kind == ShapeKind::Unsigned && element.type_name == "u8" &&
            shape.length > left()) {
          return need(static_cast<std::size_t>(shape.length));
        }
        std::uint32_t last = kNoNode;
        for (std::uint64_t i = 0; i < shape.length; ++i) {
          path_.push_back(Segment{Segment::Kind::Index, nullptr, i});
          if (!read(shape.element, index, last, nesting + 1)) return false;
          path_.pop_back();
        }
        return true;
      }
      case ShapeKind::Tuple:
      case ShapeKind::Range:
      case ShapeKind::Struct:
        return read_fields(shape.fields, index, nesting);
      case ShapeKind::Option: {
        const std::size_t start = position_;
        if (!need(1)) return false;
        // The tag is consumed before it is checked, while the failure points back at `start`. Tag
        // 0 leaves the node without a child; tag 1 is followed by the value.
        const std::uint8_t tag = data_[position_++];
        if (tag > 1) return fail(DecodeErrorKind::InvalidOptionTag, start, {std::to_string(tag)});
        tree_.nodes[index].head = 1;
        tree_.nodes[index].variant = tag;
        std::uint32_t last = kNoNode;
        return tag == 0 || read(shape.element, index, last, nesting + 1);
      }
      case ShapeKind::Pointer: {
        // A pointer has no bytes of its own, yet it takes up a level of the container depth, here
        // and in the writer.
        if (!enter_container()) return false;
        std::uint32_t last = kNoNode;
        if (!read(shape.element, index, last, nesting + 1)) return false;
        --depth_;
        return true;
      }
      case ShapeKind::Enum:
        return read_variant(shape, index, nesting);
      case ShapeKind::Framed:
        return read_frame(shape, index, nesting);
    }
    return true;
  }

  // The value within its frame, whose end is the end of the input for it;
  // the rest of the frame kept, so that the value encodes back to it.
  bool read_frame(const Shape& shape, std::uint32_t index, std::uint32_t nesting) {
    const std::size_t start = position_;
    std::uint64_t length = 0;
    if (!read_length(length)) return false;
    set_head(index, start);
    const std::size_t outer_end = size_;
    // Moving size_ makes left() and the varint reader stop at the frame's end. read_length has
    // already shown that this end lies within the enclosing one, so frames can nest.
    size_ = position_ + static_cast<std::size_t>(length);
    std::uint32_t last = kNoNode;
    const bool read_value = read(shape.element, index, last, nesting + 1);
    if (read_value) {
      // With a frame of 6 bytes around a 4-byte value, the remaining 2 bytes go to tree_.bytes and
      // position_ skips them. This needs the inner size_, so the outer end is put back only
      // afterwards, and on failure too.
      tree_.nodes[index].low = tree_.bytes.size();
      tree_.nodes[index].high = size_ - position_;
      tree_.bytes.append(reinterpret_cast<const char*>(data_ + position_), size_ - position_);
      position_ = size_;
    }
    size_ = outer_end;
    return read_value;
  }

  const Model& model_;
  Setting setting_;
  const std::uint8_t* data_;
  // The end of what may be read now: the whole input, or the innermost open frame's end.
  std::size_t size_;
  Tree& tree_;
  // Counted from the start of the whole input, inside a frame as well.
  std::size_t position_ = 0;
  std::uint32_t depth_ = 0;
  std::vector<Segment> path_;
  std::optional<DecodeFailure> failure_;
};

class Writer {
 public:
  Writer(const Model& model, Setting setting, Tree& tree)
      : model_(model), setting_(setting), tree_(tree) {}

  // The root is node 0, the first that Tree::add creates.
  bool write_root() { return write(0, 0); }
  std::string& out() { return out_; }
  std::optional<EncodeFailure>& failure() { return failure_; }

 private:
  bool fail(std::string message) {
    failure_ = EncodeFailure{std::move(message), render_path(model_, path_)};
    return false;
  }

  // The loop body runs before the test so that zero still yields one byte. 300 gives AC, its low 7
  // bits with the continuation bit, then 02.
  void put_varint(Wide value) {
    do {
      std::uint8_t byte = static_cast<std::uint8_t>(value.low & 0x7fu);
      value = shift_right(value, 7);
      if (!value.is_zero()) byte |= 0x80u;
      out_ += static_cast<char>(byte);
    } while (!value.is_zero());
  }

  void put_fixed(Wide value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) {
      out_ += static_cast<char>(shift_right(value, 8 * i).low & 0xffu);
    }
  }

  // Must choose the same form as read_unsigned and read_signed for each setting and width. Signed
  // values are expected with their sign spread over the whole Wide, as read_signed leaves them;
  // put_fixed then just drops the upper bytes, so a 16-bit -1 is written FF FF.
  void put_integer(Wide value, unsigned bits, bool is_signed) {
    if (setting_ == Setting::Standard || bits == 8) {
      put_fixed(value, bits / 8);
    } else {
      put_varint(is_signed ? zigzag(value) : value);
    }
  }

  bool enter_container() {
    if (depth_ == kDepthLimit) {
      return fail("containers are nested deeper than the limit of " + std::to_string(kDepthLimit) +
                  ", which decoding would refuse");
    }
    ++depth_;
    return true;
  }

  // Walks the sibling chain, as a node does not store its number of children. For a map, keys and
  // values both count.
  std::uint32_t count_children(std::uint32_t index) const {
    std::uint32_t count = 0;
    for (std::uint32_t child = tree_.nodes[index].first_child; child != kNoNode;
         child = tree_.nodes[child].next_sibling) {
      ++count;
    }
    return count;
  }

  bool write_children(std::uint32_t index, std::uint32_t nesting, const Shape& shape) {
    std::uint64_t position = 0;
    std::unordered_set<std::string> keys;
    const bool map = shape.kind == ShapeKind::Map;
    for (std::uint32_t child = tree_.nodes[index].first_child; child != kNoNode;
         child = tree_.nodes[child].next_sibling, ++position) {
      // In a map, children 0 and 1 are the key and value of entry 0, and child 3 is the value of
      // entry 1. Elsewhere each child is an entry of its own, and `key` holds for all, so sets are
      // checked as well.
      const std::uint64_t entry = map ? position / 2 : position;
      const bool key = !map || position % 2 == 0;
      path_.push_back(
          Segment{map ? (key ? Segment::Kind::Key : Segment::Kind::Value) : Segment::Kind::Index,
                  nullptr, entry});
      const std::size_t start = out_.size();
      if (!write(child, nesting + 1)) return false;
      // The encoded key is copied here, unlike in the reader, because out_ grows and may move its
      // bytes.
      if (shape.unique && key && !keys.insert(out_.substr(start)).second) {
        return fail("a key appears twice in a " + shape.type_name);
      }
      path_.pop_back();
    }
    return true;
  }

  bool write_fields(std::uint32_t index, std::uint32_t nesting, const std::vector<Field>& fields) {
    std::size_t i = 0;
    for (std::uint32_t child = tree_.nodes[index].first_child;
         child != kNoNode && i < fields.size(); child = tree_.nodes[child].next_sibling, ++i) {
      path_.push_back(Segment{Segment::Kind::Field, &fields[i].name, 0});
      if (!write(child, nesting + 1)) return false;
      path_.pop_back();
    }
    return true;
  }

  bool write(std::uint32_t index, std::uint32_t nesting) {
    if (nesting >= kNestingLimit) {
      return fail("the value nests deeper than the inspector's limit of " +
                  std::to_string(kNestingLimit) + " levels");
    }
    const std::size_t begin = out_.size();
    if (!write_contents(index, nesting)) return false;
    // Checked before the casts below, which would otherwise cut a larger offset down to 32 bits.
    if (out_.size() > kMaxBytes) return fail("the value takes more than 4 GiB");
    Node& node = tree_.nodes[index];
    // Ranges count from the start of out_. Within a frame that is a separate buffer, so they are
    // relative until write_frame shifts them.
    node.begin = static_cast<std::uint32_t>(begin);
    node.end = static_cast<std::uint32_t>(out_.size());
    return true;
  }

  // Measured again while writing, because the prefix depends on the setting: a length of 5 takes 8
  // bytes under Standard and 1 as a varint.
  void set_head(std::uint32_t index, std::size_t start) {
    tree_.nodes[index].head = static_cast<std::uint8_t>(out_.size() - start);
  }

  bool write_contents(std::uint32_t index, std::uint32_t nesting) {
    // A copy, used for reading only; new heads and ranges go to the node in the tree.
    const Node node = tree_.nodes[index];
    const Shape& shape = model_[node.shape];
    const std::size_t start = out_.size();
    switch (shape.kind) {
      case ShapeKind::Unsigned:
      case ShapeKind::Signed:
        put_integer(Wide{node.low, node.high}, shape.bits, shape.kind == ShapeKind::Signed);
        return true;
      case ShapeKind::Float32:
      case ShapeKind::Char:
        put_fixed(Wide{node.low, 0}, 4);
        return true;
      case ShapeKind::Float64:
        put_fixed(Wide{node.low, 0}, 8);
        return true;
      case ShapeKind::Bool:
        put_fixed(Wide{node.low, 0}, 1);
        return true;
      case ShapeKind::Nothing:
        return true;
      case ShapeKind::Text:
      case ShapeKind::OsText:
      case ShapeKind::CText:
        put_integer(Wide{node.high, 0}, 64, false);
        set_head(index, start);
        out_.append(tree_.text_of(node));
        return true;
      case ShapeKind::Sequence:
      case ShapeKind::Map: {
        if (!enter_container()) return false;
        std::uint64_t count = count_children(index);
        // The wire holds the number of entries, and an entry is two children.
        if (shape.kind == ShapeKind::Map) count /= 2;
        put_integer(Wide{count, 0}, 64, false);
        set_head(index, start);
        if (!write_children(index, nesting, shape)) return false;
        --depth_;
        return true;
      }
      case ShapeKind::Array:
        return write_children(index, nesting, shape);
      case ShapeKind::Tuple:
      case ShapeKind::Range:
      case ShapeKind::Struct:
        return write_fields(index, nesting, shape.fields);
      case ShapeKind::Option:
        out_ += static_cast<char>(node.variant);
        set_head(index, start);
        return node.variant == 0 || write(node.first_child, nesting + 1);
      case ShapeKind::Pointer:
        if (!enter_container()) return false;
        if (!write(node.first_child, nesting + 1)) return false;
        --depth_;
        return true;
      case ShapeKind::Framed:
        return write_frame(index, nesting);
      case ShapeKind::Enum: {
        put_integer(Wide{node.variant, 0}, 32, false);
        set_head(index, start);
        const Variant& variant = shape.variants[node.variant];
        path_.push_back(Segment{Segment::Kind::Variant, &variant.name, 0});
        if (!write_fields(index, nesting, variant.fields)) return false;
        path_.pop_back();
        return true;
      }
    }
    return true;
  }

  // The frame's length, then the value and the rest of the frame: the value
  // is written apart first, its ranges moved to where it lands.
  bool write_frame(std::uint32_t index, std::uint32_t nesting) {
    const std::size_t start = out_.size();
    std::string outer;
    // Leaves out_ empty for the value, since the size of a varint length is unknown until the
    // value and the rest are written. `start` was taken before the swap and counts in the outer
    // buffer.
    outer.swap(out_);
    const std::uint32_t child = tree_.nodes[index].first_child;
    if (!write(child, nesting + 1)) return false;
    std::string inside = std::move(out_);
    inside.append(tree_.text_of(tree_.nodes[index]));
    out_ = std::move(outer);
    put_integer(Wide{inside.size(), 0}, 64, false);
    set_head(index, start);
    // The child's ranges began at 0, and out_ now ends just after the length. If the frame starts
    // at 10 with a one-byte length, a child at 0..4 moves to 11..15. In nested frames the inner
    // shift comes first and the outer one adds to it.
    shift(child, static_cast<std::uint32_t>(out_.size()));
    out_.append(inside);
    return true;
  }

  // Moves the byte ranges of the subtree at `root` `by` bytes on.
  void shift(std::uint32_t root, std::uint32_t by) {
    // Uses its own stack instead of recursion; the order of visits does not matter, as each node
    // moves by the same amount. Siblings of `root` itself are not followed.
    std::vector<std::uint32_t> pending{root};
    while (!pending.empty()) {
      Node& node = tree_.nodes[pending.back()];
      pending.pop_back();
      node.begin += by;
      node.end += by;
      for (std::uint32_t child = node.first_child; child != kNoNode;
           child = tree_.nodes[child].next_sibling) {
        pending.push_back(child);
      }
    }
  }

  const Model& model_;
  Setting setting_;
  Tree& tree_;
  // The output so far, or only the current frame's contents while write_frame is at work.
  std::string out_;
  std::uint32_t depth_ = 0;
  std::vector<Segment> path_;
  std::optional<EncodeFailure> failure_;
};

}  // namespace

// `last_child` is the caller's cursor for one parent: kNoNode before the first child, then the
// latest child, so appending needs no walk along the chain. A new parent needs a fresh cursor.
// Growing `nodes` may invalidate references to nodes, but not indices.
std::uint32_t Tree::add(ShapeId shape, std::uint32_t parent, std::uint32_t& last_child) {
  const std::uint32_t index = static_cast<std::uint32_t>(nodes.size());
  nodes.push_back(Node{});
  nodes.back().shape = shape;
  if (parent != kNoNode) {
    if (last_child == kNoNode) {
      nodes[parent].first_child = index;
    } else {
      nodes[last_child].next_sibling = index;
    }
    last_child = index;
  }
  return index;
}

Decoded decode(const Model& model, Setting setting, const std::uint8_t* data, std::size_t size) {
  Decoded out;
  // Refused before reading, with an empty tree, because node ranges could not hold the offsets.
  if (size > kMaxBytes) {
    out.failure = DecodeFailure{DecodeErrorKind::UnexpectedEnd, 0,
                                "the input is larger than the inspector's 4 GiB", "value"};
    return out;
  }
  // Most values take a byte or more: room for that many nodes (up to 4
  // million, 192 MiB) spares the copies of a growing tree; pages never used
  // are never touched.
  out.tree.nodes.reserve(std::min<std::size_t>(size / 2 + 16, std::size_t{1} << 22));
  Reader reader(model, setting, data, size, out.tree);
  // The result can be ignored, as a false return has always set failure(). Bytes left over after
  // the root are no failure here; `read` falls short of `size` and shows them.
  reader.read_root();
  out.read = reader.position();
  out.failure = std::move(reader.failure());
  return out;
}

// Overwrites ranges and heads in `tree` as nodes are finished, so after a failure some are new and
// others still as before. The values themselves are not changed.
host::Expected<std::string, EncodeFailure> encode(const Model& model, Setting setting, Tree& tree) {
  if (tree.nodes.empty()) return EncodeFailure{"no value", "value"};
  Writer writer(model, setting, tree);
  if (!writer.write_root()) return std::move(*writer.failure());
  return std::move(writer.out());
}

}  // namespace format_model
