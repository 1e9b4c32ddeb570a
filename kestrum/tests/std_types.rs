//! The standard library's collections, pointers, cells, locks and values:
//! their pinned bytes, round trips through every entry point, borrowing,
//! and the values that cannot be encoded or decoded.

use std::borrow::Cow;
use std::cell::{Cell, RefCell};
use std::cmp::Reverse;
use std::collections::hash_map::DefaultHasher;
use std::collections::{BTreeMap, BTreeSet, BinaryHeap, HashMap, HashSet, LinkedList, VecDeque};
use std::ffi::{CStr, CString, OsStr, OsString};
use std::fmt::Debug;
use std::hash::BuildHasherDefault;
use std::marker::PhantomData;
use std::net::{IpAddr, Ipv4Addr, Ipv6Addr, SocketAddr, SocketAddrV4, SocketAddrV6};
use std::num::{
    NonZeroI128, NonZeroI16, NonZeroI32, NonZeroI64, NonZeroI8, NonZeroIsize, NonZeroU128,
    NonZeroU16, NonZeroU32, NonZeroU64, NonZeroU8, NonZeroUsize, Wrapping,
};
use std::ops::Bound;
use std::path::{Path, PathBuf};
use std::rc::Rc;
use std::sync::atomic::{
    AtomicBool, AtomicI16, AtomicI32, AtomicI64, AtomicI8, AtomicIsize, AtomicU16, AtomicU32,
    AtomicU64, AtomicU8, AtomicUsize,
};
use std::sync::{Arc, Mutex, RwLock};
use std::time::{Duration, SystemTime, UNIX_EPOCH};

use kestrum::de::Decoder;
use kestrum::error::{AllowedEnumVariants, DecodeError, EncodeError};
use kestrum::{BorrowDecode, Decode, Encode};

/// What decoding gave, without the value.
type Outcome = Result<(), DecodeError>;

/// A hasher that is the same in every map, so that two maps built alike
/// iterate alike.
type Fixed = BuildHasherDefault<DefaultHasher>;

/// Encodes `value` through a vector and a writer (which must agree), and
/// decodes it back from a slice, borrowing from a slice, and from a reader
/// that must stop at the value's end. Returns the three decoded values.
fn decode_three_ways<T>(value: &T) -> [T; 3]
where
    T: Encode + Decode + BorrowDecode<'static> + Debug,
{
    let bytes = kestrum::encode_to_vec(value).unwrap();
    assert_eq!(kestrum::encoded_size(value), Ok(bytes.len()), "{:?}", value);
    let mut written = Vec::new();
    assert_eq!(
        kestrum::encode_into_std_write(value, &mut written),
        Ok(bytes.len())
    );
    assert_eq!(written, bytes, "written bytes of {:?}", value);

    let (owned, read): (T, usize) = kestrum::decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(read, bytes.len(), "{:?}", value);
    // What is borrowed may point into the input for the rest of the run.
    let input: &'static [u8] = Box::leak(bytes.clone().into_boxed_slice());
    let (borrowed, read): (T, usize) = kestrum::borrow_decode_from_slice(input, ()).unwrap();
    assert_eq!(read, bytes.len(), "{:?}", value);
    let stream = [&bytes[..], b"next"].concat();
    let mut reader = &stream[..];
    let streamed: T = kestrum::decode_from_std_read(&mut reader, ()).unwrap();
    assert_eq!(reader, b"next", "the reader read past {:?}", value);
    [owned, borrowed, streamed]
}

fn round_trip<T>(value: T)
where
    T: Encode + Decode + BorrowDecode<'static> + PartialEq + Debug,
{
    for decoded in decode_three_ways(&value) {
        assert_eq!(decoded, value);
    }
}

/// For types without `PartialEq` (locks, atomics, heaps), whose `Debug`
/// shows their contents.
fn round_trip_debug<T>(value: T)
where
    T: Encode + Decode + BorrowDecode<'static> + Debug,
{
    for decoded in decode_three_ways(&value) {
        assert_eq!(format!("{:?}", decoded), format!("{:?}", value));
    }
}

macro_rules! round_trips {
    ($($value:expr),* $(,)?) => {$( round_trip($value); )*};
}

macro_rules! round_trips_debug {
    ($($value:expr),* $(,)?) => {$( round_trip_debug($value); )*};
}

fn strings(words: &[&str]) -> Vec<String> {
    words.iter().map(|word| word.to_string()).collect()
}

/// A deque whose elements wrap around the end of its buffer: pushing to
/// the front of a deque that starts at the buffer's start wraps.
fn wrapped_deque() -> VecDeque<u16> {
    let mut deque = VecDeque::from(vec![2, 3]);
    deque.push_front(1);
    deque.push_front(0);
    assert!(!deque.as_slices().1.is_empty(), "{:?}", deque.as_slices());
    deque
}

#[test]
fn collections_round_trip() {
    let words = strings(&["", "a", "héllo"]);
    let nested: HashMap<String, Vec<HashSet<u16>>> = [
        ("none".to_string(), vec![]),
        (
            "two".to_string(),
            vec![HashSet::new(), [1, u16::MAX].into_iter().collect()],
        ),
    ]
    .into_iter()
    .collect();
    round_trips!(
        VecDeque::<u8>::new(),
        VecDeque::from(vec![u64::MAX]),
        wrapped_deque(),
        words.iter().cloned().collect::<VecDeque<_>>(),
        LinkedList::<u8>::new(),
        words.iter().cloned().collect::<LinkedList<_>>(),
        BTreeSet::<i64>::new(),
        [i64::MIN, 0, i64::MAX].into_iter().collect::<BTreeSet<_>>(),
        HashSet::<String>::new(),
        words.iter().cloned().collect::<HashSet<_>>(),
        (0..100u32).collect::<HashSet<u32, Fixed>>(),
        BTreeMap::<u8, String>::new(),
        [(1u8, "one".to_string())]
            .into_iter()
            .collect::<BTreeMap<_, _>>(),
        [(u8::MAX, vec![Some('x')]), (0, vec![None])]
            .into_iter()
            .collect::<BTreeMap<_, _>>(),
        HashMap::<u8, u8>::new(),
        [(7u8, "seven".to_string())]
            .into_iter()
            .collect::<HashMap<_, _>>(),
        nested,
        (0..50u64)
            .map(|key| (key, key * 3))
            .collect::<HashMap<_, _, Fixed>>(),
        vec![BTreeMap::from([(1u8, VecDeque::from(vec![2u8]))])],
    );
    // A heap keeps the order of its backing array, not only its elements.
    round_trips_debug!(
        BinaryHeap::<u8>::new(),
        BinaryHeap::from(vec![5u32, 1, 8, 3, 9, 2, 9, 0]),
        BinaryHeap::from(words),
    );
}

/// Element types that encode to nothing.
#[derive(Debug, Clone, Copy, PartialEq, Eq, Hash, PartialOrd, Ord, Encode, Decode)]
struct Unit;

#[derive(Debug, Clone, PartialEq, Encode, Decode)]
struct EmptyTuple();

#[derive(Debug, PartialEq, Encode, Decode)]
struct EmptyFields {
    units: Vec<()>,
    structs: Vec<Unit>,
    phantoms: Vec<PhantomData<u8>>,
}

/// What holds more elements than bytes follow its length decodes too: every
/// collection of elements that take no bytes, from a slice, borrowed and
/// from a reader (whose `round_trip` input has more bytes after the value).
#[test]
fn collections_of_elements_that_encode_to_nothing_round_trip() {
    let mut units_heap = BinaryHeap::new();
    units_heap.extend([(), ()]);
    round_trips!(
        vec![(); 5],
        vec![Unit; 3],
        EmptyFields {
            units: vec![(); 4],
            structs: vec![Unit; 4],
            phantoms: vec![PhantomData; 4],
        },
        vec![EmptyTuple(), EmptyTuple()],
        vec![[0u8; 0]; 6],
        vec![[Unit; 4]; 2],
        vec![((), PhantomData::<String>); 3],
        vec![vec![(); 3], vec![], vec![(); 1]],
        BTreeSet::from([Unit]),
        HashSet::from([()]),
        vec![(); 7].into_boxed_slice(),
        Rc::<[Unit]>::from(vec![Unit; 2]),
        Arc::<[()]>::from(vec![(); 9]),
        VecDeque::from(vec![(); 3]),
        LinkedList::from([Unit, Unit]),
        BTreeMap::from([((), ())]),
        HashMap::from([(Unit, ())]),
        BTreeMap::from([(1u8, ()), (2, ())]),
        HashMap::from([((), 5u8)]),
        kestrum::serde::Compat(vec![(); 4]),
        kestrum::serde::Compat(BTreeMap::from([((), ())])),
    );
    round_trips_debug!(units_heap);
}

#[test]
fn pointers_cells_and_locks_round_trip() {
    round_trips!(
        Rc::new(5u8),
        Rc::new(Rc::new("shared".to_string())),
        Arc::new(vec![Arc::new(1i32), Arc::new(-1)]),
        Rc::<str>::from(""),
        Rc::<str>::from("héllo"),
        Arc::<str>::from("x"),
        Rc::<[u16]>::from(vec![]),
        Rc::<[u16]>::from(vec![1, u16::MAX]),
        Arc::<[String]>::from(strings(&["a", "bc"])),
        Cow::<'static, str>::Borrowed("borrowed"),
        Cow::<'static, str>::Owned(String::new()),
        Cow::<'static, [u8]>::Borrowed(&[0, 255]),
        Cow::<'static, [u32]>::Owned(vec![u32::MAX]),
        Cow::<'static, u64>::Owned(u64::MAX),
        Cow::<'static, Path>::Borrowed(Path::new("a/b")),
        Cow::<'static, OsStr>::Owned(OsString::from("c")),
        Cow::<'static, CStr>::Owned(CString::new("d").unwrap()),
        Cell::new(u32::MAX),
        Cell::new(Some('z')),
        RefCell::new(strings(&["in", "cell"])),
        Rc::new(RefCell::new(VecDeque::from(vec![None, Some(1u8)]))),
    );
    round_trips_debug!(
        Mutex::new(7u8),
        RwLock::new(strings(&["locked"])),
        Arc::new(Mutex::new(BTreeMap::from([(1u8, 2u8)]))),
    );
}

macro_rules! non_zero_extremes {
    ($($ty:ident: $int:ty),*) => {$(
        round_trip($ty::new(<$int>::MIN).or($ty::new(1)).unwrap());
        round_trip($ty::new(<$int>::MAX).unwrap());
        round_trip($ty::new(<$int>::MAX - 1).unwrap());
    )*};
}

#[test]
fn values_round_trip() {
    round_trips!(
        Ok::<u8, String>(u8::MAX),
        Err::<u8, String>("failed".to_string()),
        Ok::<(), ()>(()),
        Err::<Result<u8, u8>, Vec<u8>>(vec![]),
        Duration::ZERO,
        Duration::MAX,
        Duration::new(1, 999_999_999),
        Duration::from_nanos(1),
        UNIX_EPOCH,
        UNIX_EPOCH + Duration::new(4_102_444_800, 123),
        SystemTime::now(),
        Wrapping(u64::MAX),
        Reverse("reversed".to_string()),
        0u8..0,
        i32::MIN..i32::MAX,
        1..=u64::MAX,
        (-5i32)..,
        ..7u8,
        ..=i8::MIN,
        ..,
        Bound::Included("edge".to_string()),
        Bound::Excluded(0u8),
        Bound::<u8>::Unbounded,
        Ipv4Addr::UNSPECIFIED,
        Ipv4Addr::BROADCAST,
        Ipv6Addr::LOCALHOST,
        Ipv6Addr::new(0xffff, 0, 1, 2, 3, 4, 5, 0xfffe),
        IpAddr::V4(Ipv4Addr::new(10, 0, 0, 1)),
        IpAddr::V6(Ipv6Addr::UNSPECIFIED),
        SocketAddrV4::new(Ipv4Addr::LOCALHOST, 0),
        SocketAddrV4::new(Ipv4Addr::BROADCAST, u16::MAX),
        SocketAddrV6::new(Ipv6Addr::LOCALHOST, u16::MAX, u32::MAX, u32::MAX),
        SocketAddr::V4(SocketAddrV4::new(Ipv4Addr::new(192, 168, 1, 2), 443)),
        SocketAddr::V6(SocketAddrV6::new(Ipv6Addr::LOCALHOST, 8080, 1, 2)),
        PathBuf::new(),
        PathBuf::from("dir/file name.txt"),
        PathBuf::from("/é/ü"),
        OsString::new(),
        OsString::from("text"),
        CString::default(),
        CString::new("hello").unwrap(),
        vec![(
            Ok::<Duration, IpAddr>(Duration::from_secs(3)),
            Some(Bound::Excluded(2u8))
        )],
    );
    non_zero_extremes!(
        NonZeroU8: u8,
        NonZeroU16: u16,
        NonZeroU32: u32,
        NonZeroU64: u64,
        NonZeroU128: u128,
        NonZeroUsize: usize,
        NonZeroI8: i8,
        NonZeroI16: i16,
        NonZeroI32: i32,
        NonZeroI64: i64,
        NonZeroI128: i128,
        NonZeroIsize: isize
    );
    round_trips_debug!(
        AtomicBool::new(true),
        AtomicU8::new(u8::MAX),
        AtomicI8::new(i8::MIN),
        AtomicU16::new(u16::MAX),
        AtomicI16::new(i16::MIN),
        AtomicU32::new(u32::MAX),
        AtomicI32::new(i32::MIN),
        AtomicU64::new(u64::MAX),
        AtomicI64::new(i64::MIN),
        AtomicUsize::new(usize::MAX),
        AtomicIsize::new(isize::MIN),
    );
}

#[cfg(unix)]
#[test]
fn paths_and_os_strings_that_are_not_unicode_round_trip_on_unix() {
    use std::os::unix::ffi::OsStrExt;

    let raw: &[u8] = b"dir/\xff\xfe name";
    let os = OsStr::from_bytes(raw);
    round_trip(os.to_os_string());
    round_trip(PathBuf::from(os));
    assert_eq!(
        kestrum::encode_to_vec(Path::new(os)).unwrap(),
        kestrum::encode_to_vec(raw).unwrap()
    );
    let bytes = kestrum::encode_to_vec(os).unwrap();
    let (path, _): (&Path, usize) = kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(path.as_os_str().as_bytes(), raw);
    // The same bytes are no `String`.
    assert!(matches!(
        kestrum::decode_from_slice::<String, _>(&bytes, ())
            .as_ref()
            .map_err(DecodeError::kind),
        Err(DecodeError::Utf8(_))
    ));
}

/// `len` as the format's `u64` prefix followed by `rest`.
fn prefixed(len: u64, rest: &[u8]) -> Vec<u8> {
    [&len.to_le_bytes()[..], rest].concat()
}

fn bytes_of<T: Encode + ?Sized>(value: &T) -> Vec<u8> {
    kestrum::encode_to_vec(value).unwrap()
}

#[test]
fn bytes_are_pinned() {
    let v6 = Ipv6Addr::new(0x2001, 0xdb8, 0, 0, 0, 0, 0, 1);
    let v6_octets = [0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1];
    let cases: Vec<(&str, Vec<u8>, Vec<u8>)> = vec![
        (
            "HashMap with one entry",
            bytes_of(&HashMap::from([(7u8, "a".to_string())])),
            [prefixed(1, &[7]), prefixed(1, b"a")].concat(),
        ),
        (
            "BTreeMap with two entries, in key order",
            bytes_of(&BTreeMap::from([(2u16, false), (1u16, true)])),
            prefixed(2, &[1, 0, 1, 2, 0, 0]),
        ),
        ("Ok", bytes_of(&Ok::<u8, u16>(5)), vec![0, 0, 0, 0, 5]),
        ("Err", bytes_of(&Err::<u8, u16>(5)), vec![1, 0, 0, 0, 5, 0]),
        (
            "Duration",
            bytes_of(&Duration::new(1, 2)),
            vec![1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0],
        ),
        (
            "SystemTime",
            bytes_of(&(UNIX_EPOCH + Duration::new(258, 3))),
            vec![2, 1, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0],
        ),
        (
            "IpAddr::V4",
            bytes_of(&IpAddr::V4(Ipv4Addr::new(127, 0, 0, 1))),
            vec![0, 0, 0, 0, 127, 0, 0, 1],
        ),
        (
            "IpAddr::V6",
            bytes_of(&IpAddr::V6(v6)),
            [&[1, 0, 0, 0][..], &v6_octets].concat(),
        ),
        (
            "SocketAddrV6",
            bytes_of(&SocketAddrV6::new(v6, 0x1f90, 0x0102_0304, 5)),
            [&v6_octets[..], &[0x90, 0x1f], &[4, 3, 2, 1], &[5, 0, 0, 0]].concat(),
        ),
        (
            "SocketAddr::V4",
            bytes_of(&SocketAddr::from(([1, 2, 3, 4], 0x0102))),
            vec![0, 0, 0, 0, 1, 2, 3, 4, 2, 1],
        ),
        (
            "Bound::Included",
            bytes_of(&Bound::Included(3u8)),
            vec![0, 0, 0, 0, 3],
        ),
        (
            "Bound::Excluded",
            bytes_of(&Bound::Excluded(3u8)),
            vec![1, 0, 0, 0, 3],
        ),
        (
            "Bound::Unbounded",
            bytes_of(&Bound::<u8>::Unbounded),
            vec![2, 0, 0, 0],
        ),
        ("Range", bytes_of(&(1u8..9)), vec![1, 9]),
        ("RangeInclusive", bytes_of(&(1u8..=9)), vec![1, 9]),
        (
            "NonZeroU16",
            bytes_of(&NonZeroU16::new(0x0102).unwrap()),
            vec![2, 1],
        ),
        (
            "NonZeroUsize, as u64",
            bytes_of(&NonZeroUsize::new(1).unwrap()),
            vec![1, 0, 0, 0, 0, 0, 0, 0],
        ),
        (
            "Cow<str>",
            bytes_of(&Cow::Borrowed("hi")),
            prefixed(2, b"hi"),
        ),
        (
            "Rc<[u8]>",
            bytes_of(&Rc::<[u8]>::from(vec![1, 2])),
            prefixed(2, &[1, 2]),
        ),
        (
            "PathBuf",
            bytes_of(&PathBuf::from("a/b")),
            prefixed(3, b"a/b"),
        ),
        (
            "CString, without its nul",
            bytes_of(&CString::new("ab").unwrap()),
            prefixed(2, b"ab"),
        ),
        ("Mutex", bytes_of(&Mutex::new(0x0102u16)), vec![2, 1]),
        (
            "AtomicUsize, as u64",
            bytes_of(&AtomicUsize::new(3)),
            vec![3, 0, 0, 0, 0, 0, 0, 0],
        ),
    ];
    for (what, actual, expected) in cases {
        assert_eq!(actual, expected, "{}", what);
    }
}

/// Each sequence is the bytes of a `Vec` of its elements in iteration
/// order, each map those of a `Vec` of its pairs, each pointer, cell and
/// wrapper those of its value, so that one can be read as another.
#[test]
fn related_types_share_bytes() {
    let deque = wrapped_deque();
    let heap = BinaryHeap::from(vec![4u8, 9, 1, 7]);
    let hash_set: HashSet<u32> = (0..20).collect();
    let hash_map: HashMap<u8, i8> = (0..20).map(|key| (key, -(key as i8))).collect();
    let btree_map = BTreeMap::from([(3u8, 'c'), (1, 'a')]);
    let path = "dir/é";
    let cases: Vec<(&str, Vec<u8>, Vec<u8>)> = vec![
        (
            "VecDeque",
            bytes_of(&deque),
            bytes_of(&deque.iter().collect::<Vec<_>>()),
        ),
        (
            "LinkedList",
            bytes_of(&deque.iter().collect::<LinkedList<_>>()),
            bytes_of(&deque.iter().collect::<Vec<_>>()),
        ),
        (
            "BinaryHeap",
            bytes_of(&heap),
            bytes_of(&heap.iter().collect::<Vec<_>>()),
        ),
        (
            "BTreeSet",
            bytes_of(&BTreeSet::from([3u8, 1, 2])),
            bytes_of(&vec![1u8, 2, 3]),
        ),
        (
            "HashSet",
            bytes_of(&hash_set),
            bytes_of(&hash_set.iter().collect::<Vec<_>>()),
        ),
        (
            "HashMap",
            bytes_of(&hash_map),
            bytes_of(&hash_map.iter().collect::<Vec<_>>()),
        ),
        (
            "BTreeMap",
            bytes_of(&btree_map),
            bytes_of(&vec![(1u8, 'a'), (3, 'c')]),
        ),
        ("Rc", bytes_of(&Rc::new(5u32)), bytes_of(&Box::new(5u32))),
        ("Arc<str>", bytes_of(&Arc::<str>::from("s")), bytes_of("s")),
        (
            "Arc<[T]>",
            bytes_of(&Arc::<[i8]>::from(vec![-1])),
            bytes_of(&vec![-1i8]),
        ),
        (
            "Cow<[u32]>",
            bytes_of(&Cow::<[u32]>::Owned(vec![9])),
            bytes_of(&vec![9u32]),
        ),
        ("Cell", bytes_of(&Cell::new(-3i64)), bytes_of(&-3i64)),
        ("RefCell", bytes_of(&RefCell::new('q')), bytes_of(&'q')),
        ("RwLock", bytes_of(&RwLock::new(true)), bytes_of(&true)),
        ("Wrapping", bytes_of(&Wrapping(7u8)), bytes_of(&7u8)),
        ("Reverse", bytes_of(&Reverse(-7i16)), bytes_of(&-7i16)),
        (
            "AtomicBool",
            bytes_of(&AtomicBool::new(true)),
            bytes_of(&true),
        ),
        ("AtomicI32", bytes_of(&AtomicI32::new(-9)), bytes_of(&-9i32)),
        ("Path", bytes_of(Path::new(path)), bytes_of(path)),
        ("OsString", bytes_of(&OsString::from(path)), bytes_of(path)),
        (
            "CStr",
            bytes_of(CStr::from_bytes_with_nul(b"ab\0").unwrap()),
            bytes_of("ab"),
        ),
    ];
    for (what, actual, expected) in cases {
        assert_eq!(actual, expected, "{}", what);
    }

    // A map's bytes decode as either map, in whatever order they come.
    let bytes = bytes_of(&hash_map);
    let (as_btree, _): (BTreeMap<u8, i8>, usize) = kestrum::decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(as_btree, hash_map.iter().map(|(k, v)| (*k, *v)).collect());
}

#[derive(Debug, PartialEq, Encode, Decode)]
struct OwnedCows<'a> {
    text: Cow<'a, str>,
    bytes: Cow<'a, [u8]>,
    numbers: Cow<'a, [u32]>,
    number: Cow<'a, u64>,
}

/// The common shape of a `Cow` field: text that is usually a literal.
#[derive(Debug, PartialEq, Encode, Decode)]
struct StaticCows {
    name: Cow<'static, str>,
    tags: Vec<Cow<'static, str>>,
}

#[derive(Debug, PartialEq, Encode, BorrowDecode)]
struct BorrowingWithCows<'a> {
    text: Cow<'a, str>,
    path: Cow<'a, Path>,
    raw: &'a [u8],
}

/// A `Cow` decodes owned under both traits, so that a `Cow<'static, str>`
/// field works in a `#[derive(Decode)]` type (whose `BorrowDecode` impl must
/// hold for every input lifetime); the references `&str`, `&[u8]`, `&Path`
/// and `&OsStr` are what borrows.
#[test]
fn cows_decode_owned_and_references_borrow() {
    // Takes the `Cow` itself: what it asks is which variant it is.
    #[allow(clippy::ptr_arg)]
    fn owned<T: ?Sized + ToOwned>(cow: &Cow<T>) -> bool {
        matches!(cow, Cow::Owned(_))
    }

    let bytes = bytes_of("text");
    let (text, _): (Cow<str>, usize) = kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert!(owned(&text) && text == "text");
    let (text, _): (Cow<str>, usize) = kestrum::decode_from_slice(&bytes, ()).unwrap();
    assert!(owned(&text) && text == "text");
    let (path, _): (Cow<Path>, usize) = kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert!(owned(&path) && path == Path::new("text"));
    let (c, _): (Cow<CStr>, usize) = kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert!(owned(&c) && c.to_bytes() == b"text");
    let (path, _): (&Path, usize) = kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(path.to_str().unwrap().as_ptr(), bytes[8..].as_ptr());
    let (os, _): (&OsStr, usize) = kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(os.to_str().unwrap().as_ptr(), bytes[8..].as_ptr());

    let owned_cows = OwnedCows {
        text: Cow::Borrowed("t"),
        bytes: Cow::Owned(vec![1, 2]),
        numbers: Cow::Borrowed(&[u32::MAX]),
        number: Cow::Owned(9),
    };
    let bytes = bytes_of(&owned_cows);
    let (decoded, _): (OwnedCows, usize) = kestrum::decode_from_slice(&bytes, ()).unwrap();
    assert!(owned(&decoded.text) && decoded == owned_cows);
    let (decoded, _): (OwnedCows, usize) = kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert!(owned(&decoded.text) && decoded == owned_cows);

    let statics = StaticCows {
        name: Cow::Borrowed("literal"),
        tags: vec![Cow::Owned("made".to_string()), Cow::Borrowed("")],
    };
    let bytes = bytes_of(&statics);
    let (decoded, _): (StaticCows, usize) = kestrum::decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(decoded, statics);
    let (decoded, _): (StaticCows, usize) = kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(decoded, statics);

    let value = BorrowingWithCows {
        text: Cow::Owned("name".to_string()),
        path: Cow::Borrowed(Path::new("/tmp/x")),
        raw: &[3],
    };
    let bytes = bytes_of(&value);
    let (decoded, _): (BorrowingWithCows, usize) =
        kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(decoded, value);
    assert_eq!(decoded.raw.as_ptr(), bytes[bytes.len() - 1..].as_ptr());
}

/// Containers hand borrowing on to what they hold.
#[test]
fn containers_of_borrowed_values_borrow() {
    let map = BTreeMap::from([("b", vec![&b"x"[..]]), ("a", vec![])]);
    let bytes = bytes_of(&map);
    let (back, _): (BTreeMap<&str, Vec<&[u8]>>, usize) =
        kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(back, map);
    let input = bytes.as_ptr_range();
    assert!(back.keys().all(|key| input.contains(&key.as_ptr())));

    type Borrowing<'a> = (
        HashMap<&'a str, Cow<'a, str>>,
        Rc<&'a str>,
        Result<u8, &'a str>,
        Bound<&'a str>,
        VecDeque<&'a str>,
    );
    let value: Borrowing = (
        HashMap::from([("k", Cow::Borrowed("v"))]),
        Rc::new("rc"),
        Err::<u8, &str>("err"),
        Bound::Included("low"),
        VecDeque::from(vec!["d"]),
    );
    let bytes = bytes_of(&value);
    let (back, _): (Borrowing, usize) = kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(back, value);
}

/// A value whose decoding looks a word up in the context: the containers
/// pass the context through to it.
#[derive(Debug, PartialEq, Eq, Hash, PartialOrd, Ord, Clone, Encode)]
struct Word(u8);

impl Decode<Vec<u8>> for Word {
    fn decode<D: Decoder<Context = Vec<u8>>>(decoder: &mut D) -> Result<Self, DecodeError> {
        let index = u8::decode(decoder)?;
        let word = decoder.context().get(usize::from(index)).copied();
        word.map(Word).ok_or(DecodeError::Message("no such word"))
    }
}

#[test]
fn containers_pass_the_context_on() {
    type Words = (
        HashMap<Word, Rc<Word>>,
        BTreeSet<Word>,
        Result<Word, Word>,
        Cow<'static, [Word]>,
    );
    let value: Words = (
        HashMap::from([(Word(0), Rc::new(Word(1)))]),
        BTreeSet::from([Word(1)]),
        Err(Word(0)),
        Cow::Owned(vec![Word(1)]),
    );
    let bytes = bytes_of(&value);
    let (back, _): (Words, usize) = kestrum::decode_from_slice(&bytes, vec![10, 20]).unwrap();
    assert_eq!(
        back,
        (
            HashMap::from([(Word(10), Rc::new(Word(20)))]),
            BTreeSet::from([Word(20)]),
            Err(Word(10)),
            Cow::Owned(vec![Word(20)]),
        )
    );
}

fn decode<T: Decode + Debug>(bytes: &[u8]) -> Result<T, DecodeError> {
    kestrum::decode_from_slice::<T, _>(bytes, ()).map(|(value, _)| value)
}

/// The result of decoding `bytes` as `T` from a slice, which decoding them
/// borrowed and from a reader must give too.
fn decode_every_way<T: Decode + for<'de> BorrowDecode<'de> + Debug>(bytes: &[u8]) -> Outcome {
    let owned = decode::<T>(bytes).map(|_| ());
    let borrowed = kestrum::borrow_decode_from_slice::<T, _>(bytes, ()).map(|_| ());
    let streamed = kestrum::decode_from_std_read::<T, _, _>(bytes, ()).map(|_| ());
    assert_eq!(borrowed, owned, "borrowed");
    // The same error, placed at the same byte, all three ways.
    assert_eq!(streamed, owned, "from a reader");
    owned.map_err(|error| error.kind().clone())
}

fn secs_nanos(secs: u64, nanos: u32) -> Vec<u8> {
    [secs.to_le_bytes().as_slice(), &nanos.to_le_bytes()].concat()
}

macro_rules! zero_non_zero {
    ($($ty:ident: $width:literal),*) => {
        vec![$((
            stringify!($ty),
            decode_every_way::<$ty>(&[0; $width]),
            DecodeError::OutOfRange { type_name: stringify!($ty) },
        )),*]
    };
}

#[test]
fn values_outside_their_type_are_refused() {
    let mut cases: Vec<(&str, Outcome, DecodeError)> = zero_non_zero!(
        NonZeroU8: 1, NonZeroU16: 2, NonZeroU32: 4, NonZeroU64: 8, NonZeroU128: 16,
        NonZeroUsize: 8, NonZeroI8: 1, NonZeroI16: 2, NonZeroI32: 4, NonZeroI64: 8,
        NonZeroI128: 16, NonZeroIsize: 8
    );
    let duration = DecodeError::OutOfRange {
        type_name: "Duration",
    };
    let two = &AllowedEnumVariants::Range { min: 0, max: 1 };
    cases.extend(vec![
        (
            "Duration with a second of nanoseconds",
            decode_every_way::<Duration>(&secs_nanos(0, 1_000_000_000)),
            duration.clone(),
        ),
        (
            "Duration whose nanoseconds would carry past the seconds",
            decode_every_way::<Duration>(&secs_nanos(u64::MAX, u32::MAX)),
            duration.clone(),
        ),
        (
            "SystemTime with bad nanoseconds",
            decode_every_way::<SystemTime>(&secs_nanos(0, 1_000_000_000)),
            duration,
        ),
        (
            "SystemTime past what the platform holds",
            decode_every_way::<SystemTime>(&secs_nanos(u64::MAX, 0)),
            DecodeError::OutOfRange {
                type_name: "SystemTime",
            },
        ),
        (
            "CString with an interior nul",
            decode_every_way::<CString>(&prefixed(3, b"a\0b")),
            DecodeError::InteriorNul { position: 1 },
        ),
        (
            "Result variant 2",
            decode_every_way::<Result<u8, u8>>(&[2, 0, 0, 0, 0]),
            DecodeError::UnexpectedVariant {
                found: 2,
                type_name: "Result",
                allowed: two,
            },
        ),
        (
            "Bound variant 3",
            decode_every_way::<Bound<u8>>(&[3, 0, 0, 0]),
            DecodeError::UnexpectedVariant {
                found: 3,
                type_name: "Bound",
                allowed: &AllowedEnumVariants::Range { min: 0, max: 2 },
            },
        ),
        (
            "IpAddr variant 2",
            decode_every_way::<IpAddr>(&[2, 0, 0, 0, 1, 2, 3, 4]),
            DecodeError::UnexpectedVariant {
                found: 2,
                type_name: "IpAddr",
                allowed: two,
            },
        ),
        (
            "SocketAddr variant 7",
            decode_every_way::<SocketAddr>(&[7, 0, 0, 0]),
            DecodeError::UnexpectedVariant {
                found: 7,
                type_name: "SocketAddr",
                allowed: two,
            },
        ),
        (
            "truncated Ipv6Addr",
            decode_every_way::<Ipv6Addr>(&[0; 15]),
            DecodeError::UnexpectedEnd { additional: 1 },
        ),
    ]);
    for (what, result, expected) in cases {
        assert_eq!(result, Err(expected), "{}", what);
    }
    let max = decode::<Duration>(&secs_nanos(u64::MAX, 999_999_999));
    assert_eq!(max, Ok(Duration::MAX));
}

#[test]
fn values_the_format_cannot_hold_fail_to_encode() {
    let borrowed = RefCell::new(1u8);
    let guard = borrowed.borrow_mut();
    assert_eq!(
        kestrum::encode_to_vec(&borrowed),
        Err(EncodeError::AlreadyBorrowed {
            type_name: "RefCell"
        })
    );
    drop(guard);
    // Shared borrows do not stop it.
    let _shared = borrowed.borrow();
    assert_eq!(kestrum::encode_to_vec(&borrowed), Ok(vec![1]));

    let mutex = Mutex::new(1u8);
    let lock = RwLock::new(1u8);
    let _ = std::panic::catch_unwind(|| {
        let _held = mutex.lock().unwrap();
        let _written = lock.write().unwrap();
        panic!("poisoning the locks on purpose");
    });
    assert!(mutex.is_poisoned() && lock.is_poisoned());
    let poisoned = |type_name| Err(EncodeError::LockPoisoned { type_name });
    assert_eq!(kestrum::encode_to_vec(&mutex), poisoned("Mutex"));
    assert_eq!(kestrum::encode_to_vec(&lock), poisoned("RwLock"));

    let before = UNIX_EPOCH - Duration::from_nanos(1);
    assert_eq!(
        kestrum::encode_to_vec(&before),
        Err(EncodeError::TimeBeforeEpoch)
    );
    // The other sinks report the same errors.
    assert_eq!(
        kestrum::encoded_size(&(0u8, before)),
        Err(EncodeError::TimeBeforeEpoch)
    );
    assert_eq!(
        kestrum::encode_into_std_write(&mutex, Vec::new()).map(|_| vec![]),
        poisoned("Mutex")
    );
}

/// Two copies of `entry` after a length of two.
fn twice(entry: &[u8]) -> Vec<u8> {
    prefixed(2, &entry.repeat(2))
}

#[test]
fn a_repeated_key_is_refused_by_every_map_and_set() {
    let key = [5u8];
    let entry = [5u8, 1];
    let duplicate = |type_name| Err(DecodeError::DuplicateKey { type_name });
    let cases: Vec<(&str, Outcome, Outcome)> = vec![
        (
            "HashMap",
            decode_every_way::<HashMap<u8, u8>>(&twice(&entry)),
            duplicate("HashMap"),
        ),
        (
            "HashMap with another hasher",
            decode_every_way::<HashMap<u8, u8, Fixed>>(&twice(&entry)),
            duplicate("HashMap"),
        ),
        (
            "BTreeMap",
            decode_every_way::<BTreeMap<u8, u8>>(&twice(&entry)),
            duplicate("BTreeMap"),
        ),
        (
            "HashSet",
            decode_every_way::<HashSet<u8>>(&twice(&key)),
            duplicate("HashSet"),
        ),
        (
            "BTreeSet",
            decode_every_way::<BTreeSet<u8>>(&twice(&key)),
            duplicate("BTreeSet"),
        ),
        (
            "borrowed keys",
            kestrum::borrow_decode_from_slice::<HashMap<&str, u8>, _>(
                &twice(&[&prefixed(1, b"k")[..], &[0]].concat()),
                (),
            )
            .map(|_| ()),
            // Placed at the repeated key: after the length and the first entry.
            duplicate("HashMap").map_err(|error| error.at(18)),
        ),
        // Equal values under distinct keys, and sequences, are not keys.
        (
            "distinct keys",
            decode_every_way::<BTreeMap<u8, u8>>(&prefixed(2, &[1, 0, 2, 0])),
            Ok(()),
        ),
        (
            "VecDeque",
            decode_every_way::<VecDeque<u8>>(&twice(&key)),
            Ok(()),
        ),
        (
            "BinaryHeap",
            decode_every_way::<BinaryHeap<u8>>(&twice(&key)),
            Ok(()),
        ),
    ];
    for (what, result, expected) in cases {
        assert_eq!(result, expected, "{}", what);
    }
}
