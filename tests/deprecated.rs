//! Deprecated types, variants and fields derive without tripping the
//! `deprecated` lint, which this crate turns into an error: the generated
//! impls name them, as the compiler's own derives do, and allow it.
#![deny(warnings)]

use std::fmt::Debug;

use kestrum::{BorrowDecode, Decode, Encode};

#[derive(Encode, Decode, PartialEq, Debug)]
pub enum Kind {
    A,
    #[deprecated]
    B(u8),
    #[deprecated(note = "send A")]
    C {
        x: u16,
    },
}

#[derive(Encode, Decode, PartialEq, Debug)]
pub struct Header {
    tag: u8,
    #[deprecated = "always zero"]
    old: u16,
}

#[deprecated]
#[derive(Encode, Decode, PartialEq, Debug)]
pub struct Legacy(u8);

#[derive(Encode, BorrowDecode, PartialEq, Debug)]
pub enum Borrowed<'a> {
    #[deprecated]
    Text(&'a str),
    Bytes {
        #[deprecated]
        bytes: &'a [u8],
    },
}

/// Encodes `value`, checks the bytes, and borrow-decodes them back.
fn round_trip<'de, T>(value: &T, bytes: &'de [u8]) -> T
where
    T: Encode + BorrowDecode<'de> + Debug,
{
    assert_eq!(
        kestrum::encode_to_vec(value).unwrap(),
        bytes,
        "encoding of {:?}",
        value
    );
    let (decoded, read): (T, usize) = kestrum::borrow_decode_from_slice(bytes, ()).unwrap();
    assert_eq!(read, bytes.len());
    decoded
}

fn decode<T: Decode + Debug>(bytes: &[u8]) -> T {
    kestrum::decode_from_slice(bytes, ()).unwrap().0
}

#[test]
#[allow(deprecated)]
fn deprecated_items_round_trip() {
    for (value, bytes) in [
        (Kind::A, &[0, 0, 0, 0][..]),
        (Kind::B(7), &[1, 0, 0, 0, 7]),
        (Kind::C { x: 0x0102 }, &[2, 0, 0, 0, 2, 1]),
    ] {
        assert_eq!(round_trip(&value, bytes), value);
        assert_eq!(decode::<Kind>(bytes), value);
    }
    let header = Header { tag: 1, old: 2 };
    assert_eq!(round_trip(&header, &[1, 2, 0]), header);
    assert_eq!(decode::<Header>(&[1, 2, 0]), header);
    assert_eq!(round_trip(&Legacy(9), &[9]), Legacy(9));
    assert_eq!(decode::<Legacy>(&[9]), Legacy(9));
    let text = Borrowed::Text("hi");
    assert_eq!(
        round_trip(&text, &[0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, b'h', b'i']),
        text
    );
    let bytes = Borrowed::Bytes { bytes: &[5] };
    assert_eq!(
        round_trip(&bytes, &[1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5]),
        bytes
    );
}
