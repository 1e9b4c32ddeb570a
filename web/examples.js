// The playground's examples, the first of them what a first visit shows:
// their own file, so that the build, which prerenders the first one's output
// (scripts/build-web.sh), reads the same text the page holds.
//
// A classic script, as the page's others are.

var kestrumExamples = [
  {
    name: 'A struct',
    derive: 'Encode',
    source: `/// A point on the grid.
pub struct Point {
    pub x: i32,
    pub y: i32,
}
`,
  },
  {
    name: 'A generic enum with explicit discriminants',
    derive: 'Decode',
    source: `/// The discriminants are the device's codes; the encoding
/// writes each variant's position (0, 1, 2) instead.
#[repr(u8)]
pub enum Command<T> {
    Stop = 0x10,
    Move { to: T, speed: u16 } = 0x20,
    Say(String) = 0x30,
}
`,
  },
  {
    name: 'A borrowing type (BorrowDecode)',
    derive: 'BorrowDecode',
    source: `/// Read straight out of the input buffer, without copying.
pub struct Frame<'de> {
    pub topic: &'de str,
    pub payload: &'de [u8],
    pub sequence: u64,
}
`,
  },
  {
    name: 'Attribute: crate',
    derive: 'Encode',
    source: `/// The runtime re-exported by another crate.
#[kestrum(crate = "::my_app::kestrum")]
pub struct Config {
    pub name: String,
    pub retries: u8,
}
`,
  },
  {
    name: 'Attribute: bounds',
    derive: 'Decode',
    source: `/// One where-clause in place of the generated \`T: Decode<C>\` bounds.
#[kestrum(bounds = "T: Default")]
pub struct Slot<T> {
    pub value: Option<T>,
}
`,
  },
  {
    name: 'Attributes: encode_bounds, decode_bounds, borrow_decode_bounds',
    derive: 'Decode',
    source: `/// A where-clause of its own for each impl.
#[kestrum(encode_bounds = "T: Clone", decode_bounds = "T: Default", borrow_decode_bounds = "T: Copy")]
pub struct Cell<T> {
    pub value: T,
}
`,
  },
  {
    name: 'Attribute: decode_context',
    derive: 'Decode',
    source: `/// Decoded with a fixed context type instead of a generic one.
#[kestrum(decode_context = "Registry")]
pub struct Handle {
    pub id: u32,
}
`,
  },
  {
    name: 'Attribute: with_serde',
    derive: 'Encode',
    source: `/// A field encoded through its serde implementations.
pub struct Event {
    pub id: u64,
    #[kestrum(with_serde)]
    pub meta: serde_json::Value,
}
`,
  },
  {
    name: 'An error: an unknown field attribute',
    derive: 'Encode',
    source: `pub enum Shape {
    Empty,
    Circle { #[kestrum(skip)] r: f32 },
}
`,
  },
];
