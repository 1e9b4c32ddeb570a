//! Untrusted input: random, truncated and forged bytes end in a value or a
//! `DecodeError`, never in a panic, and forged lengths are refused at once.

use std::borrow::Cow;
use std::collections::{BTreeMap, BTreeSet, BinaryHeap, HashMap, HashSet, LinkedList, VecDeque};
use std::ffi::{CString, OsString};
use std::net::{IpAddr, SocketAddr};
use std::num::NonZeroU32;
use std::ops::Bound;
use std::path::{Path, PathBuf};
use std::rc::Rc;
use std::sync::{Arc, Mutex};
use std::time::{Duration, SystemTime};

use kestrum::config::{self, Config, Format};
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
fn decode_everything<F: Format>(bytes: &[u8], config: Config<F>) {
    let _ = kestrum::decode_from_slice_with::<Rich, _, _>(bytes, (), config);
    let _ = kestrum::decode_from_slice_with::<Vec<String>, _, _>(bytes, (), config);
    let _ =
        kestrum::decode_from_slice_with::<(u8, Option<Vec<u64>>, char), _, _>(bytes, (), config);
    let _ = kestrum::decode_from_slice_with::<Compat<Vec<Event>>, _, _>(bytes, (), config);
    let _ =
        kestrum::decode_from_slice_with::<Compat<Option<(String, u128)>>, _, _>(bytes, (), config);
    let _ =
        kestrum::borrow_decode_from_slice_with::<(&str, &[u8], Vec<&str>), _, _>(bytes, (), config);
    let _ = kestrum::borrow_decode_from_slice_with::<BorrowCompat<BTreeMap<&str, &str>>, _, _>(
        bytes,
        (),
        config,
    );
    let _ = kestrum::decode_from_slice_with::<Vec<Vec<Vec<()>>>, _, _>(bytes, (), config);
    let _ = kestrum::decode_from_slice_with::<(HashMap<u8, Vec<u16>>, BTreeSet<i8>), _, _>(
        bytes,
        (),
        config,
    );
    let _ = kestrum::decode_from_slice_with::<(VecDeque<Option<char>>, BinaryHeap<u8>), _, _>(
        bytes,
        (),
        config,
    );
    let _ = kestrum::decode_from_slice_with::<
        (Result<Duration, SystemTime>, Bound<NonZeroU32>),
        _,
        _,
    >(bytes, (), config);
    let _ = kestrum::decode_from_slice_with::<(IpAddr, SocketAddr, Rc<str>, Arc<[u16]>), _, _>(
        bytes,
        (),
        config,
    );
    let _ = kestrum::decode_from_slice_with::<(PathBuf, OsString, CString, Mutex<u8>), _, _>(
        bytes,
        (),
        config,
    );
    let _ = kestrum::borrow_decode_from_slice_with::<(Cow<str>, &Path, HashSet<&str>), _, _>(
        bytes,
        (),
        config,
    );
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
        decode_everything(&bytes, config::standard());
        decode_everything(&bytes, config::compact());
    }
}

#[test]
fn every_truncation_is_an_error_and_every_byte_flip_is_survived() {
    truncations_and_flips(config::standard());
    truncations_and_flips(config::compact());
}

fn truncations_and_flips<F: Format>(config: Config<F>) {
    let value = rich();
    let bytes = kestrum::encode_to_vec_with(&value, config).unwrap();
    let (full, read): (Rich, usize) = kestrum::decode_from_slice_with(&bytes, (), config).unwrap();
    assert_eq!((full, read), (value, bytes.len()));

    for end in 0..bytes.len() {
        let result = kestrum::decode_from_slice_with::<Rich, _, _>(&bytes[..end], (), config);
        assert!(result.is_err(), "prefix of {} bytes decoded", end);
        decode_everything(&bytes[..end], config);
    }
    for position in 0..bytes.len() {
        for flip in [0x01u8, 0x80, 0xff] {
            let mut damaged = bytes.clone();
            damaged[position] ^= flip;
            decode_everything(&damaged, config);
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
        ("VecDeque", owned::<VecDeque<u64>>(&input)),
        ("LinkedList", owned::<LinkedList<String>>(&input)),
        ("BinaryHeap", owned::<BinaryHeap<u64>>(&input)),
        ("BTreeSet", owned::<BTreeSet<u8>>(&input)),
        ("HashSet", owned::<HashSet<u64>>(&input)),
        ("BTreeMap", owned::<BTreeMap<u8, u8>>(&input)),
        ("HashMap", owned::<HashMap<u64, String>>(&input)),
        ("HashMap, borrowed", borrowed::<HashMap<&str, &str>>(&input)),
        ("Rc<[T]>", owned::<Rc<[u64]>>(&input)),
        ("Arc<str>", owned::<Arc<str>>(&input)),
        ("Cow<str>, borrowed", borrowed::<Cow<str>>(&input)),
        ("Cow<[T]>", owned::<Cow<[u32]>>(&input)),
        ("PathBuf", owned::<PathBuf>(&input)),
        ("&Path", borrowed::<&Path>(&input)),
        ("OsString", owned::<OsString>(&input)),
        ("CString", owned::<CString>(&input)),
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

/// From a reader a length cannot be checked against the input, only
/// against what is left of the byte limit: past it, decoding stops before
/// reading or reserving anything more.
#[test]
fn forged_lengths_from_a_reader_pass_the_limit() {
    const LIMIT: usize = 64;
    let mut input = (LIMIT as u64 - 8 + 1).to_le_bytes().to_vec();
    input.resize(8 + LIMIT, b'a');
    let refused = Err(DecodeError::ReadLimitExceeded { limit: LIMIT });

    let results: Vec<(&str, Result<(), DecodeError>)> = vec![
        ("Vec", streamed::<Vec<u8>>(&input, LIMIT)),
        ("VecDeque", streamed::<VecDeque<u64>>(&input, LIMIT)),
        ("LinkedList", streamed::<LinkedList<String>>(&input, LIMIT)),
        ("BinaryHeap", streamed::<BinaryHeap<u64>>(&input, LIMIT)),
        ("BTreeSet", streamed::<BTreeSet<u8>>(&input, LIMIT)),
        ("HashSet", streamed::<HashSet<u64>>(&input, LIMIT)),
        ("BTreeMap", streamed::<BTreeMap<u8, u8>>(&input, LIMIT)),
        ("HashMap", streamed::<HashMap<u64, String>>(&input, LIMIT)),
        ("Rc<[T]>", streamed::<Rc<[u64]>>(&input, LIMIT)),
        ("Arc<str>", streamed::<Arc<str>>(&input, LIMIT)),
        ("Cow<str>", streamed::<Cow<str>>(&input, LIMIT)),
        ("PathBuf", streamed::<PathBuf>(&input, LIMIT)),
        ("OsString", streamed::<OsString>(&input, LIMIT)),
        ("CString", streamed::<CString>(&input, LIMIT)),
    ];
    for (what, result) in results {
        assert_eq!(result, refused, "{}", what);
    }
    // The largest length the limit leaves room for is read.
    input[0] -= 1;
    assert_eq!(streamed::<Vec<u8>>(&input, LIMIT), Ok(()));
}

/// Encodes to nothing, natively and through serde.
#[derive(
    Debug,
    Clone,
    Copy,
    PartialEq,
    Eq,
    Hash,
    PartialOrd,
    Ord,
    kestrum::Encode,
    kestrum::Decode,
    serde::Serialize,
    serde::Deserialize,
)]
struct Unit;

/// A collection of elements that take no bytes may announce more elements
/// than bytes follow its length, but no more than the decoder's budget for
/// such elements: a forged length fails at once, from a slice as from a
/// reader, before any element is read.
#[test]
fn forged_lengths_of_elements_that_take_no_bytes_are_refused_at_once() {
    let huge = 1u64 << 60;
    let input = huge.to_le_bytes();
    let refused = Err(DecodeError::LengthExceedsInput {
        length: huge,
        remaining: 0,
    });
    let limit = kestrum::de::DEFAULT_READ_LIMIT;
    let past_the_limit = Err(DecodeError::ReadLimitExceeded { limit });
    macro_rules! from_a_slice_and_a_reader {
        ($($ty:ty),* $(,)?) => {
            vec![$((stringify!($ty), owned::<$ty>(&input), streamed::<$ty>(&input, limit))),*]
        };
    }
    let mut results = from_a_slice_and_a_reader!(
        Vec<()>,
        Vec<Unit>,
        Box<[()]>,
        Rc<[Unit]>,
        VecDeque<()>,
        LinkedList<Unit>,
        BinaryHeap<()>,
        BTreeSet<Unit>,
        HashSet<()>,
        BTreeMap<(), Unit>,
        HashMap<Unit, ()>,
        Compat<Vec<()>>,
        Compat<BTreeMap<Unit, ()>>,
    );
    results.push((
        "Vec<()>, borrowed",
        borrowed::<Vec<()>>(&input),
        streamed::<Vec<()>>(&input, limit),
    ));
    for (what, from_slice, from_reader) in results {
        assert_eq!(from_slice, refused, "{} from a slice", what);
        assert_eq!(from_reader, past_the_limit, "{} from a reader", what);
    }
}

/// The budget holds for a whole value, so that nesting cannot multiply it:
/// collections that each stay within it alone fail once together they pass
/// it.
#[test]
fn elements_that_take_no_bytes_share_one_budget_across_a_value() {
    let limit = kestrum::de::EMPTY_ELEMENT_LIMIT;
    // Three vectors of `()`, each announcing half the budget and one more.
    let half = (limit / 2 + 1) as u64;
    let mut nested = 3u64.to_le_bytes().to_vec();
    for _ in 0..3 {
        nested.extend_from_slice(&half.to_le_bytes());
    }
    assert_eq!(
        owned::<Vec<Vec<()>>>(&nested),
        Err(DecodeError::EmptyElementLimitExceeded { limit })
    );
    assert_eq!(
        owned::<Compat<Vec<Vec<()>>>>(&nested),
        Err(DecodeError::EmptyElementLimitExceeded { limit })
    );
    // Exactly the budget decodes.
    let mut exact = 2u64.to_le_bytes().to_vec();
    for _ in 0..2 {
        exact.extend_from_slice(&((limit / 2) as u64).to_le_bytes());
    }
    let (units, _): (Vec<Vec<()>>, usize) = kestrum::decode_from_slice(&exact, ()).unwrap();
    assert_eq!(units.iter().map(Vec::len).sum::<usize>(), limit);

    // A reader has the same budget, apart from its byte limit.
    assert_eq!(
        streamed::<Vec<Vec<()>>>(&nested, nested.len()),
        Err(DecodeError::EmptyElementLimitExceeded { limit })
    );
    assert_eq!(streamed::<Vec<Vec<()>>>(&exact, exact.len()), Ok(()));
}

fn owned<T: kestrum::Decode>(bytes: &[u8]) -> Result<(), DecodeError> {
    kestrum::decode_from_slice::<T, _>(bytes, ())
        .map(|_| ())
        .map_err(|error| error.kind().clone())
}

fn borrowed<'de, T: kestrum::BorrowDecode<'de>>(bytes: &'de [u8]) -> Result<(), DecodeError> {
    kestrum::borrow_decode_from_slice::<T, _>(bytes, ())
        .map(|_| ())
        .map_err(|error| error.kind().clone())
}

/// Decodes from a plain reader and through `BufRead` (whole, and with a
/// buffer that cuts fields in two), which must fail alike, at the same byte.
fn streamed<T: kestrum::Decode>(bytes: &[u8], limit: usize) -> Result<(), DecodeError> {
    from_readers::<T, _>(bytes, config::standard().with_read_limit(limit))
}

fn from_readers<T: kestrum::Decode, F: Format>(
    bytes: &[u8],
    setting: Config<F>,
) -> Result<(), DecodeError> {
    let read = kestrum::decode_from_std_read_with::<T, _, _, _>(bytes, (), setting).map(drop);
    for capacity in [bytes.len().max(1), 3] {
        let reader = std::io::BufReader::with_capacity(capacity, bytes);
        let buffered =
            kestrum::decode_from_std_bufread_with::<T, _, _, _>(reader, (), setting).map(drop);
        assert_eq!(buffered, read, "through a buffer of {} bytes", capacity);
    }
    read.map_err(|error| error.kind().clone())
}

/// The compact setting's lengths are checked as the standard one's: a
/// forged varint length is refused before anything is read or reserved, from
/// a slice against the bytes left, from a reader against the limit.
#[test]
fn forged_compact_lengths_are_refused_too() {
    let compact = config::compact();
    let mut input = kestrum::encode_to_vec_with(&(1u64 << 40), compact).unwrap();
    input.extend_from_slice(&[b'a'; 16]);
    let remaining = 16;
    let refused = |result: Result<(), DecodeError>| {
        assert_eq!(
            result,
            Err(DecodeError::LengthExceedsInput {
                length: 1 << 40,
                remaining
            })
        )
    };
    refused(compact_owned::<Vec<u64>>(&input));
    refused(compact_owned::<String>(&input));
    refused(compact_owned::<HashMap<u64, String>>(&input));
    refused(compact_owned::<Compat<Vec<u32>>>(&input));

    // Refused where the contents would start, after the 6 bytes of the
    // length, naming the collection.
    let limit = compact.with_read_limit(64);
    let past_limit = |type_name| {
        DecodeError::ReadLimitExceeded { limit: 64 }
            .at(6)
            .reading(type_name)
    };
    for (result, type_name) in [
        (
            kestrum::decode_from_std_read_with::<Vec<u8>, _, _, _>(&input[..], (), limit).map(drop),
            "Vec",
        ),
        (
            kestrum::decode_from_std_bufread_with::<Vec<u8>, _, _, _>(&input[..], (), limit)
                .map(drop),
            "Vec",
        ),
        (
            kestrum::decode_from_std_read_with::<BTreeSet<u16>, _, _, _>(&input[..], (), limit)
                .map(drop),
            "BTreeSet",
        ),
        (
            kestrum::decode_from_std_bufread_with::<BTreeSet<u16>, _, _, _>(&input[..], (), limit)
                .map(drop),
            "BTreeSet",
        ),
    ] {
        assert_eq!(result, Err(past_limit(type_name)));
    }
}

fn compact_owned<T: kestrum::Decode>(bytes: &[u8]) -> Result<(), DecodeError> {
    kestrum::decode_from_slice_with::<T, _, _>(bytes, (), config::compact())
        .map(|_| ())
        .map_err(|error| error.kind().clone())
}
