// Runs the kestrum-inspect binary as a person or a script would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tools/tool_test_support.h"

namespace {

using kestrum_expand::testing::Outcome;
using kestrum_expand::testing::run_command;
using kestrum_expand::testing::scratch;
using kestrum_expand::testing::write_scratch;

// `kestrum-inspect ARGS`, standard input from `input`.
Outcome inspect(const std::string& args, const std::string& input = "") {
  // The input goes through a scratch file rather than a pipe, so with the default empty input a
  // command that reads standard input meets its end at once. `args` is pasted into the shell line
  // as it stands, so callers put their own single quotes around paths and values.
  const std::string in = write_scratch("in", input);
  return run_command("'" + std::string(KESTRUM_INSPECT_PATH) + "' " + args + " < '" + in + "'");
}

// A source file as users write it: use lines, docs, attributes, an impl
// block, a function, a macro and a module around the types.
constexpr char kSource[] = R"(//! The shop's data.
use kestrum::{Decode, Encode};
use std::collections::BTreeMap;

/// One order.
#[derive(Debug, Clone, Encode, Decode)]
pub struct Order {
    /// Its number.
    pub id: u32,
    pub customer: String,
    pub items: Vec<model::Item>,
}

impl Order {
    pub fn total(&self) -> u32 { self.items.len() as u32 }
}

macro_rules! noop { () => {}; }

fn helper() -> BTreeMap<u8, u8> { BTreeMap::new() }

pub mod model {
    #[derive(kestrum::Encode, kestrum::Decode)]
    pub struct Item { pub sku: u16, pub label: Option<String> }
}

#[derive(Encode, Decode)]
pub enum Command { Stop, Move { to: u32, speed: u16 } }
)";

const char kOrder[] = "Order { id: 42, customer: \"Ada\", items: [Item { sku: 7, label: None }] }";
// By field, in the standard setting: id 42 in 4 bytes, low byte first; the length 3 in 8 bytes and
// `Ada`; the item count 1 in 8 bytes; sku 7 in 2 bytes; 00 for `None`. That makes 4 + 8 + 3 + 8 +
// 2 + 1 = 26 bytes.
const char kOrderHex[] =
    "2a 00 00 00 03 00 00 00 00 00 00 00 41 64 61 01 00 00 00 00 00 00 00 07 00 00";

TEST(KestrumInspect, EncodeThenDecodeGivesTheValueAndTheBytesBack) {
  const std::string file = write_scratch("shop.rs", kSource);
  Outcome encoded = inspect("encode --type Order --hex '" + file + "' '" + kOrder + "'");
  EXPECT_EQ(encoded.status, 0) << encoded.err;
  EXPECT_EQ(encoded.out, std::string(kOrderHex) + "\n");

  Outcome decoded = inspect("decode --type Order '" + file + "' --hex '" + kOrderHex + "'");
  EXPECT_EQ(decoded.status, 0) << decoded.err;
  // Bytes left over are reported on stderr with status 0, so the empty stderr is what shows that
  // the value used all 26 bytes.
  EXPECT_EQ(decoded.err, "");
  EXPECT_EQ(decoded.out,
            "Order { id: 42, customer: \"Ada\", items: [Item { sku: 7, label: None }] }\n");

  // Raw bytes through standard input and back, under the compact setting.
  Outcome raw = inspect("encode --type Command --setting compact '" + file +
                        "' 'Command::Move { to: 5u32, speed: 300 }'");
  EXPECT_EQ(raw.status, 0) << raw.err;
  // Variant index 1 and `to` 5 take one byte each. 300 does not fit in 7 bits: its low seven,
  // 0x2c, are written first with the high bit set (0xac), then 300 >> 7 = 2.
  EXPECT_EQ(raw.out, std::string("\x01\x05\xac\x02", 4));
  // The first operand is the source file, so the `-` after it is DATA and stands for standard
  // input.
  Outcome back = inspect("decode --type Command --setting compact '" + file + "' -", raw.out);
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, "Command::Move { to: 5, speed: 300 }\n");
}

TEST(KestrumInspect, OffsetsLeftoversAndBrokenBytesAreShown) {
  const std::string file = write_scratch("shop.rs", kSource);
  Outcome offsets = inspect("decode --type Command --offsets '" + file +
                            "' --hex '01 00 00 00 05 00 00 00 2c 01'");
  EXPECT_EQ(offsets.status, 0) << offsets.err;
  // Ranges leave out their end: the index fills bytes 0 to 3, `to` 4 to 7, and `speed` 8 and 9,
  // where 2c 01 is 0x012c = 300. The outer range covers the index as well as the fields.
  EXPECT_EQ(offsets.out,
            "Command::Move { // 0..10, variant index 0..4\n"
            "    to: 5, // 4..8\n"
            "    speed: 300, // 8..10\n"
            "}\n");

  // A primitive can be the root type too, but the command line still has to name a source file.
  Outcome left = inspect("decode --type u16 '" + file + "' --hex '01 00 ff ff ff'");
  EXPECT_EQ(left.status, 0) << left.err;
  EXPECT_EQ(left.out, "1\n");
  EXPECT_EQ(left.err, "3 bytes left over after the value, from byte 2\n");

  // Each byte takes three characters, two digits and a space, so this keeps 24 bytes. The sku
  // starts at 4 + 8 + 3 + 8 = 23 and has one of its two bytes left; the error names byte 23, where
  // the sku starts, not 24, where the input ends.
  const std::string cut = std::string(kOrderHex).substr(0, 3 * 24);  // inside the sku
  Outcome broken = inspect("decode --type Order '" + file + "' --hex '" + cut + "'");
  EXPECT_EQ(broken.status, 1);
  // What was read is printed before the error: `...` marks the value that failed, and `label`,
  // which was not reached, is absent.
  EXPECT_EQ(broken.out,
            "Order {\n    id: 42,\n    customer: \"Ada\",\n    items: [\n        Item {\n"
            "            sku: ...,\n        },\n    ],\n}\n");
  EXPECT_EQ(
      broken.err,
      "error at byte 23: input ended; 1 more bytes were needed (reading order.items[0].sku)\n");
}

TEST(KestrumInspect, LayoutListsTheTypesParts) {
  const std::string file = write_scratch("shop.rs", kSource);
  Outcome layout = inspect("layout --type Command --setting compact '" + file + "'");
  EXPECT_EQ(layout.status, 0) << layout.err;
  EXPECT_EQ(layout.out,
            "Command (enum, variable)\n"
            "    variant index  u32  variable\n"
            "    Stop           index 0\n"
            "    Move           index 1\n"
            "    Move.to        u32  variable\n"
            "    Move.speed     u16  variable\n");
}

// Values as deep as the inspector follows them, on a main thread of 256 KiB:
// the work runs on a stack of its own.
TEST(KestrumInspect, DeepValuesNeedNoLargeMainStack) {
  std::string source;
  std::string value;
  std::string closing;
  const int depth = 1020;
  for (int i = 0; i < depth; ++i) {
    // Each struct holds the next, and `closing` gathers one brace per level. With a depth of 2 the
    // value would be `S0 { x: S1 { x: S2(7) } }`.
    source += "struct S" + std::to_string(i) + " { x: S" + std::to_string(i + 1) + " }\n";
    value += "S" + std::to_string(i) + " { x: ";
    closing += " }";
  }
  source += "struct S" + std::to_string(depth) + "(u8);\n";
  value += "S" + std::to_string(depth) + "(7)" + closing;
  const std::string file = write_scratch("chain.rs", source);
  const std::string value_file = write_scratch("chain.txt", value);
  Outcome encoded = inspect("encode --type S0 --hex '" + file + "'", value);
  EXPECT_EQ(encoded.status, 0) << encoded.err;
  // Structs add no bytes of their own, so 1020 levels around a `u8` still encode to one byte.
  EXPECT_EQ(encoded.out, "07\n");
  // The limit is in KiB and holds for the shell that std::system starts and its children, not for
  // the test process. inspect() puts the binary first on its line, which leaves no place for the
  // `ulimit`.
  const std::string small_stack = "ulimit -s 256; '" + std::string(KESTRUM_INSPECT_PATH) + "' ";
  EXPECT_EQ(
      std::system((small_stack + "decode --type S0 '" + file + "' --hex 07 > /dev/null").c_str()),
      0);
  EXPECT_EQ(std::system(
                (small_stack + "encode --type S0 '" + file + "' < '" + value_file + "' > /dev/null")
                    .c_str()),
            0);
}

TEST(KestrumInspect, BadInputIsAClearErrorWithStatus2) {
  const std::string file = write_scratch("shop.rs", kSource);
  const std::string broken_file = write_scratch("broken.rs", "struct A {\n  x: u8,\n");
  struct Case {
    std::string args;
    int status;
    std::string err;
  };
  // The type is loaded before the data, so the `Invoice` and broken-file cases stop there whatever
  // --hex holds, while the `zz` and missing-DATA cases need a good source file to get as far as
  // their own error.
  for (const Case& c : {
           Case{"encode --type u8 '" + file + "' 300u8", 2,
                "kestrum-inspect: the value does not fit `u8`: 1:1: `300u8` does not fit u8\n"},
           Case{"encode --type Order '" + file + "' 'Order { id: 1 }'", 2,
                "kestrum-inspect: the value does not fit `Order`: 1:7: missing field `customer` "
                "of `Order`\n"},
           Case{"decode --type Invoice '" + file + "' --hex ''", 2,
                "kestrum-inspect: `Invoice` is not defined in the input and is not one of the "
                "runtime's types\n"},
           Case{"decode --type A '" + broken_file + "' --hex ''", 2,
                broken_file + ":1:10: error: unclosed delimiter: this `{` is never closed\n"},
           Case{"decode --type u8 '" + file + "' --hex 'zz'", 2,
                "kestrum-inspect: --hex takes pairs of hex digits\n"},
           Case{"decode --type u8 '" + scratch("missing.rs") + "'", 2,
                "kestrum-inspect: cannot read " + scratch("missing.rs") +
                    ": No such file or directory\n"},
       }) {
    Outcome run = inspect(c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_EQ(run.err, c.err) << c.args;
  }
  Outcome help = inspect("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: kestrum-inspect decode"), std::string::npos);
  // `--offsets` is valid for decode; the usage error comes from the absent --type and file.
  Outcome usage = inspect("decode --offsets");
  EXPECT_EQ(usage.status, 64);
  EXPECT_NE(usage.err.find("usage:"), std::string::npos);
}

}  // namespace
