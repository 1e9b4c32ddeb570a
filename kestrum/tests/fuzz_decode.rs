//! Decoding arbitrary bytes, and damaged encodings of real values (which get
//! further before they fail), as a rich type made of every kind of value the
//! runtime decodes: through a slice, borrowing, and from a reader within a
//! byte limit. Whatever the bytes, decoding returns a value or an error; the
//! three ways agree; what decodes encodes back to as many bytes and decodes
//! to the same value again; and no allocation grows past a bound set by the
//! input's length or the reader's limit.
//!
//! A binary of its own: the allocation meter is the binary's global
//! allocator.

mod alloc_meter;

use std::borrow::Cow;
use std::cell::{Cell, RefCell};
use std::collections::{BTreeMap, BTreeSet, HashMap, HashSet, LinkedList, VecDeque};
use std::marker::PhantomData;
use std::net::{IpAddr, SocketAddr, SocketAddrV6};
use std::num::NonZeroU32;
use std::ops::{Bound, Range};
use std::path::PathBuf;
use std::rc::Rc;
use std::sync::Arc;
use std::time::{Duration, SystemTime, UNIX_EPOCH};

use kestrum::config::{self, Config, Format, Integers};
use kestrum::serde::Compat;
use kestrum::{BorrowDecode, Decode, Encode};
use proptest::collection::{btree_map, btree_set, hash_map, hash_set, linked_list, vec, vec_deque};
use proptest::prelude::*;
use proptest::sample::Index;

#[global_allocator]
static METER: alloc_meter::Meter = alloc_meter::Meter;

/// A derived enum, recursive through a `Vec` and a `Box`.
#[derive(Debug, Clone, PartialEq, Encode, Decode)]
enum Event {
    Tick,
    Move(i32, i16),
    Say(String),
    Batch(Vec<Event>),
    Boxed(Box<Event>),
}

fn event() -> BoxedStrategy<Event> {
    let leaf = prop_oneof![
        Just(Event::Tick),
        any::<(i32, i16)>().prop_map(|(x, y)| Event::Move(x, y)),
        "\\PC{0,8}".prop_map(Event::Say),
    ];
    leaf.prop_recursive(3, 12, 3, |inner| {
        prop_oneof![
            vec(inner.clone(), 0..3).prop_map(Event::Batch),
            inner.prop_map(|event| Event::Boxed(Box::new(event))),
        ]
    })
    .boxed()
}

/// Encodes to nothing: its collections may hold more elements than bytes.
#[derive(Debug, Clone, PartialEq, Eq, Hash, PartialOrd, Ord, Encode, Decode)]
struct Marker;

/// A serde type, reached through the bridge.
#[derive(Debug, Clone, PartialEq, serde::Serialize, serde::Deserialize)]
enum Note {
    Plain,
    Pair(i8, u16),
    Text { body: String, tags: Vec<String> },
}

fn note() -> impl Strategy<Value = Note> {
    prop_oneof![
        Just(Note::Plain),
        any::<(i8, u16)>().prop_map(|(a, b)| Note::Pair(a, b)),
        ("\\PC{0,6}", vec("[a-z]{0,3}", 0..3)).prop_map(|(body, tags)| Note::Text { body, tags }),
    ]
}

/// Builds a strategy for a sequence of fields as nested pairs, ending in
/// `Just(())`, so that any number of them combine.
macro_rules! nested {
    () => { Just(()) };
    ($head:expr $(, $tail:expr)*) => { ($head, nested!($($tail),*)) };
}

/// The pattern matching the nested pairs of `nested!`.
macro_rules! nested_pattern {
    () => { () };
    ($head:ident $(, $tail:ident)*) => { ($head, nested_pattern!($($tail),*)) };
}

/// The strategy of one field: `any::<Type>()`, or the one given.
macro_rules! field_strategy {
    ($ty:ty) => {
        any::<$ty>().boxed()
    };
    ($ty:ty, $strategy:expr) => {{
        let strategy: BoxedStrategy<$ty> = ($strategy).boxed();
        strategy
    }};
}

/// Defines `Rich<'a>`, derived, and `rich()`, the strategy of its values,
/// from one line a field: `name: Type,` takes its values from
/// `any::<Type>()`, `name: Type = strategy,` from the strategy given.
macro_rules! rich {
    ($($field:ident: $ty:ty $(= $strategy:expr)?,)*) => {
        #[derive(Debug, Clone, PartialEq, Encode, Decode)]
        struct Rich<'a> {
            $($field: $ty,)*
        }

        // `'a` is `'static` here: a strategy's values own their data.
        fn rich<'a: 'static>() -> impl Strategy<Value = Rich<'a>> {
            nested!($(field_strategy!($ty $(, $strategy)?)),*)
                .prop_map(|nested_pattern!($($field),*)| Rich { $($field,)* })
        }
    };
}

// One line a field. Collections get small sizes (their default `any` makes
// up to 100 elements); some hold elements that encode to nothing. The elements of the contiguous collections take at
// most 8 times their encoded size in memory (an `Event::Tick`: 32 bytes
// from 4), 16 times with a vector's doubling, within `allocation_bound`;
// `wide` has elements of 128 bytes, so that reserving for a count the input
// does not back shows.
//
// `BinaryHeap` has no `PartialEq`, which `Rich` derives, and the locks and
// atomics are neither `Clone` nor `PartialEq`: the other tests cover them.
rich! {
    lifetime: PhantomData<&'a ()> = Just(PhantomData),
    marker: Marker = Just(Marker),
    units: Vec<()> = vec(Just(()), 0..4),
    marker_set: BTreeSet<Marker> = btree_set(Just(Marker), 0..2),
    empty_arrays: Vec<[u16; 0]> = vec(Just([]), 0..3),
    unit_map: HashMap<u8, ()> = hash_map(any::<u8>(), Just(()), 0..3),
    serde_units: Compat<Vec<()>> = vec(Just(()), 0..3).prop_map(Compat),
    flags: Vec<bool> = vec(any::<bool>(), 0..4),
    chars: Vec<Option<char>> = vec(any::<Option<char>>(), 0..4),
    text: String,
    bytes: Vec<u8> = vec(any::<u8>(), 0..8),
    boxed: Box<(u16, Option<i64>)>,
    slice: Box<[u32]> = vec(any::<u32>(), 0..4).prop_map(Vec::into_boxed_slice),
    array: [i16; 3],
    tuple: (u8, char, bool, u128),
    nested: Vec<Vec<Option<u16>>> = vec(vec(any::<Option<u16>>(), 0..3), 0..3),
    wide: Vec<[u64; 16]> = vec(any::<[u64; 16]>(), 0..2),
    event: Event = event(),
    events: Vec<Event> = vec(event(), 0..3),
    notes: Compat<BTreeMap<u8, Note>> = btree_map(any::<u8>(), note(), 0..3).prop_map(Compat),
    maybe: Option<Box<Option<String>>>,
    map: HashMap<u8, Option<u16>> = hash_map(any::<u8>(), any::<Option<u16>>(), 0..3),
    tree: BTreeMap<u16, String> = btree_map(any::<u16>(), "\\PC{0,4}", 0..3),
    set: HashSet<i8> = hash_set(any::<i8>(), 0..3),
    tree_set: BTreeSet<char> = btree_set(any::<char>(), 0..3),
    deque: VecDeque<u32> = vec_deque(any::<u32>(), 0..3),
    list: LinkedList<i64> = linked_list(any::<i64>(), 0..3),
    shared: Rc<Option<u8>> = any::<Option<u8>>().prop_map(Rc::new),
    shared_text: Arc<str> = "\\PC{0,4}".prop_map(|text: String| Arc::from(text)),
    shared_slice: Rc<[u16]> = vec(any::<u16>(), 0..3).prop_map(Rc::from),
    cow: Cow<'a, str> = "\\PC{0,8}".prop_map(Cow::Owned),
    result: Result<u8, String> = prop_oneof![
        any::<u8>().prop_map(Ok),
        "\\PC{0,4}".prop_map(Err),
    ],
    duration: Duration = (any::<u64>(), 0..1_000_000_000u32).prop_map(|(s, n)| Duration::new(s, n)),
    time: SystemTime = (0..1u64 << 40).prop_map(|s| UNIX_EPOCH + Duration::from_secs(s)),
    non_zero: NonZeroU32 = (1..=u32::MAX).prop_map(|n| NonZeroU32::new(n).unwrap()),
    ip: IpAddr = prop_oneof![
        any::<[u8; 4]>().prop_map(IpAddr::from),
        any::<[u8; 16]>().prop_map(IpAddr::from),
    ],
    socket: SocketAddr = any::<([u8; 16], u16, u32, u32)>()
        .prop_map(|(ip, port, flow, scope)| SocketAddrV6::new(ip.into(), port, flow, scope).into()),
    path: PathBuf = "[a-z/]{0,8}".prop_map(PathBuf::from),
    range: Range<u16> = any::<(u16, u16)>().prop_map(|(start, end)| start..end),
    bound: Bound<i8> = prop_oneof![
        any::<i8>().prop_map(Bound::Included),
        any::<i8>().prop_map(Bound::Excluded),
        Just(Bound::Unbounded),
    ],
    cells: RefCell<Cell<u8>> = any::<u8>().prop_map(|n| RefCell::new(Cell::new(n))),
    // Last, so that its elements often outnumber the bytes after its length.
    markers: VecDeque<Marker> = vec_deque(Just(Marker), 0..12),
}

/// Borrows its text from the input.
#[derive(Debug, PartialEq, Encode, BorrowDecode)]
struct Borrowed<'a> {
    text: &'a str,
    bytes: &'a [u8],
    words: Vec<&'a str>,
    pair: Option<(&'a str, [u8; 2])>,
}

/// Owned values with the bytes of a `Borrowed`.
fn borrowed_bytes() -> impl Strategy<Value = Vec<u8>> {
    (
        "\\PC{0,8}",
        vec(any::<u8>(), 0..8),
        vec("\\PC{0,4}", 0..4),
        any::<Option<(String, [u8; 2])>>(),
    )
        .prop_map(|owned| kestrum::encode_to_vec(&owned).unwrap())
}

/// The most a single allocation may take while decoding from a slice of
/// `budget` bytes or a reader with a limit of `budget`: twice the most that
/// elements can take (16 times their bytes, see the fields of `Rich`), and
/// small fixed allocations such as a `Box` or a map's node (some 550 bytes).
/// Under the compact setting an element may take a quarter of its bytes
/// (an `Event::Tick` one byte), so the bound is four times as large.
fn allocation_bound<F: Format>(budget: usize) -> usize {
    let shrink = match F::INTEGERS {
        Integers::Fixed => 1,
        Integers::Varint => 4,
    };
    32 * shrink * budget + 1024
}

/// Decodes `bytes` as a `Rich` from a slice, borrowing, and from a reader
/// within `bytes.len()` and within `limit`, checking the properties above.
fn check_rich<F: Format>(
    bytes: &[u8],
    limit: usize,
    config: Config<F>,
) -> Result<(), TestCaseError> {
    let len = bytes.len();
    let (owned, usage) = alloc_meter::measure(|| {
        kestrum::decode_from_slice_with::<Rich<'static>, _, _>(bytes, (), config)
    });
    prop_assert!(
        usage.largest <= allocation_bound::<F>(len),
        "slice: {} bytes allocated at once for {} bytes of input",
        usage.largest,
        len
    );
    let (borrowed, usage) = alloc_meter::measure(|| {
        kestrum::borrow_decode_from_slice_with::<Rich<'_>, _, _>(bytes, (), config)
    });
    prop_assert!(usage.largest <= allocation_bound::<F>(len));
    prop_assert_eq!(&borrowed.ok(), &owned.clone().ok());

    if let Ok((value, read)) = &owned {
        prop_assert!(*read <= len);
        // As many bytes, but for a serde map: serde's maps take a repeated
        // key, keeping the last value, so that the value encodes shorter.
        let again = kestrum::encode_to_vec_with(value, config).unwrap();
        prop_assert!(again.len() <= *read, "{} bytes from {}", again.len(), read);
        let decoded = kestrum::decode_from_slice_with::<Rich<'static>, _, _>(&again, (), config);
        prop_assert_eq!(decoded.ok(), Some((value.clone(), *read)));
    }
    let from_slice = owned.ok();

    // Within exactly the input's length a reader decodes what a slice does
    // and reads only that value's bytes.
    let mut rest = bytes;
    let (exact, usage) = alloc_meter::measure(|| {
        kestrum::decode_from_std_read_with::<Rich<'static>, _, _, _>(
            &mut rest,
            (),
            config.with_read_limit(len),
        )
    });
    prop_assert!(usage.largest <= allocation_bound::<F>(len));
    prop_assert_eq!(
        exact.ok().map(|value| (value, len - rest.len())),
        from_slice.clone()
    );
    // So does a `BufRead` whose buffer cuts fields in two, consuming only
    // that value's bytes.
    let mut buffered = std::io::BufReader::with_capacity(3, bytes);
    let (exact, usage) = alloc_meter::measure(|| {
        kestrum::decode_from_std_bufread_with::<Rich<'static>, _, _, _>(
            &mut buffered,
            (),
            config.with_read_limit(len),
        )
    });
    prop_assert!(usage.largest <= allocation_bound::<F>(len));
    let left = buffered.buffer().len() + buffered.get_ref().len();
    prop_assert_eq!(
        exact.ok().map(|value| (value, len - left)),
        from_slice.clone()
    );

    // A larger limit reads every value the slice has; a smaller one only
    // values the slice has.
    let (limited, usage) = alloc_meter::measure(|| {
        kestrum::decode_from_std_read_with::<Rich<'static>, _, _, _>(
            bytes,
            (),
            config.with_read_limit(limit),
        )
    });
    prop_assert!(
        usage.largest <= allocation_bound::<F>(limit),
        "reader: {} bytes allocated at once within a limit of {}",
        usage.largest,
        limit
    );
    // The stream iterator, reading ahead, decodes what the reader does,
    // fails where it fails, and holds to the same bounds.
    let (streamed, usage) = alloc_meter::measure(|| {
        let setting = config.with_read_limit(limit);
        kestrum::decode_iter_from_std_read_with::<Rich<'static>, _, _, _>(bytes, (), setting).next()
    });
    prop_assert!(usage.largest <= allocation_bound::<F>(limit) + 16 * 1024);
    // Through `BufRead`, the same value or the same error at the same byte.
    let buffered = kestrum::decode_from_std_bufread_with::<Rich<'static>, _, _, _>(
        std::io::BufReader::with_capacity(5, bytes),
        (),
        config.with_read_limit(limit),
    );
    prop_assert_eq!(&buffered, &limited);
    match (&streamed, &limited) {
        (None, _) => prop_assert!(bytes.is_empty()),
        (Some(Ok(value)), Ok(expected)) => prop_assert_eq!(value, expected),
        (Some(Err(error)), Err(expected)) => prop_assert_eq!(error.offset(), expected.offset()),
        (got, expected) => prop_assert!(
            false,
            "the iterator gave {:?}, the reader {:?}",
            got,
            expected
        ),
    }
    match (limited, from_slice) {
        (Ok(value), Some((expected, _))) => prop_assert_eq!(value, expected),
        (Ok(value), None) => prop_assert!(limit > len, "only the reader decoded {:?}", value),
        (Err(error), Some(_)) => prop_assert!(limit < len, "the reader failed: {:?}", error),
        (Err(_), None) => {}
    }
    Ok(())
}

/// Borrow-decodes `bytes` as a `Borrowed`: what decodes encodes back to as
/// many bytes and decodes to the same again.
fn check_borrowed<F: Format>(bytes: &[u8], config: Config<F>) -> Result<(), TestCaseError> {
    let (decoded, usage) = alloc_meter::measure(|| {
        kestrum::borrow_decode_from_slice_with::<Borrowed<'_>, _, _>(bytes, (), config)
    });
    prop_assert!(usage.largest <= allocation_bound::<F>(bytes.len()));
    if let Ok((value, read)) = decoded {
        let again = kestrum::encode_to_vec_with(&value, config).unwrap();
        prop_assert_eq!(again.len(), read);
        let back = kestrum::borrow_decode_from_slice_with::<Borrowed<'_>, _, _>(&again, (), config);
        prop_assert_eq!(back.ok(), Some((value, read)));
    }
    Ok(())
}

/// One change to an encoding, at a position picked in whatever length the
/// bytes have by then.
#[derive(Debug, Clone)]
enum Mutation {
    Flip(Index, u8),
    Set(Index, u8),
    /// Overwrites eight bytes with a length of up to twice the bytes after
    /// them, so that a length prefix announces a plausible count of
    /// elements that the input may not hold.
    Length(Index, Index),
    Insert(Index, Vec<u8>),
    Remove(Index, usize),
    Truncate(Index),
}

fn mutation() -> impl Strategy<Value = Mutation> {
    prop_oneof![
        (any::<Index>(), 1..=u8::MAX).prop_map(|(at, mask)| Mutation::Flip(at, mask)),
        (any::<Index>(), any::<u8>()).prop_map(|(at, byte)| Mutation::Set(at, byte)),
        (any::<Index>(), any::<Index>()).prop_map(|(at, length)| Mutation::Length(at, length)),
        (any::<Index>(), vec(any::<u8>(), 1..9))
            .prop_map(|(at, bytes)| Mutation::Insert(at, bytes)),
        (any::<Index>(), 1..9usize).prop_map(|(at, count)| Mutation::Remove(at, count)),
        any::<Index>().prop_map(Mutation::Truncate),
    ]
}

fn mutate(bytes: &mut Vec<u8>, mutations: &[Mutation]) {
    for mutation in mutations {
        let at = |index: &Index, len: usize| index.index(len + 1);
        match mutation {
            Mutation::Flip(index, mask) if !bytes.is_empty() => {
                let at = index.index(bytes.len());
                bytes[at] ^= mask;
            }
            Mutation::Set(index, byte) if !bytes.is_empty() => {
                let at = index.index(bytes.len());
                bytes[at] = *byte;
            }
            Mutation::Length(index, length) => {
                let start = at(index, bytes.len());
                let end = (start + 8).min(bytes.len());
                let length = length.index(2 * (bytes.len() - start) + 16) as u64;
                bytes[start..end].copy_from_slice(&length.to_le_bytes()[..end - start]);
            }
            Mutation::Insert(index, inserted) => {
                let at = at(index, bytes.len());
                bytes.splice(at..at, inserted.iter().copied());
            }
            Mutation::Remove(index, count) => {
                let start = at(index, bytes.len());
                bytes.drain(start..(start + count).min(bytes.len()));
            }
            Mutation::Truncate(index) => bytes.truncate(at(index, bytes.len())),
            Mutation::Flip(..) | Mutation::Set(..) => {}
        }
    }
}

/// Encodes `value` under `config`, checks that it round-trips, damages it
/// with `mutations` and checks the damaged bytes.
fn damaged_rich<F: Format>(
    value: Rich<'static>,
    mutations: &[Mutation],
    limit: Index,
    config: Config<F>,
) -> Result<(), TestCaseError> {
    let mut bytes = kestrum::encode_to_vec_with(&value, config).unwrap();
    prop_assert_eq!(kestrum::encoded_size_with(&value, config), Ok(bytes.len()));
    let decoded = kestrum::decode_from_slice_with::<Rich<'static>, _, _>(&bytes, (), config);
    prop_assert_eq!(decoded, Ok((value, bytes.len())));

    mutate(&mut bytes, mutations);
    check_rich(&bytes, limit.index(4 * bytes.len() + 64), config)
}

/// Bytes weighted towards small values, which make short lengths, valid
/// tags and variant indices, so that decoding gets somewhere.
fn noise() -> impl Strategy<Value = Vec<u8>> {
    vec(prop_oneof![3 => 0u8..4, 1 => any::<u8>()], 0..160)
}

proptest! {
    // About a second each in an unoptimized build.
    #![proptest_config(ProptestConfig::with_cases(1024))]

    #[test]
    fn arbitrary_bytes_decode_consistently(
        bytes in noise(),
        limit in any::<Index>(),
        compact in any::<bool>(),
    ) {
        let limit = limit.index(4 * bytes.len() + 64);
        if compact {
            check_rich(&bytes, limit, config::compact())?;
            check_borrowed(&bytes, config::compact())?;
        } else {
            check_rich(&bytes, limit, config::standard())?;
            check_borrowed(&bytes, config::standard())?;
        }
    }

    #[test]
    fn damaged_encodings_decode_consistently(
        value in rich(),
        mutations in vec(mutation(), 1..4),
        limit in any::<Index>(),
        compact in any::<bool>(),
    ) {
        if compact {
            damaged_rich(value, &mutations, limit, config::compact())?;
        } else {
            damaged_rich(value, &mutations, limit, config::standard())?;
        }
    }

    #[test]
    fn damaged_borrowed_encodings_decode_consistently(
        mut bytes in borrowed_bytes(),
        mutations in vec(mutation(), 1..4),
    ) {
        check_borrowed(&bytes, config::standard())?;
        mutate(&mut bytes, &mutations);
        check_borrowed(&bytes, config::standard())?;
        check_borrowed(&bytes, config::compact())?;
    }
}

/// A decoder that records where each of its reads starts.
struct Recording<'a, D> {
    inner: D,
    starts: &'a mut Vec<usize>,
}

impl<D: kestrum::de::Decoder> Recording<'_, D> {
    fn record(&mut self) {
        let start = self
            .inner
            .offset()
            .expect("a slice decoder knows its offset");
        self.starts.push(start);
    }
}

impl<D: kestrum::de::Decoder> kestrum::de::Decoder for Recording<'_, D> {
    type Context = D::Context;
    const INTEGERS: Integers = D::INTEGERS;

    fn context(&mut self) -> &mut Self::Context {
        self.inner.context()
    }

    fn read(&mut self, buf: &mut [u8]) -> Result<(), kestrum::error::DecodeError> {
        self.record();
        self.inner.read(buf)
    }

    fn read_varint(
        &mut self,
        bits: u32,
        type_name: &'static str,
    ) -> Result<u64, kestrum::error::DecodeError> {
        self.record();
        self.inner.read_varint(bits, type_name)
    }

    fn remaining(&self) -> usize {
        self.inner.remaining()
    }

    fn read_len_of_empty_elements(&mut self) -> Result<usize, kestrum::error::DecodeError> {
        self.record();
        self.inner.read_len_of_empty_elements()
    }

    fn claim_empty_element(&mut self) -> Result<(), kestrum::error::DecodeError> {
        self.inner.claim_empty_element()
    }

    fn offset(&self) -> Option<usize> {
        self.inner.offset()
    }

    fn enter_nested(&mut self) -> Result<(), kestrum::error::DecodeError> {
        self.inner.enter_nested()
    }

    fn leave_nested(&mut self) {
        self.inner.leave_nested()
    }
}

/// Cuts the encoding of `value` under `config` at every point: each prefix
/// fails, from a slice and from a reader (plain or buffered), at a byte where one of the whole
/// value's reads starts, at or before the cut.
fn cuts_fail_at_a_read<F: Format>(
    value: &Rich<'static>,
    config: Config<F>,
) -> Result<(), TestCaseError> {
    let bytes = kestrum::encode_to_vec_with(value, config).unwrap();
    let mut starts = Vec::new();
    let mut recording = Recording {
        inner: kestrum::de::SliceDecoder::with_config(&bytes, (), config),
        starts: &mut starts,
    };
    let whole = <Rich<'static> as Decode>::decode(&mut recording);
    prop_assert_eq!(whole.as_ref().ok(), Some(value));
    for cut in 0..bytes.len() {
        let from_slice =
            kestrum::decode_from_slice_with::<Rich<'static>, _, _>(&bytes[..cut], (), config);
        let from_reader =
            kestrum::decode_from_std_read_with::<Rich<'static>, _, _, _>(&bytes[..cut], (), config);
        let from_bufread = kestrum::decode_from_std_bufread_with::<Rich<'static>, _, _, _>(
            std::io::BufReader::with_capacity(3, &bytes[..cut]),
            (),
            config,
        );
        prop_assert_eq!(from_bufread.as_ref().err(), from_reader.as_ref().err());
        for error in [from_slice.map(|_| ()), from_reader.map(|_| ())] {
            let error = error.expect_err("a cut value decoded");
            let offset = error.offset().expect("an error placed in the input");
            prop_assert!(offset <= cut, "{} after the cut at {}", error, cut);
            prop_assert!(
                starts.contains(&offset),
                "{} is inside a read (cut at {})",
                error,
                cut
            );
        }
    }
    Ok(())
}

proptest! {
    #![proptest_config(ProptestConfig::with_cases(64))]

    #[test]
    fn every_value_round_trips_and_every_cut_fails_at_a_read(value in rich()) {
        for compact in [false, true] {
            let (bytes, back) = if compact {
                let bytes = kestrum::encode_to_vec_with(&value, config::compact()).unwrap();
                let back = kestrum::decode_from_slice_with(&bytes, (), config::compact());
                cuts_fail_at_a_read(&value, config::compact())?;
                (bytes, back)
            } else {
                let bytes = kestrum::encode_to_vec(&value).unwrap();
                let back = kestrum::decode_from_slice(&bytes, ());
                cuts_fail_at_a_read(&value, config::standard())?;
                (bytes, back)
            };
            prop_assert_eq!(back, Ok((value.clone(), bytes.len())));
        }
    }
}
