//! The serde bridge: serde types travel in the same layout as the native
//! impls, and what the format cannot express fails cleanly.

use std::collections::BTreeMap;
use std::fmt::Debug;

use kestrum::error::{DecodeError, EncodeError};
use kestrum::serde::{BorrowCompat, Compat};
use serde::de::DeserializeOwned;
use serde::{Deserialize, Serialize};

#[derive(Debug, Clone, PartialEq, Serialize, Deserialize)]
struct Unit;

#[derive(Debug, Clone, PartialEq, Serialize, Deserialize)]
struct Meters(f32);

#[derive(Debug, Clone, PartialEq, Serialize, Deserialize)]
struct Pixel(u8, u8, u8);

#[derive(Debug, Clone, PartialEq, Serialize, Deserialize)]
enum Command {
    Stop,
    Wait(u16),
    Goto(i8, i8),
    Paint { color: Pixel, note: Option<String> },
}

#[derive(Debug, Clone, PartialEq, Serialize, Deserialize)]
struct Record {
    id: u128,
    name: String,
    tags: Vec<String>,
    scores: BTreeMap<String, i64>,
    commands: Vec<Command>,
    distance: Meters,
    nothing: Unit,
    initial: char,
    flag: bool,
}

/// Encodes through serde, checks the bytes, and decodes back both ways.
fn check<T>(value: T, expected: &[u8])
where
    T: Serialize + DeserializeOwned + PartialEq + Debug,
{
    let bytes = kestrum::encode_to_vec(&Compat(&value)).unwrap();
    assert_eq!(bytes, expected, "layout of {:?}", value);
    let (Compat(owned), read): (Compat<T>, usize) = kestrum::decode_from_slice(&bytes, ()).unwrap();
    assert_eq!((&owned, read), (&value, bytes.len()));
    let (BorrowCompat(borrowed), _): (BorrowCompat<T>, usize) =
        kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(borrowed, value);
}

fn native<T: kestrum::Encode>(value: T) -> Vec<u8> {
    kestrum::encode_to_vec(&value).unwrap()
}

#[test]
fn serde_data_model_uses_the_native_layout() {
    check(0x0102u16, &native(0x0102u16));
    check(-7i128, &native(-7i128));
    check(1.25f64, &native(1.25f64));
    check('ß', &native('ß'));
    check(true, &[1]);
    check("text".to_string(), &native("text"));
    check(Some(3u8), &[1, 3]);
    check(None::<u8>, &[0]);
    check(vec![10u32, 20], &native(vec![10u32, 20]));
    check((1u8, -1i16), &native((1u8, -1i16)));
    check([4u8, 5, 6], &[4, 5, 6]);
    check((), &[]);
    check(Unit, &[]);
    check(Meters(2.0), &native(2.0f32));
    check(Pixel(1, 2, 3), &[1, 2, 3]);
    let mut map = BTreeMap::new();
    map.insert(2u8, "b".to_string());
    map.insert(1u8, "a".to_string());
    check(
        map,
        &[
            native(2u64),
            native(1u8),
            native("a"),
            native(2u8),
            native("b"),
        ]
        .concat(),
    );
}

#[test]
fn enum_variants_are_a_u32_index_then_their_fields() {
    check(Command::Stop, &[0, 0, 0, 0]);
    check(Command::Wait(0x0201), &[1, 0, 0, 0, 1, 2]);
    check(Command::Goto(-1, 1), &[2, 0, 0, 0, 0xff, 1]);
    check(
        Command::Paint {
            color: Pixel(9, 8, 7),
            note: Some("x".to_string()),
        },
        &[&[3, 0, 0, 0, 9, 8, 7, 1][..], &native("x")].concat(),
    );
    let unknown = kestrum::decode_from_slice::<Compat<Command>, _>(&[4, 0, 0, 0], ());
    assert!(
        matches!(unknown, Err(DecodeError::Other(_))),
        "{:?}",
        unknown
    );
}

#[test]
fn nested_record_round_trips() {
    let mut scores = BTreeMap::new();
    scores.insert("math".to_string(), -3);
    let record = Record {
        id: u128::MAX - 1,
        name: "probe".to_string(),
        tags: vec!["a".to_string(), String::new()],
        scores,
        commands: vec![Command::Stop, Command::Goto(3, 4)],
        distance: Meters(0.5),
        nothing: Unit,
        initial: 'p',
        flag: false,
    };
    let bytes = kestrum::encode_to_vec(&Compat(&record)).unwrap();
    let (Compat(back), read): (Compat<Record>, usize) =
        kestrum::decode_from_slice(&bytes, ()).unwrap();
    assert_eq!((back, read), (record, bytes.len()));
}

#[derive(Debug, PartialEq, Deserialize)]
struct View<'a> {
    name: &'a str,
    raw: &'a [u8],
    words: Vec<&'a str>,
}

#[test]
fn borrowed_serde_fields_point_into_the_input() {
    let bytes = kestrum::encode_to_vec(&("ann", &[1u8, 2][..], vec!["x", "yz"])).unwrap();
    let (BorrowCompat(view), _): (BorrowCompat<View<'_>>, usize) =
        kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(
        view,
        View {
            name: "ann",
            raw: &[1, 2],
            words: vec!["x", "yz"],
        }
    );
    assert!(bytes.as_ptr_range().contains(&view.name.as_ptr()));
    assert!(bytes.as_ptr_range().contains(&view.raw.as_ptr()));
}

#[derive(Debug, Serialize, Deserialize)]
#[serde(untagged)]
enum Untagged {
    Number(u8),
    Text(String),
}

/// Serializes a sequence whose length is unknown until it ends.
struct Unsized;

impl Serialize for Unsized {
    fn serialize<S: serde::Serializer>(&self, serializer: S) -> Result<S::Ok, S::Error> {
        serializer.collect_seq((0u8..4).filter(|n| n % 2 == 0))
    }
}

/// Refuses to be built from what it reads.
#[derive(Debug)]
struct Even(u8);

impl<'de> Deserialize<'de> for Even {
    fn deserialize<D: serde::Deserializer<'de>>(deserializer: D) -> Result<Self, D::Error> {
        let n = u8::deserialize(deserializer)?;
        if n % 2 == 0 {
            Ok(Even(n))
        } else {
            Err(serde::de::Error::custom(format!("{} is odd", n)))
        }
    }
}

#[test]
fn what_the_format_cannot_express_fails_cleanly() {
    assert_eq!(
        kestrum::decode_from_slice::<Compat<Untagged>, _>(&[1], ()).unwrap_err(),
        DecodeError::SelfDescribingNotSupported
    );
    assert_eq!(
        kestrum::encode_to_vec(&Compat(Unsized)).unwrap_err(),
        EncodeError::SequenceMustHaveLength
    );
    assert_eq!(
        kestrum::decode_from_slice::<Compat<Even>, _>(&[3], ()).unwrap_err(),
        DecodeError::Other("3 is odd".to_string())
    );
    let (Compat(even), _) = kestrum::decode_from_slice::<Compat<Even>, _>(&[4], ()).unwrap();
    assert_eq!(even.0, 4);
    assert_eq!(
        kestrum::decode_from_slice::<Compat<String>, _>(&[1, 0, 0, 0, 0, 0, 0, 0], ()).unwrap_err(),
        DecodeError::LengthExceedsInput {
            length: 1,
            remaining: 0
        }
    );
}
