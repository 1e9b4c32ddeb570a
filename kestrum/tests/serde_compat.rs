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
        matches!(
            unknown.as_ref().map_err(DecodeError::kind),
            Err(DecodeError::Other(_))
        ),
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

/// Serializes a sequence whose length is unknown until it ends.
#[derive(Debug, PartialEq)]
struct Unsized;

impl<'de> Deserialize<'de> for Unsized {
    fn deserialize<D: serde::Deserializer<'de>>(deserializer: D) -> Result<Self, D::Error> {
        Vec::<u8>::deserialize(deserializer).map(|_| Unsized)
    }
}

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
fn refusals_of_the_serde_type_and_of_the_input_pass_through() {
    assert_eq!(
        kestrum::decode_from_slice::<Compat<Even>, _>(&[3], ()).unwrap_err(),
        DecodeError::Other("3 is odd".to_string()).at(1)
    );
    let (Compat(even), _) = kestrum::decode_from_slice::<Compat<Even>, _>(&[4], ()).unwrap();
    assert_eq!(even.0, 4);
    assert_eq!(
        kestrum::decode_from_slice::<Compat<String>, _>(&[1, 0, 0, 0, 0, 0, 0, 0], ()).unwrap_err(),
        DecodeError::LengthExceedsInput {
            length: 1,
            remaining: 0
        }
        .at(8)
    );
}

// The serde shapes the format cannot carry, each reached both through
// `Compat` and through a derived type's `#[kestrum(with_serde)]` field.

#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct Skippy {
    a: u32,
    #[serde(skip_serializing_if = "Option::is_none")]
    b: Option<u8>,
    c: u8,
    d: u8,
}

#[derive(Debug, PartialEq, Serialize, Deserialize)]
enum SkippyVariant {
    Only {
        a: u8,
        #[serde(skip_serializing_if = "Option::is_none")]
        b: Option<u8>,
    },
}

#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct Flattened {
    a: u8,
    #[serde(flatten)]
    rest: Inner,
}

#[derive(Debug, PartialEq, Serialize, Deserialize)]
struct Inner {
    b: u8,
}

#[derive(Debug, PartialEq, Serialize, Deserialize)]
#[serde(untagged)]
enum Untagged {
    Number(u8),
    Text(String),
}

#[derive(Debug, PartialEq, Serialize, Deserialize)]
#[serde(tag = "kind")]
enum InternallyTagged {
    Point { x: u8 },
    Empty,
}

/// A type that derives both kestrum's traits and carries `T` through serde.
macro_rules! with_serde_host {
    ($($host:ident($ty:ty)),* $(,)?) => {$(
        #[derive(Debug, PartialEq, kestrum::Encode, kestrum::Decode)]
        struct $host {
            #[kestrum(with_serde)]
            inner: $ty,
        }
    )*};
}

with_serde_host!(
    SkippyHost(Skippy),
    SkippyVariantHost(SkippyVariant),
    FlattenedHost(Flattened),
    UntaggedHost(Untagged),
    InternallyTaggedHost(InternallyTagged),
    JsonHost(serde_json::Value),
    UnsizedHost(Unsized),
    KeptHost(Kept),
);

/// Where a round trip stopped.
#[derive(Debug, Clone, PartialEq)]
enum Failure {
    Encode(EncodeError),
    Decode(DecodeError),
}

type Outcome = Result<(), Failure>;

/// Encodes `value` and decodes it back; the value read, or the failure.
fn round_trip<T: kestrum::Encode + kestrum::Decode<()>>(value: &T) -> Result<T, Failure> {
    let bytes = kestrum::encode_to_vec(value).map_err(Failure::Encode)?;
    let (back, read) = kestrum::decode_from_slice(&bytes, ())
        .map_err(|error| Failure::Decode(error.kind().clone()))?;
    assert_eq!(read, bytes.len());
    Ok(back)
}

fn skippy(b: Option<u8>) -> Skippy {
    Skippy {
        a: 7,
        b,
        c: 1,
        d: 9,
    }
}

#[test]
fn what_the_format_cannot_carry_fails_where_the_crate_page_says() {
    use Failure::{Decode, Encode};
    let skipped = EncodeError::FieldSkipped { field: "b" };
    let json = serde_json::json!({ "a": [1, "x"] });
    let variant = || SkippyVariant::Only { a: 1, b: None };
    // Each shape: through Compat, through with_serde, and the failure both give.
    let cases: Vec<(&str, Outcome, Outcome, Failure)> = vec![
        (
            "skip_serializing_if on a struct field",
            round_trip(&Compat(skippy(None))).map(drop),
            round_trip(&SkippyHost {
                inner: skippy(None),
            })
            .map(drop),
            Encode(skipped.clone()),
        ),
        (
            "skip_serializing_if on a struct variant's field",
            round_trip(&Compat(variant())).map(drop),
            round_trip(&SkippyVariantHost { inner: variant() }).map(drop),
            Encode(skipped),
        ),
        (
            "flatten",
            round_trip(&Compat(Flattened {
                a: 1,
                rest: Inner { b: 2 },
            }))
            .map(drop),
            round_trip(&FlattenedHost {
                inner: Flattened {
                    a: 1,
                    rest: Inner { b: 2 },
                },
            })
            .map(drop),
            Encode(EncodeError::SequenceMustHaveLength),
        ),
        (
            "a sequence of unknown length",
            round_trip(&Compat(Unsized)).map(drop),
            round_trip(&UnsizedHost { inner: Unsized }).map(drop),
            Encode(EncodeError::SequenceMustHaveLength),
        ),
        (
            "untagged enum",
            round_trip(&Compat(Untagged::Number(3))).map(drop),
            round_trip(&UntaggedHost {
                inner: Untagged::Text("x".to_string()),
            })
            .map(drop),
            Decode(DecodeError::SelfDescribingNotSupported),
        ),
        (
            "internally tagged enum",
            round_trip(&Compat(InternallyTagged::Point { x: 4 })).map(drop),
            round_trip(&InternallyTaggedHost {
                inner: InternallyTagged::Empty,
            })
            .map(drop),
            Decode(DecodeError::SelfDescribingNotSupported),
        ),
        (
            "serde_json::Value",
            round_trip(&Compat(json.clone())).map(drop),
            round_trip(&JsonHost { inner: json }).map(drop),
            Decode(DecodeError::SelfDescribingNotSupported),
        ),
    ];
    for (shape, through_compat, through_with_serde, expected) in cases {
        assert_eq!(
            through_compat,
            Err(expected.clone()),
            "{} through Compat",
            shape
        );
        assert_eq!(
            through_with_serde,
            Err(expected),
            "{} through with_serde",
            shape
        );
    }
}

#[test]
fn a_skipped_field_fails_to_encode_from_every_entry_point() {
    let expected = EncodeError::FieldSkipped { field: "b" };
    assert_eq!(
        expected.to_string(),
        "field `b` is skipped by skip_serializing_if: kestrum's format cannot leave a field out; \
         remove the attribute for this format, or use Option without it"
    );
    let host = SkippyHost {
        inner: skippy(None),
    };
    let compat = Compat(skippy(None));
    let mut buffer = [0u8; 64];
    let mut stream = Vec::new();
    let outcomes = [
        ("encode_to_vec", kestrum::encode_to_vec(&host).map(drop)),
        (
            "encode_into_slice",
            kestrum::encode_into_slice(&host, &mut buffer).map(drop),
        ),
        (
            "encode_into_std_write",
            kestrum::encode_into_std_write(&host, &mut stream).map(drop),
        ),
        ("encoded_size", kestrum::encoded_size(&host).map(drop)),
        (
            "Compat, encode_to_vec",
            kestrum::encode_to_vec(&compat).map(drop),
        ),
        (
            "Compat, encode_into_slice",
            kestrum::encode_into_slice(&compat, &mut buffer).map(drop),
        ),
        (
            "Compat, encode_into_std_write",
            kestrum::encode_into_std_write(&compat, &mut stream).map(drop),
        ),
        (
            "Compat, encoded_size",
            kestrum::encoded_size(&compat).map(drop),
        ),
    ];
    for (entry_point, outcome) in outcomes {
        assert_eq!(outcome, Err(expected.clone()), "{}", entry_point);
    }
    // With the field present, the same type is written whole and reads back.
    assert_eq!(
        round_trip(&Compat(skippy(Some(2)))),
        Ok(Compat(skippy(Some(2))))
    );
}

// The serde attributes that leave the bytes complete keep working.

#[derive(Debug, Clone, PartialEq, Serialize, Deserialize)]
struct Kept {
    #[serde(skip)]
    cache: u32,
    #[serde(default)]
    level: u8,
    #[serde(rename = "n")]
    name: String,
    choice: Choice,
    maybe: Option<u8>,
}

#[derive(Debug, Clone, PartialEq, Serialize, Deserialize)]
enum Choice {
    #[serde(rename = "first")]
    First,
    Second(u8),
    Third {
        #[serde(rename = "ex")]
        x: u8,
    },
}

fn kept(cache: u32, choice: Choice, maybe: Option<u8>) -> Kept {
    Kept {
        cache,
        level: 3,
        name: "k".to_string(),
        choice,
        maybe,
    }
}

#[test]
fn shapes_that_leave_the_bytes_complete_round_trip_in_a_stream() {
    let sent = [
        kept(99, Choice::First, None),
        kept(98, Choice::Second(5), Some(6)),
        kept(97, Choice::Third { x: 8 }, None),
    ];
    let mut stream = Vec::new();
    for value in &sent {
        let host = KeptHost {
            inner: value.clone(),
        };
        kestrum::encode_into_std_write(&host, &mut stream).unwrap();
    }
    let mut reader = &stream[..];
    for value in &sent {
        let back: KeptHost = kestrum::decode_from_std_read(&mut reader, ()).unwrap();
        // A field skipped on both sides is written as nothing and read back
        // as its default.
        let expected = Kept {
            cache: 0,
            ..value.clone()
        };
        assert_eq!(back.inner, expected);
    }
    assert!(reader.is_empty());
    check(
        kept(0, Choice::Second(1), Some(2)),
        &[native(3u8), native("k"), vec![1, 0, 0, 0, 1, 1, 2]].concat(),
    );
}
