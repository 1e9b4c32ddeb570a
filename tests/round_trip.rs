//! Derived impls through the real compiler: exact bytes, and the way back
//! through both `Decode` and `BorrowDecode`.

use std::fmt::Debug;
use std::marker::PhantomData;

use kestrum::error::{AllowedEnumVariants, DecodeError};
use kestrum::{BorrowDecode, Decode, Encode};

/// Encodes `value`, checks the bytes, and decodes them back both ways.
fn round_trip<T>(value: &T, bytes: &[u8])
where
    T: Encode + Decode + for<'de> BorrowDecode<'de> + PartialEq + Debug,
{
    let encoded = kestrum::encode_to_vec(value).unwrap();
    assert_eq!(encoded, bytes, "encoding of {:?}", value);
    let (decoded, read): (T, usize) = kestrum::decode_from_slice(&encoded, ()).unwrap();
    assert_eq!((&decoded, read), (value, bytes.len()));
    let (borrowed, read): (T, usize) = kestrum::borrow_decode_from_slice(&encoded, ()).unwrap();
    assert_eq!((&borrowed, read), (value, bytes.len()));
}

fn decode_error<T>(bytes: &[u8]) -> DecodeError
where
    T: Decode + for<'de> BorrowDecode<'de> + Debug,
{
    let owned = kestrum::decode_from_slice::<T, _>(bytes, ())
        .unwrap_err()
        .kind()
        .clone();
    let borrowed = kestrum::borrow_decode_from_slice::<T, _>(bytes, ())
        .unwrap_err()
        .kind()
        .clone();
    assert_eq!(owned, borrowed);
    owned
}

#[derive(Encode, Decode, PartialEq, Debug)]
struct Named {
    small: u8,
    wide: u16,
    text: String,
}

#[derive(Encode, Decode, PartialEq, Debug)]
struct Tuple(u32, bool);

#[derive(Encode, Decode, PartialEq, Debug)]
struct Unit;

#[derive(Encode, Decode, PartialEq, Debug)]
struct Empty {}

#[derive(Encode, Decode, PartialEq, Debug)]
struct Nested {
    inner: Named,
    items: Vec<Tuple>,
    unit: Unit,
}

#[test]
fn structs_are_their_fields_in_declaration_order() {
    let named = Named {
        small: 1,
        wide: 0x0302,
        text: "ab".to_string(),
    };
    let named_bytes = [1, 2, 3, 2, 0, 0, 0, 0, 0, 0, 0, b'a', b'b'];
    round_trip(&named, &named_bytes);
    round_trip(&Tuple(0x0403_0201, true), &[1, 2, 3, 4, 1]);
    round_trip(&Unit, &[]);
    round_trip(&Empty {}, &[]);

    let mut nested_bytes = named_bytes.to_vec();
    nested_bytes.extend_from_slice(&[1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0]);
    round_trip(
        &Nested {
            inner: named,
            items: vec![Tuple(9, false)],
            unit: Unit,
        },
        &nested_bytes,
    );
}

#[derive(Encode, Decode, PartialEq, Debug)]
enum Shape {
    Empty,
    Circle(u16, u8),
    Rect { w: u8, h: u8 },
}

#[derive(Encode, Decode, PartialEq, Debug)]
enum Signed {
    Minus = -5,
    Zero = 0,
    Plus = 7,
}

#[derive(Encode, Decode, PartialEq, Debug)]
#[repr(u8)]
enum Sparse {
    First = 200,
    Second,
    Third = 3,
}

#[test]
fn enums_are_the_variant_position_then_its_fields() {
    round_trip(&Shape::Empty, &[0, 0, 0, 0]);
    round_trip(&Shape::Circle(0x0201, 3), &[1, 0, 0, 0, 1, 2, 3]);
    round_trip(&Shape::Rect { w: 4, h: 5 }, &[2, 0, 0, 0, 4, 5]);
}

/// A wire header whose layout is chosen on purpose: its wide fields sit
/// unaligned, so the encoding copies each field out before it is encoded.
#[derive(Encode, Decode, Debug, Clone, Copy, PartialEq)]
#[repr(C, packed)]
struct Header {
    tag: u8,
    len: u32,
    crc: u16,
}

/// The serde bridge reads a copy of a packed field too.
#[derive(Encode, Decode, Debug, Clone, Copy, PartialEq)]
#[repr(packed(2), C)]
struct PackedPair(u8, #[kestrum(with_serde)] u64);

#[test]
fn packed_structs_are_their_fields_in_declaration_order() {
    let header = Header {
        tag: 1,
        len: 0x0102_0304,
        crc: 7,
    };
    round_trip(&header, &[0x01, 0x04, 0x03, 0x02, 0x01, 0x07, 0x00]);
    round_trip(&PackedPair(9, 0x0102), &[9, 2, 1, 0, 0, 0, 0, 0, 0]);
}

const LIMIT: u8 = 3;

/// Field names that are also a tuple variant (`Ok`), a unit variant
/// (`None`), a unit struct and a constant in scope: bound by shorthand in the
/// encoding match, they would be patterns.
#[derive(Encode, Decode, PartialEq, Debug)]
#[allow(non_snake_case)]
enum Reply {
    Full {
        Ok: u8,
        None: u16,
        Unit: u8,
        LIMIT: u8,
        plain: u8,
    },
}

#[test]
fn field_names_that_could_be_patterns() {
    round_trip(
        &Reply::Full {
            Ok: 1,
            None: 0x0302,
            Unit: 4,
            LIMIT: 5,
            plain: LIMIT,
        },
        &[0, 0, 0, 0, 1, 2, 3, 4, 5, 3],
    );
}

#[test]
fn explicit_discriminants_do_not_change_the_index() {
    round_trip(&Signed::Minus, &[0, 0, 0, 0]);
    round_trip(&Signed::Zero, &[1, 0, 0, 0]);
    round_trip(&Signed::Plus, &[2, 0, 0, 0]);
    round_trip(&Sparse::First, &[0, 0, 0, 0]);
    round_trip(&Sparse::Second, &[1, 0, 0, 0]);
    round_trip(&Sparse::Third, &[2, 0, 0, 0]);
}

#[derive(Encode, Decode, PartialEq, Debug)]
enum Never {}

#[test]
fn unknown_variants_and_empty_enums_are_decode_errors() {
    let cases: [(DecodeError, DecodeError); 3] = [
        (
            decode_error::<Shape>(&[3, 0, 0, 0]),
            DecodeError::UnexpectedVariant {
                found: 3,
                type_name: "Shape",
                allowed: &AllowedEnumVariants::Range { min: 0, max: 2 },
            },
        ),
        (
            decode_error::<Signed>(&[0xff, 0xff, 0xff, 0xff]),
            DecodeError::UnexpectedVariant {
                found: u32::MAX,
                type_name: "Signed",
                allowed: &AllowedEnumVariants::Allowed(&[0, 1, 2]),
            },
        ),
        (
            decode_error::<Never>(&[0, 0, 0, 0]),
            DecodeError::EmptyEnum {
                type_name: core::any::type_name::<Never>(),
            },
        ),
    ];
    for (found, expected) in cases {
        assert_eq!(found, expected);
    }
    // A variant whose fields are cut short.
    assert!(matches!(
        decode_error::<Shape>(&[1, 0, 0, 0, 1]),
        DecodeError::UnexpectedEnd { .. }
    ));
}

trait Converter<F> {}

#[derive(Encode, Decode, PartialEq, Debug, Clone, Default)]
struct Meters(u16);

impl Converter<Box<dyn Fn(u8) -> u8>> for Meters {}

#[derive(Encode, Decode, PartialEq, Debug)]
struct Pair<T: Clone, U>
where
    U: Default,
{
    first: T,
    second: U,
}

#[derive(Encode, Decode, PartialEq, Debug)]
struct Scaled<T>
where
    T: Converter<Box<dyn Fn(u8) -> u8>>,
{
    value: T,
    factor: u8,
}

#[derive(Encode, Decode, PartialEq, Debug)]
struct Tagged<T>(T, u8)
where
    T: Converter<Box<dyn Fn(u8) -> u8>> + Clone;

#[derive(Encode, Decode, PartialEq, Debug)]
struct Grid<const W: usize, const H: usize> {
    cells: [[u8; W]; H],
}

#[derive(Encode, Decode, PartialEq, Debug)]
struct WithDefault<T = u8, const N: usize = 2> {
    values: [T; N],
}

#[derive(Encode, Decode, PartialEq, Debug)]
enum Either<L, R> {
    Left(L),
    Right { value: R },
}

#[test]
fn generics_bounds_defaults_and_where_clauses() {
    round_trip(
        &Pair {
            first: 'x',
            second: Meters(1),
        },
        &[b'x', 0, 0, 0, 1, 0],
    );
    round_trip(
        &Scaled {
            value: Meters(2),
            factor: 3,
        },
        &[2, 0, 3],
    );
    round_trip(&Tagged(Meters(4), 5), &[4, 0, 5]);
    round_trip(
        &Grid::<3, 2> {
            cells: [[1, 2, 3], [4, 5, 6]],
        },
        &[1, 2, 3, 4, 5, 6],
    );
    let defaulted: WithDefault = WithDefault { values: [7, 8] };
    round_trip(&defaulted, &[7, 8]);
    round_trip(&WithDefault::<i16, 1> { values: [-2] }, &[0xfe, 0xff]);
    round_trip(&Either::<u8, Meters>::Left(9), &[0, 0, 0, 0, 9]);
    round_trip(
        &Either::<u8, Meters>::Right { value: Meters(10) },
        &[1, 0, 0, 0, 10, 0],
    );
}

/// Implements none of the traits.
#[derive(PartialEq, Debug)]
struct Opaque;

/// The default bounds would ask `T: Encode`; `bounds` replaces them, and
/// the item's own where-clause with them, in all three impls.
#[derive(Encode, Decode, PartialEq, Debug)]
#[kestrum(bounds = "T: Debug")]
struct Marker<T>
where
    T: Debug,
{
    id: u32,
    marker: PhantomData<T>,
}

/// Each impl with its own key; `bounds` is overruled by all three.
#[derive(Encode, Decode, PartialEq, Debug)]
#[kestrum(
    bounds = "F: kestrum::Encode",
    encode_bounds = "F: Fn(u8) -> u8",
    decode_bounds = "F: Fn(u8) -> u8",
    borrow_decode_bounds = "F: Fn(u8) -> u8"
)]
struct Mapper<F> {
    name: String,
    offset: u8,
    function: PhantomData<F>,
}

#[test]
fn bounds_keys_replace_the_default_bounds() {
    round_trip(
        &Marker::<Opaque> {
            id: 1,
            marker: PhantomData,
        },
        &[1, 0, 0, 0],
    );
    let mapper: Mapper<fn(u8) -> u8> = Mapper {
        name: "m".to_string(),
        offset: 6,
        function: PhantomData,
    };
    round_trip(&mapper, &[1, 0, 0, 0, 0, 0, 0, 0, b'm', 6]);
}

/// Fields that borrow from the input: `Encode` and `BorrowDecode` only.
#[derive(Encode, BorrowDecode, PartialEq, Debug)]
struct View<'a, 'b: 'a> {
    name: &'a str,
    payload: &'b [u8],
    id: u16,
}

#[derive(Encode, BorrowDecode, PartialEq, Debug)]
enum Token<'a, T> {
    Word(&'a str),
    Number(T),
}

#[test]
fn borrowed_fields_point_into_the_input() {
    let bytes = [
        2, 0, 0, 0, 0, 0, 0, 0, b'h', b'i', 3, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9, 0x34, 0x12,
    ];
    let view = View {
        name: "hi",
        payload: &[7, 8, 9],
        id: 0x1234,
    };
    assert_eq!(kestrum::encode_to_vec(&view).unwrap(), bytes);
    let (back, read): (View<'_, '_>, usize) =
        kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!((&back, read), (&view, bytes.len()));
    assert_eq!(back.name.as_ptr(), bytes[8..].as_ptr());
    assert_eq!(back.payload.as_ptr(), bytes[18..].as_ptr());

    let word = [0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, b'w'];
    let (token, _): (Token<'_, u64>, usize) = kestrum::borrow_decode_from_slice(&word, ()).unwrap();
    assert_eq!(token, Token::Word("w"));
    assert_eq!(
        kestrum::encode_to_vec(&Token::<u8>::Number(5)).unwrap(),
        [1, 0, 0, 0, 5]
    );
}

/// Known only to serde.
#[derive(serde::Serialize, serde::Deserialize, PartialEq, Debug)]
struct Stamp {
    secs: u32,
    zone: Option<String>,
}

#[derive(Encode, Decode, PartialEq, Debug)]
struct Event {
    id: u8,
    #[kestrum(with_serde)]
    at: Stamp,
}

#[derive(Encode, Decode, PartialEq, Debug)]
enum Change {
    Moved(#[kestrum(with_serde)] Stamp, u8),
    Renamed {
        #[kestrum(with_serde)]
        at: Stamp,
    },
}

#[test]
fn serde_fields_go_through_the_bridge() {
    let stamp = || Stamp {
        secs: 0x0a0b_0c0d,
        zone: Some("Z".to_string()),
    };
    let stamp_bytes = [0x0d, 0x0c, 0x0b, 0x0a, 1, 1, 0, 0, 0, 0, 0, 0, 0, b'Z'];
    let mut event = vec![4];
    event.extend_from_slice(&stamp_bytes);
    round_trip(&Event { id: 4, at: stamp() }, &event);

    let mut moved = vec![0, 0, 0, 0];
    moved.extend_from_slice(&stamp_bytes);
    moved.push(6);
    round_trip(&Change::Moved(stamp(), 6), &moved);
    let mut renamed = vec![1, 0, 0, 0];
    renamed.extend_from_slice(&stamp_bytes);
    round_trip(&Change::Renamed { at: stamp() }, &renamed);
}

/// A decoding context: a unit that lengths are read in, and a count of the
/// lengths read.
#[derive(Debug)]
struct Units {
    millimetres_per_unit: u32,
    lengths_read: usize,
}

/// Written in units, held in millimetres: decoding needs the context.
#[derive(PartialEq, Debug)]
struct Length {
    millimetres: u32,
}

impl Encode for Length {
    fn encode<E: kestrum::enc::Encoder>(
        &self,
        encoder: &mut E,
    ) -> Result<(), kestrum::error::EncodeError> {
        (self.millimetres / 10).encode(encoder)
    }
}

impl Decode<Units> for Length {
    fn decode<D: kestrum::de::Decoder<Context = Units>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        let units = u32::decode(decoder)?;
        let context = decoder.context();
        context.lengths_read += 1;
        Ok(Length {
            millimetres: units * context.millimetres_per_unit,
        })
    }
}

impl<'de> BorrowDecode<'de, Units> for Length {
    fn borrow_decode<D: kestrum::de::BorrowDecoder<'de, Context = Units>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        Length::decode(decoder)
    }
}

#[derive(Encode, Decode, PartialEq, Debug)]
#[kestrum(decode_context = "Units")]
struct Room {
    name: String,
    width: Length,
    depth: Length,
}

#[derive(Encode, Decode, PartialEq, Debug)]
#[kestrum(decode_context = "Units")]
enum Plan<T> {
    Room(Room),
    Corridor { length: Length, doors: T },
}

#[test]
fn decode_context_reaches_custom_impls() {
    let bytes = [1, 0, 0, 0, 0, 0, 0, 0, b'k', 3, 0, 0, 0, 4, 0, 0, 0];
    let units = || Units {
        millimetres_per_unit: 10,
        lengths_read: 0,
    };
    let room = Room {
        name: "k".to_string(),
        width: Length { millimetres: 30 },
        depth: Length { millimetres: 40 },
    };
    assert_eq!(kestrum::encode_to_vec(&room).unwrap(), bytes);

    let mut decoder = kestrum::de::SliceDecoder::new(&bytes, units());
    assert_eq!(Room::decode(&mut decoder).unwrap(), room);
    assert_eq!(decoder.into_context().lengths_read, 2);

    let mut decoder = kestrum::de::SliceDecoder::new(&bytes, units());
    assert_eq!(Room::borrow_decode(&mut decoder).unwrap(), room);
    assert_eq!(decoder.into_context().lengths_read, 2);

    let corridor = [1, 0, 0, 0, 5, 0, 0, 0, 2];
    let expected = || Plan::Corridor {
        length: Length { millimetres: 50 },
        doors: 2u8,
    };
    let (plan, _): (Plan<u8>, usize) = kestrum::decode_from_slice(&corridor, units()).unwrap();
    assert_eq!(plan, expected());
    let (plan, _): (Plan<u8>, usize) =
        kestrum::borrow_decode_from_slice(&corridor, units()).unwrap();
    assert_eq!(plan, expected());
}
