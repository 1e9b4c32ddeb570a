//! The derives come with the traits: one `use` brings both.

use kestrum::{BorrowDecode, Decode, Encode};

#[derive(Debug, PartialEq, Encode, Decode)]
struct Reading {
    sensor: u16,
    values: Vec<i8>,
}

#[derive(Debug, PartialEq, Encode, BorrowDecode)]
enum Label<'a> {
    Plain(&'a str),
    Empty,
}

#[test]
fn derived_impls_use_the_runtime() {
    let reading = Reading {
        sensor: 2,
        values: vec![-1, 1],
    };
    let bytes = kestrum::encode_to_vec(&reading).unwrap();
    assert_eq!(bytes, [2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0xff, 1]);
    let (back, _): (Reading, usize) = kestrum::decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(back, reading);

    let bytes = kestrum::encode_to_vec(&Label::Plain("hi")).unwrap();
    assert_eq!(bytes, [0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, b'h', b'i']);
    let (label, _): (Label<'_>, usize) = kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(label, Label::Plain("hi"));
}
