/*
 * Checks decode and encode against byte strings written out as hex, under the Standard and Compact
 * settings. Each test builds a model from the declarations in kShop and a type given as text, then
 * moves between value text, tree and bytes. Good values go round the whole loop in round_trip,
 * broken bytes go through decode_hex, and refusals are compared by their full wording, so a change
 * to a byte form, an offset or an error text shows up here as a mismatch.
 */
#include "format_model/codec.h"

#include <gtest/gtest.h>

#include "format_model/model_test_support.h"
#include "format_model/value.h"

namespace format_model {
namespace {

using testing::model_of;

// The declarations the tests share. Kind has a unit, a named and a tuple variant, List holds
// itself through a Box, Never has no variant to decode, and Listed gives a discriminant that
// differs from its variant's index.
const std::vector<std::string> kShop = {
    "struct Order { id: u32, customer: String, items: Vec<Item>, kind: Kind, note: Option<String> "
    "}",
    "struct Item { sku: u16, price: f32 }",
    "enum Kind { Plain, Gift { to: String }, Rush(u8) }",
    "enum List { Nil, Cons(u8, Box<List>) }",
    "enum Never {}",
    "enum Listed { A = 3, B }",
};

// Lower-case pairs with one space between them, the form the tables are written in. The bytes are
// taken as unsigned char so that `byte >> 4` stays within 0 to 15 for bytes from 0x80 up.
std::string hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

// The inverse of hex. It steps three characters at a time, two digits and the space: \"2c 01\" is
// read at 0 and at 3. Empty text gives no bytes, which the case of Never relies on.
std::string unhex(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 3) {
    out += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// The bytes travel in a std::string because encode returns one; decode takes unsigned bytes and a
// length, so zero bytes inside the string are kept.
Decoded decode_hex(const Model& model, Setting setting, const std::string& bytes) {
  return decode(model, setting, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The value's bytes under `setting`; decoding them prints the value back.
std::string round_trip(const Model& model, Setting setting, const std::string& text) {
  // A step that fails returns its message in place of the hex, so the caller's comparison fails
  // and shows which step refused and why.
  auto tree = parse_value(model, text);
  if (!tree) return "parse error: " + tree.error().message;
  auto bytes = encode(model, setting, *tree);
  if (!bytes) return "encode error: " + bytes.error().message;
  Decoded decoded = decode_hex(model, setting, *bytes);
  if (decoded.failure) return "decode error: " + decoded.failure->message;
  // decode takes one value from the start of its input and reports how much that was, so bytes
  // left over would go unnoticed without this check.
  EXPECT_EQ(decoded.read, bytes->size());
  std::string printed = print_value(model, decoded.tree, PrintOptions{});
  // The case's text has to be in the printer's own layout, since it is compared as it stands; the
  // printer ends a value with a newline that the case leaves out.
  EXPECT_EQ(printed, text + "\n");
  // Encoding records the byte ranges decoding finds.
  PrintOptions offsets;
  offsets.offsets = true;
  EXPECT_EQ(print_value(model, *tree, offsets), print_value(model, decoded.tree, offsets)) << text;
  // The printed text has to parse again and encode to the same bytes, so printing loses nothing
  // the bytes hold, such as the payload of a NaN.
  auto again = parse_value(model, printed);
  EXPECT_TRUE(again);
  if (again) {
    EXPECT_EQ(encode(model, setting, *again).value(), *bytes) << text;
  }
  return hex(*bytes);
}

// Runs a table of types through round_trip twice, once for each setting, from plain integers to
// types with a length, a tag or a variant index in front.
TEST(Codec, ValuesOfEveryKindRoundTripUnderBothSettings) {
  struct Case {
    const char* type;
    const char* value;
    // Fixed-width and little-endian: 300 as a u32 is 0x12c, so `2c 01 00 00`. Lengths take eight
    // bytes here and variant indexes four, while an Option's tag takes one.
    const char* standard;
    // Integers wider than a byte come in groups of seven bits, lowest first, with the top bit set
    // while more follow: 300 is 2 * 128 + 44, so 0x2c with the top bit gives `ac`, then `02`.
    // Signed ones are folded first so that small negatives stay short: -2 becomes 3.
    const char* compact;
  };
  // The Framed cases show what the length in front counts. In `Framed((1, \"ab\"))` it is 1 + 8 +
  // 2 = 11 bytes under Standard, `0b`, and 1 + 1 + 2 = 4 under Compact. With two unread bytes
  // after the Item, those count as well: 2 + 4 + 2 = 8 and 1 + 4 + 2 = 7.
  for (const Case& c : {
           Case{"u8", "255", "ff", "ff"},
           Case{"u32", "300", "2c 01 00 00", "ac 02"},
           Case{"i16", "-2", "fe ff", "03"},
           Case{"i128", "-170141183460469231731687303715884105728",
                "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80",
                "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff 03"},
           Case{"u128", "340282366920938463463374607431768211455",
                "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff",
                "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff 03"},
           Case{"usize", "5", "05 00 00 00 00 00 00 00", "05"},
           Case{"f32", "0.1", "cd cc cc 3d", "cd cc cc 3d"},
           Case{"f64", "-0.0", "00 00 00 00 00 00 00 80", "00 00 00 00 00 00 00 80"},
           Case{"f32", "f32::from_bits(0x7fc00001)", "01 00 c0 7f", "01 00 c0 7f"},
           Case{"f64", "f64::NEG_INFINITY", "00 00 00 00 00 00 f0 ff", "00 00 00 00 00 00 f0 ff"},
           Case{"bool", "true", "01", "01"},
           Case{"char", "'😀'", "00 f6 01 00", "00 f6 01 00"},
           Case{"char", "'\\u{7}'", "07 00 00 00", "07 00 00 00"},
           Case{"char", "'\\''", "27 00 00 00", "27 00 00 00"},
           Case{"String", "\"a\\n\\\"é\"", "05 00 00 00 00 00 00 00 61 0a 22 c3 a9",
                "05 61 0a 22 c3 a9"},
           Case{"PathBuf", "b\"\\xff/\"", "02 00 00 00 00 00 00 00 ff 2f", "02 ff 2f"},
           Case{"()", "()", "", ""},
           Case{"(u8,)", "(7,)", "07", "07"},
           Case{"(u16, bool)", "(1, false)", "01 00 00", "01 00"},
           Case{"[u16; 2]", "[1, 2]", "01 00 02 00", "01 02"},
           Case{"Vec<i8>", "[-1, 1]", "02 00 00 00 00 00 00 00 ff 01", "02 ff 01"},
           Case{"BTreeMap<u8, bool>", "{1: true, 2: false}", "02 00 00 00 00 00 00 00 01 01 02 00",
                "02 01 01 02 00"},
           Case{"Option<u32>", "Some(1)", "01 01 00 00 00", "01 01"},
           Case{"Option<u32>", "None", "00", "00"},
           Case{"Result<u8, String>", "Err(\"x\")", "01 00 00 00 01 00 00 00 00 00 00 00 78",
                "01 01 78"},
           Case{"Bound<u8>", "Bound::Unbounded", "02 00 00 00", "02"},
           Case{"Range<u16>", "1..3", "01 00 03 00", "01 03"},
           Case{"RangeToInclusive<u8>", "..=9", "09", "09"},
           Case{"RangeFull", "..", "", ""},
           Case{"Wrapping<u16>", "Wrapping(5)", "05 00", "05"},
           Case{"Box<Rc<u8>>", "4", "04", "04"},
           Case{"NonZeroU16", "1", "01 00", "01"},
           Case{"Duration", "Duration::new(1, 5)", "01 00 00 00 00 00 00 00 05 00 00 00", "01 05"},
           Case{"SystemTime", "UNIX_EPOCH + Duration::new(2, 0)",
                "02 00 00 00 00 00 00 00 00 00 00 00", "02 00"},
           Case{"IpAddr", "IpAddr::V4(Ipv4Addr::from([127, 0, 0, 1]))", "00 00 00 00 7f 00 00 01",
                "00 7f 00 00 01"},
           Case{"SocketAddrV4", "SocketAddrV4::new(Ipv4Addr::from([10, 0, 0, 2]), 443)",
                "0a 00 00 02 bb 01", "0a 00 00 02 bb 03"},
           Case{"CString", "\"ok\"", "02 00 00 00 00 00 00 00 6f 6b", "02 6f 6b"},
           Case{"Kind", "Kind::Gift { to: \"Bo\" }", "01 00 00 00 02 00 00 00 00 00 00 00 42 6f",
                "01 02 42 6f"},
           Case{"Kind", "Kind::Plain", "00 00 00 00", "00"},
           Case{"List", "List::Cons(1, List::Cons(2, List::Nil))",
                "01 00 00 00 01 01 00 00 00 02 00 00 00 00", "01 01 01 02 00"},
           Case{"Listed", "Listed::B", "01 00 00 00", "01"},
           Case{"Framed<(u8, String)>", "Framed((1, \"ab\"))",
                "0b 00 00 00 00 00 00 00 01 02 00 00 00 00 00 00 00 61 62", "04 01 02 61 62"},
           Case{"Vec<Framed<Item>>", "[Framed(Item { sku: 1, price: 0.0 }, b\"\\x05\\x00\")]",
                "01 00 00 00 00 00 00 00 08 00 00 00 00 00 00 00 01 00 00 00 00 00 05 00",
                "01 07 01 00 00 00 00 05 00"},
       }) {
    // The root type is part of the model, so each case needs a model of its own even though the
    // declarations are the same.
    auto model = model_of(kShop, c.type);
    ASSERT_TRUE(model) << c.type << ": " << model.error().message;
    EXPECT_EQ(round_trip(*model, Setting::Standard, c.value), c.standard)
        << c.type << " " << c.value;
    EXPECT_EQ(round_trip(*model, Setting::Compact, c.value), c.compact) << c.type << " " << c.value;
  }
}

// Prints one Order both ways: over several lines without offsets, and with the byte range of each
// value behind it. The ranges are half open and the lengths, tags and variant indexes have ranges
// of their own.
TEST(Codec, LongValuesBreakOverLinesAndOffsetsAnnotateEveryValue) {
  auto model = model_of(kShop, "Order");
  ASSERT_TRUE(model);
  const std::string text =
      "Order {\n"
      "    id: 42,\n"
      "    customer: \"Ada\",\n"
      "    items: [Item { sku: 7, price: 1.5 }],\n"
      "    kind: Kind::Rush(3),\n"
      "    note: None,\n"
      "}";
  EXPECT_EQ(round_trip(*model, Setting::Standard, text),
            "2a 00 00 00 03 00 00 00 00 00 00 00 41 64 61 01 00 00 00 00 00 00 00 07 00 00 00 c0 "
            "3f 02 00 00 00 03 00");
  // round_trip keeps its tree to itself, so the text is parsed again here. The encode that follows
  // is what puts the ranges into this tree, and it must come before the printing.
  auto tree = parse_value(*model, text);
  ASSERT_TRUE(tree);
  ASSERT_TRUE(encode(*model, Setting::Compact, *tree));
  PrintOptions offsets;
  offsets.offsets = true;
  // The Compact bytes add up to 14: one for the id, 1 + 3 for \"Ada\", one for the length of
  // items, 1 + 4 for the Item, 1 + 1 for Kind::Rush(3) and one for the tag of None.
  EXPECT_EQ(print_value(*model, *tree, offsets),
            "Order { // 0..14\n"
            "    id: 42, // 0..1\n"
            "    customer: \"Ada\", // 1..5, length 1..2\n"
            "    items: [ // 5..11, length 5..6\n"
            "        Item { // 6..11\n"
            "            sku: 7, // 6..7\n"
            "            price: 1.5, // 7..11\n"
            "        },\n"
            "    ],\n"
            "    kind: Kind::Rush( // 11..13, variant index 11..12\n"
            "        3, // 12..13\n"
            "    ),\n"
            "    note: None, // 13..14, tag 13..14\n"
            "}\n");
}

// Each case breaks at one known place and pins the offset, the message and the path together.
TEST(Codec, BytesThatDoNotDecodeStopWithTheRuntimesErrorAndThePath) {
  struct Case {
    const char* type;
    const char* bytes;
    Setting setting;
    // Where the failing read began, not where the input ran out. In the first case the u32 and the
    // length take 4 + 8 bytes, so the string's own bytes begin at 12. For a wrong tag or index it
    // is the position of that tag or index.
    std::size_t offset;
    const char* message;
    // Starts with the root type's name in lower case when the input defines it, as in
    // `order.items[0].sku`, and with `value` for the other types.
    const char* path;
  };
  // Some cases differ in a small point. `[u8; 4]` is read in one go and fails at its start, while
  // `[u16; 2]` fails at element 1. `Framed<u32>` with length 2 fails although four bytes follow,
  // as the frame bounds the read. `80 00` spells zero in two bytes, and `ff ff 07` comes to
  // 131071, past the 65535 of a u16.
  for (const Case& c : {
           Case{"(u32, String)", "01 00 00 00 05 00 00 00 00 00 00 00 61", Setting::Standard, 12,
                "length 5 exceeds the 1 bytes left in the input", "value.1"},
           Case{"(u32, String)", "01 00 00 00 01 00 00 00 00 00 00 00 ff", Setting::Standard, 12,
                "string is not UTF-8: invalid utf-8 sequence of 1 bytes from index 0", "value.1"},
           Case{"String", "04 61 e2 82 41", Setting::Compact, 1,
                "string is not UTF-8: invalid utf-8 sequence of 2 bytes from index 1", "value"},
           Case{"String", "03 61 e2 82", Setting::Compact, 1,
                "string is not UTF-8: incomplete utf-8 byte sequence from index 1", "value"},
           Case{"Order", "2a 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 07",
                Setting::Standard, 20, "input ended; 1 more bytes were needed",
                "order.items[0].sku"},
           Case{"Kind", "07 00 00 00", Setting::Standard, 0,
                "unexpected variant index 7 for Kind; allowed: 0..=2", "kind"},
           Case{"Listed", "02", Setting::Compact, 0,
                "unexpected variant index 2 for Listed; allowed: one of [0, 1]", "listed"},
           Case{"Never", "", Setting::Standard, 0, "Never has no variants and cannot be decoded",
                "never"},
           Case{"Option<bool>", "01 02", Setting::Standard, 1, "invalid bool byte 2", "value"},
           Case{"Option<u8>", "02", Setting::Standard, 0, "invalid Option tag 2", "value"},
           Case{"char", "00 d8 00 00", Setting::Standard, 0, "invalid char 0xd800", "value"},
           Case{"NonZeroU8", "00", Setting::Standard, 0, "value out of range for NonZeroU8",
                "value"},
           Case{"Duration", "00 00 00 00 00 00 00 00 00 ca 9a 3b", Setting::Standard, 8,
                "value out of range for Duration", "value.nanos"},
           Case{"BTreeSet<u8>", "02 00 00 00 00 00 00 00 05 05", Setting::Standard, 9,
                "a key appears twice in a BTreeSet", "value[1]"},
           Case{"CString", "02 00 00 00 00 00 00 00 61 00", Setting::Standard, 9,
                "a CString holds a nul byte at 1", "value"},
           Case{"(u8, [u8; 4])", "01 02 03", Setting::Standard, 1,
                "input ended; 2 more bytes were needed", "value.1"},
           Case{"[u16; 2]", "01 00 02", Setting::Standard, 2,
                "input ended; 1 more bytes were needed", "value[1]"},
           Case{"Framed<u32>", "02 00 00 00 00 00 00 00 01 02 03 04", Setting::Standard, 8,
                "input ended; 2 more bytes were needed", "value"},
           Case{"Framed<String>", "03 05 61 62 63", Setting::Compact, 2,
                "length 5 exceeds the 2 bytes left in the input", "value"},
           Case{"u32", "80 00", Setting::Compact, 0,
                "not the shortest variable-length encoding of a u32", "value"},
           Case{"u16", "ff ff 07", Setting::Compact, 0,
                "not the shortest variable-length encoding of a u16", "value"},
           Case{"u64", "80 80", Setting::Compact, 0, "input ended; 1 more bytes were needed",
                "value"},
       }) {
    auto model = model_of(kShop, c.type);
    ASSERT_TRUE(model) << c.type << ": " << model.error().message;
    Decoded decoded = decode_hex(*model, c.setting, unhex(c.bytes));
    // The checks below dereference the failure, so a case that decodes after all has to stop the
    // test here.
    ASSERT_TRUE(decoded.failure) << c.type << " " << c.bytes;
    EXPECT_EQ(decoded.failure->offset, c.offset) << c.type << " " << c.bytes;
    EXPECT_EQ(decoded.failure->message, c.message) << c.type << " " << c.bytes;
    EXPECT_EQ(decoded.failure->path, c.path) << c.type << " " << c.bytes;
    // What was read prints, up to where it stopped.
    const std::string printed = print_value(*model, decoded.tree, PrintOptions{});
    EXPECT_NE(printed.find("..."), std::string::npos) << c.type << " " << c.bytes << "\n"
                                                      << printed;
  }
}

// The input ends inside the first Item: its price has one byte of the four it needs. The field
// being read prints as `...`, while kind, note and the second of the two items announced are left
// out, as they were not begun.
TEST(Codec, WhatWasReadBeforeAFailureIsPrinted) {
  auto model = model_of(kShop, "Order");
  ASSERT_TRUE(model);
  Decoded decoded = decode_hex(*model, Setting::Compact, unhex("2a 03 41 64 61 02 07 00"));
  ASSERT_TRUE(decoded.failure);
  EXPECT_EQ(print_value(*model, decoded.tree, PrintOptions{}),
            "Order {\n"
            "    id: 42,\n"
            "    customer: \"Ada\",\n"
            "    items: [\n"
            "        Item {\n"
            "            sku: 7,\n"
            "            price: ...,\n"
            "        },\n"
            "    ],\n"
            "}\n");
}

// Pins the nesting limit from both sides: 128 boxes encode and decode, 129 are refused in either
// direction.
TEST(Codec, ContainersNestAsDeepAsTheRuntimeAllowsBothWays) {
  auto model = model_of(kShop, "List");
  ASSERT_TRUE(model);
  // Writes `depth` Cons values around a Nil. Each Cons holds one Box, so depth is also the number
  // of containers nested in each other.
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "List::Cons(1, ";
    text += "List::Nil";
    for (int i = 0; i < depth; ++i) text += ")";
    return text;
  };
  auto deepest = parse_value(*model, nested(128));
  ASSERT_TRUE(deepest);
  auto bytes = encode(*model, Setting::Compact, *deepest);
  ASSERT_TRUE(bytes);
  EXPECT_FALSE(decode_hex(*model, Setting::Compact, *bytes).failure);

  // Parsing the text accepts the extra level; the limit is applied by encode, so that it does not
  // write bytes decode would turn down.
  auto deeper = parse_value(*model, nested(129));
  ASSERT_TRUE(deeper);
  auto refused = encode(*model, Setting::Compact, *deeper);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "containers are nested deeper than the limit of 128, which decoding would refuse");
  std::string deep_bytes;
  // The bytes are made by hand because encode refuses this value. A Cons takes two bytes, its
  // index 1 and the u8 1, so the content of the 129th box begins at 2 * 129 = 258.
  for (int i = 0; i < 129; ++i) deep_bytes += "\x01\x01";
  // Nil's index. It is added as a char, since a string literal holding just a zero byte would
  // append nothing.
  deep_bytes += '\0';
  Decoded decoded = decode_hex(*model, Setting::Compact, deep_bytes);
  ASSERT_TRUE(decoded.failure);
  EXPECT_EQ(decoded.failure->message, "containers are nested deeper than the limit of 128");
  EXPECT_EQ(decoded.failure->offset, 258u);  // the 129th box
}

// Values that parse_value or encode has to turn down, with the exact message. A `1:16:` in front
// is the line and column within the value's text.
TEST(Codec, ValuesThatDoNotFitTheirTypeAreRefused) {
  struct Case {
    const char* type;
    const char* value;
    // Null where the value must be accepted: -128 is the lowest i8 and sits next to 128, which
    // does not fit.
    const char* message;
  };
  for (const Case& c : {
           Case{"u8", "300u8", "1:1: `300u8` does not fit u8"},
           Case{"u8", "-1", "1:2: `-1` does not fit u8"},
           Case{"i8", "-128", nullptr},
           Case{"i8", "128", "1:1: `128` does not fit i8"},
           Case{"u16", "5u32", "1:1: `5u32` is a u32, not a u16"},
           Case{"NonZeroU8", "0", "1:1: `0` does not fit NonZeroU8"},
           Case{"Item", "Item { sku: 1 }", "1:6: missing field `price` of `Item`"},
           Case{"Item", "Item { sku: 1, sku: 2, price: 1.0 }",
                "1:16: the field `sku` is given twice"},
           Case{"Item", "Item { sku: 1, price: 1.0, size: 2 }",
                "1:28: expected a field of `Item`, found `size`"},
           Case{"Kind", "Kind::Large",
                "1:1: expected a variant of Kind (Plain, Gift, Rush), found `Kind`"},
           Case{"[u8; 2]", "[1]", "1:1: the array holds 2 elements, not 1"},
           Case{"String", "5", "1:1: expected a string literal, found `5`"},
           Case{"BTreeSet<u8>", "[1, 1]", "a key appears twice in a BTreeSet"},
           Case{"CString", "\"a\\0\"", "1:1: a CString holds no nul byte"},
           Case{"(u8, u8)", "(1, 2, 3)", "1:8: expected the end of the tuple, found `3`"},
           Case{"u8", "1 2", "1:3: expected the end of the value, found `2`"},
           Case{"u8", "", "expected an integer of type u8, found the end of the value"},
           Case{"u8", "\"", "the value does not lex as Rust tokens"},
       }) {
    auto model = model_of(kShop, c.type);
    ASSERT_TRUE(model) << c.type;
    auto tree = parse_value(*model, c.value);
    // Takes the message of whichever step refuses first, parsing or encoding. It stays empty when
    // both accept, which is what a null message in the table is compared with.
    std::string message;
    if (!tree) {
      message = tree.error().message;
    } else if (auto bytes = encode(*model, Setting::Standard, *tree); !bytes) {
      message = bytes.error().message;
    }
    EXPECT_EQ(message, c.message ? c.message : "") << c.type << " " << c.value;
  }
}

}  // namespace
}  // namespace format_model
