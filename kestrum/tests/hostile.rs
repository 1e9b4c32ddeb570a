//! Untrusted input: random, truncated and forged bytes end in a value or a
//! `DecodeError`, never in a panic, and forged lengths are refused at once.

use std::collections::BTreeMap;

use kestrum::error::DecodeError;
use kestrum::serde::{BorrowCompat, Compat};

#[derive(Debug, Clone, PartialEq, serde::Serialize, serde::Deserialize)]
enum Event {
    Tick,
    Move(i32, i32),
    Say { who: String, words: Vec<String> },
}

type Rich = (
    Vec<Option<char>>,
    String,
    [u16; 3],
    Box<(bool, f64)>,
    Compat<BTreeMap<u8, Event>>,
);

fn rich() -> Rich {
    let mut events = BTreeMap::new();
    events.insert(1, Event::Tick);
    events.insert(2, Event::Move(-3, 4));
    events.insert(
        3,
        Event::Say {
            who: "ann".to_string(),
            words: vec!["hi".to_string(), "there".to_string()],
        },
    );
    (
        vec![Some('x'), None, Some('é')],
        "label".to_string(),
        [1, 2, 3],
        Box::new((true, 0.5)),
        Compat(events),
    )
}

/// Decodes `bytes` as each of a set of types; the results only have to be
/// values or errors.
fn decode_everything(bytes: &[u8]) {
    let _ = kestrum::decode_from_slice::<Rich, _>(bytes, ());
    let _ = kestrum::decode_from_slice::<Vec<String>, _>(bytes, ());
    let _ = kestrum::decode_from_slice::<(u8, Option<Vec<u64>>, char), _>(bytes, ());
    let _ = kestrum::decode_from_slice::<Compat<Vec<Event>>, _>(bytes, ());
    let _ = kestrum::decode_from_slice::<Compat<Option<(String, u128)>>, _>(bytes, ());
    let _ = kestrum::borrow_decode_from_slice::<(&str, &[u8], Vec<&str>), _>(bytes, ());
    let _ = kestrum::borrow_decode_from_slice::<BorrowCompat<BTreeMap<&str, &str>>, _>(bytes, ());
    let _ = kestrum::decode_from_slice::<Vec<Vec<Vec<()>>>, _>(bytes, ());
}

/// A small deterministic generator, so that a failure reproduces.
struct XorShift(u64);

impl XorShift {
    fn next(&mut self) -> u64 {
        self.0 ^= self.0 << 13;
        self.0 ^= self.0 >> 7;
        self.0 ^= self.0 << 17;
        self.0
    }
}

#[test]
fn random_bytes_never_panic() {
    let mut random = XorShift(0x9e37_79b9_7f4a_7c15);
    for _ in 0..5000 {
        let len = (random.next() % 96) as usize;
        // Small byte values make short lengths and valid tags likely, so that
        // decoding gets deep before it fails.
        let bytes: Vec<u8> = (0..len)
            .map(|_| match random.next() % 4 {
                0 => random.next() as u8,
                _ => (random.next() % 4) as u8,
            })
            .collect();
        decode_everything(&bytes);
    }
}

#[test]
fn every_truncation_is_an_error_and_every_byte_flip_is_survived() {
    let value = rich();
    let bytes = kestrum::encode_to_vec(&value).unwrap();
    let (full, read): (Rich, usize) = kestrum::decode_from_slice(&bytes, ()).unwrap();
    assert_eq!((full, read), (value, bytes.len()));

    for end in 0..bytes.len() {
        let result = kestrum::decode_from_slice::<Rich, _>(&bytes[..end], ());
        assert!(result.is_err(), "prefix of {} bytes decoded", end);
        decode_everything(&bytes[..end]);
    }
    for position in 0..bytes.len() {
        for flip in [0x01u8, 0x80, 0xff] {
            let mut damaged = bytes.clone();
            damaged[position] ^= flip;
            decode_everything(&damaged);
        }
    }
}

#[test]
fn forged_lengths_are_refused_before_reading() {
    let huge = 1u64 << 60;
    let mut input = huge.to_le_bytes().to_vec();
    input.extend_from_slice(&[b'a'; 16]);
    let refused = Err(DecodeError::LengthExceedsInput {
        length: huge,
        remaining: 16,
    });

    let results: Vec<(&str, Result<(), DecodeError>)> = vec![
        ("String", owned::<String>(&input)),
        ("Vec<u8>", owned::<Vec<u8>>(&input)),
        ("Vec<String>", owned::<Vec<String>>(&input)),
        ("Vec<()>", owned::<Vec<()>>(&input)),
        ("Box<[u64]>", owned::<Box<[u64]>>(&input)),
        ("&str", borrowed::<&str>(&input)),
        ("&[u8]", borrowed::<&[u8]>(&input)),
        ("serde String", owned::<Compat<String>>(&input)),
        ("serde Vec", owned::<Compat<Vec<u32>>>(&input)),
        ("serde map", owned::<Compat<BTreeMap<u8, u8>>>(&input)),
        ("serde &str", borrowed::<BorrowCompat<&str>>(&input)),
    ];
    for (what, result) in results {
        assert_eq!(result, refused, "{}", what);
    }

    // One more than what is left is refused too; exactly what is left is not.
    let mut tight = 17u64.to_le_bytes().to_vec();
    tight.extend_from_slice(&[b'a'; 16]);
    assert!(matches!(
        owned::<String>(&tight),
        Err(DecodeError::LengthExceedsInput {
            length: 17,
            remaining: 16
        })
    ));
    tight[0] = 16;
    assert_eq!(owned::<String>(&tight), Ok(()));
}

#[test]
fn values_that_encode_to_nothing_cannot_outnumber_the_input() {
    // A `Vec<()>` announcing more elements than bytes follow would let a few
    // bytes of input spin the decoder for as long as the length says.
    let mut input = 3u64.to_le_bytes().to_vec();
    assert!(matches!(
        owned::<Vec<()>>(&input),
        Err(DecodeError::LengthExceedsInput { length: 3, .. })
    ));
    input.extend_from_slice(&[0; 3]);
    let (units, read): (Vec<()>, usize) = kestrum::decode_from_slice(&input, ()).unwrap();
    assert_eq!((units.len(), read), (3, 8));
}

fn owned<T: kestrum::Decode>(bytes: &[u8]) -> Result<(), DecodeError> {
    kestrum::decode_from_slice::<T, _>(bytes, ()).map(|_| ())
}

fn borrowed<'de, T: kestrum::BorrowDecode<'de>>(bytes: &'de [u8]) -> Result<(), DecodeError> {
    kestrum::borrow_decode_from_slice::<T, _>(bytes, ()).map(|_| ())
}
