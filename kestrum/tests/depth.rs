//! Nesting depth: hostile input that nests a recursive type without end
//! stops at the decoder's limit with `DepthLimitExceeded`, on a stack far
//! too small for the nesting it announces, while values nested up to the
//! limit still round-trip, derived or through the serde bridge.

// Some types here only ever fail to decode; their fields are never read.
#![allow(dead_code)]

use std::borrow::Cow;
use std::cmp::Ordering;
use std::collections::{BTreeMap, BTreeSet, BinaryHeap, HashMap, HashSet, LinkedList, VecDeque};
use std::fmt::Debug;
use std::hash::{Hash, Hasher};
use std::rc::Rc;
use std::sync::Arc;

use kestrum::config;
use kestrum::de::{SliceDecoder, DEPTH_LIMIT};
use kestrum::error::{DecodeError, EncodeError};
use kestrum::serde::{BorrowCompat, Compat};
use kestrum::{BorrowDecode, Decode, Encode};

/// Recursive through `Box`, `Vec` and a boxed slice.
#[derive(Debug, Clone, PartialEq, Encode, Decode)]
enum Tree {
    Leaf(u8),
    Node { children: Vec<Tree>, weight: i16 },
    Pair(Box<Tree>, Box<Tree>),
    Forest(Box<[Tree]>),
}

/// Recursive through the shared pointers and the collections of `alloc`.
/// (Not through `Cow<[Self]>`, which Rust 1.63 cannot prove `Clone`; a
/// `Cow<[T]>` decodes through a `Vec`, which nests.)
#[derive(Debug, Clone, PartialEq, Eq, PartialOrd, Ord, Encode, Decode)]
enum Shared<'a> {
    Leaf,
    Rc(Rc<Shared<'a>>),
    Arc(Arc<Shared<'a>>),
    Deque(VecDeque<Shared<'a>>),
    List(LinkedList<Shared<'a>>),
    Set(BTreeSet<Shared<'a>>),
    Map(BTreeMap<u8, Shared<'a>>),
    Slice(Rc<[Shared<'a>]>),
    Text(Cow<'a, str>),
}

/// Recursive through the collections that hash or order their elements.
/// Derived comparisons would need the collections themselves to hash and
/// order; these compare the variant and the size, which is all that
/// decoding them needs.
#[derive(Debug, Encode, Decode)]
enum Tangle {
    Set(HashSet<Tangle>),
    Map(HashMap<u8, Tangle>),
    Heap(BinaryHeap<Tangle>),
}

impl Tangle {
    fn shape(&self) -> (u8, usize) {
        match self {
            Tangle::Set(set) => (0, set.len()),
            Tangle::Map(map) => (1, map.len()),
            Tangle::Heap(heap) => (2, heap.len()),
        }
    }
}

impl PartialEq for Tangle {
    fn eq(&self, other: &Self) -> bool {
        self.shape() == other.shape()
    }
}

impl Eq for Tangle {}

impl PartialOrd for Tangle {
    fn partial_cmp(&self, other: &Self) -> Option<Ordering> {
        Some(self.cmp(other))
    }
}

impl Ord for Tangle {
    fn cmp(&self, other: &Self) -> Ordering {
        self.shape().cmp(&other.shape())
    }
}

impl Hash for Tangle {
    fn hash<H: Hasher>(&self, state: &mut H) {
        self.shape().hash(state)
    }
}

/// Recursive through `Option<Box<_>>`, borrowing from the input.
#[derive(Debug, PartialEq, Encode, BorrowDecode)]
struct Chain<'a> {
    name: &'a str,
    next: Option<Box<Chain<'a>>>,
}

#[derive(Debug, Clone, PartialEq, serde::Serialize, serde::Deserialize)]
enum Expr {
    Number(u8),
    Add(Box<Expr>, Box<Expr>),
}

#[derive(Debug, Clone, PartialEq, serde::Serialize, serde::Deserialize)]
struct Link {
    value: u8,
    next: Option<Box<Link>>,
}

/// Has no value: decoding it reads nothing and nests at once.
#[derive(Debug, Encode, Decode)]
struct Endless(Box<Endless>);

// Transparent types are read as what they wrap: each nests through one
// container alone.
#[derive(Debug, serde::Deserialize)]
#[serde(transparent)]
struct Nest(Option<Box<Nest>>);

#[derive(Debug, serde::Deserialize)]
#[serde(transparent)]
struct Rose(Vec<Rose>);

#[derive(Debug, serde::Deserialize)]
#[serde(transparent)]
struct Dir(BTreeMap<u8, Dir>);

#[derive(Debug, serde::Deserialize)]
struct EndlessNewtype(Box<EndlessNewtype>);

#[derive(Debug, serde::Deserialize)]
struct EndlessStruct {
    next: Box<EndlessStruct>,
}

#[derive(Debug, PartialEq, serde::Serialize, serde::Deserialize)]
struct Path<'a> {
    segment: &'a str,
    #[serde(borrow)]
    parent: Option<Box<Path<'a>>>,
}

/// Far less than hostile input would need to nest as deep as it claims
/// (200,000 levels at a kilobyte or more each), and under a third of the
/// 2 MiB of a default thread: the deepest allowed value fits in it, a map of
/// large enums at each level included, in an unoptimized build of Rust 1.63.
const SMALL_STACK: usize = 640 * 1024;

/// Runs `check` on a thread of `SMALL_STACK` bytes; a stack overflow there
/// kills the test binary.
fn on_small_stack(check: impl FnOnce() + Send + 'static) {
    std::thread::Builder::new()
        .stack_size(SMALL_STACK)
        .spawn(check)
        .unwrap()
        .join()
        .unwrap();
}

const HOSTILE_REPEATS: usize = 200_000;

/// `unit` repeated: each copy opens one more level and never closes it. (A
/// type that has no values opens levels on no input at all.)
fn hostile(unit: &[u8]) -> Vec<u8> {
    unit.repeat(HOSTILE_REPEATS)
}

fn owned<T: Decode>(bytes: &[u8]) -> Option<DecodeError> {
    kestrum::decode_from_slice::<T, _>(bytes, ())
        .err()
        .map(|error| error.kind().clone())
}

fn borrowed<'de, T: BorrowDecode<'de>>(bytes: &'de [u8]) -> Option<DecodeError> {
    kestrum::borrow_decode_from_slice::<T, _>(bytes, ())
        .err()
        .map(|error| error.kind().clone())
}

/// Through `&mut SliceDecoder`, as a caller holding a decoder by reference
/// passes it on: the reference must forward the count.
fn by_reference<T: Decode>(bytes: &[u8]) -> Option<DecodeError> {
    let mut decoder = SliceDecoder::new(bytes, ());
    T::decode(&mut &mut decoder)
        .err()
        .map(|error| error.kind().clone())
}

type Decodes = fn(&[u8]) -> Option<DecodeError>;

#[test]
fn endless_nesting_fails_at_the_limit_without_overflowing_the_stack() {
    on_small_stack(|| {
        let pair = [2, 0, 0, 0];
        let node = [[1, 0, 0, 0].as_slice(), &1u64.to_le_bytes()].concat();
        let forest = [[3, 0, 0, 0].as_slice(), &1u64.to_le_bytes()].concat();
        let chain = [0, 0, 0, 0, 0, 0, 0, 0, 1];
        let add = [1, 0, 0, 0];
        let rose = 1u64.to_le_bytes();
        let dir = [1u64.to_le_bytes().as_slice(), &[0]].concat();
        let cases: [(&str, &[u8], Decodes); 16] = [
            ("Box, owned", &pair, owned::<Tree>),
            ("Box, borrowed", &pair, |b| borrowed::<Tree>(b)),
            ("Box, by reference", &pair, by_reference::<Tree>),
            ("Vec, owned", &node, owned::<Tree>),
            ("Vec, borrowed", &node, |b| borrowed::<Tree>(b)),
            ("boxed slice", &forest, owned::<Tree>),
            ("Option<Box>, borrowed", &chain, |b| borrowed::<Chain>(b)),
            ("serde enum", &add, owned::<Compat<Expr>>),
            ("serde enum, borrowed", &add, |b| {
                borrowed::<BorrowCompat<Expr>>(b)
            }),
            ("Box, no bytes", &[], owned::<Endless>),
            ("serde newtype", &[], owned::<Compat<EndlessNewtype>>),
            ("serde struct", &[], owned::<Compat<EndlessStruct>>),
            ("serde option", &[1], owned::<Compat<Nest>>),
            ("serde seq", &rose, owned::<Compat<Rose>>),
            ("serde map", &dir, owned::<Compat<Dir>>),
            ("serde option, borrowing", &chain, |b| {
                borrowed::<BorrowCompat<Path>>(b)
            }),
        ];
        for (name, unit, decode) in cases {
            let result = decode(&hostile(unit));
            assert_eq!(
                result,
                Some(DecodeError::DepthLimitExceeded { limit: DEPTH_LIMIT }),
                "{name}"
            );
        }
    });
}

/// A variant index, then (for a collection) a length of one, then `key`.
fn variant(index: u8, collection: bool, key: &[u8]) -> Vec<u8> {
    let length: &[u8] = if collection {
        &[1, 0, 0, 0, 0, 0, 0, 0]
    } else {
        &[]
    };
    [&[index, 0, 0, 0][..], length, key].concat()
}

#[test]
fn endless_nesting_through_the_standard_containers_fails_at_the_limit() {
    on_small_stack(|| {
        let cases: Vec<(&str, Vec<u8>, Decodes)> = vec![
            ("Rc", variant(1, false, &[]), owned::<Shared>),
            ("Rc, borrowed", variant(1, false, &[]), |b| {
                borrowed::<Shared>(b)
            }),
            ("Arc", variant(2, false, &[]), owned::<Shared>),
            ("VecDeque", variant(3, true, &[]), owned::<Shared>),
            ("LinkedList", variant(4, true, &[]), owned::<Shared>),
            ("BTreeSet", variant(5, true, &[]), owned::<Shared>),
            ("BTreeMap", variant(6, true, &[0]), owned::<Shared>),
            ("BTreeMap, borrowed", variant(6, true, &[0]), |b| {
                borrowed::<Shared>(b)
            }),
            ("Rc<[T]>", variant(7, true, &[]), owned::<Shared>),
            ("HashSet", variant(0, true, &[]), owned::<Tangle>),
            ("HashMap", variant(1, true, &[0]), owned::<Tangle>),
            ("HashMap, borrowed", variant(1, true, &[0]), |b| {
                borrowed::<Tangle>(b)
            }),
            ("BinaryHeap", variant(2, true, &[]), owned::<Tangle>),
        ];
        for (name, unit, decode) in cases {
            let result = decode(&hostile(&unit));
            assert_eq!(
                result,
                Some(DecodeError::DepthLimitExceeded { limit: DEPTH_LIMIT }),
                "{name}"
            );
        }
    });
}

/// Values nested `levels` deep: derived types count their boxes, vectors
/// and boxed slices; serde types count every enum, the outermost too.
fn pairs(levels: u32) -> Tree {
    (0..levels).fold(Tree::Leaf(0), |inner, level| {
        Tree::Pair(Box::new(inner), Box::new(Tree::Leaf(level as u8)))
    })
}

fn nodes(levels: u32) -> Tree {
    (0..levels).fold(Tree::Leaf(0), |inner, level| Tree::Node {
        children: vec![inner],
        weight: level as i16,
    })
}

fn forests(levels: u32) -> Tree {
    (0..levels).fold(Tree::Leaf(0), |inner, _| Tree::Forest(Box::new([inner])))
}

/// Each level in one of the containers, in turn.
#[allow(clippy::arc_with_non_send_sync)]
fn shared(levels: u32) -> Shared<'static> {
    let leaf = Shared::Text(Cow::Borrowed("leaf"));
    (0..levels).fold(leaf, |inner, level| match level % 7 {
        0 => Shared::Rc(Rc::new(inner)),
        1 => Shared::Arc(Arc::new(inner)),
        2 => Shared::Deque(VecDeque::from(vec![inner])),
        3 => Shared::List(LinkedList::from_iter([inner])),
        4 => Shared::Set(BTreeSet::from([inner])),
        5 => Shared::Map(BTreeMap::from([(level as u8, inner)])),
        _ => Shared::Slice(Rc::from(vec![inner])),
    })
}

fn exprs(levels: u32) -> Expr {
    (1..levels).fold(Expr::Number(0), |inner, level| {
        Expr::Add(Box::new(Expr::Number(level as u8)), Box::new(inner))
    })
}

/// A value nested as deep as the limit allows round-trips, one nested a
/// level deeper is refused.
fn round_trips_up_to_the_limit<T>(name: &str, make: fn(u32) -> T)
where
    T: Encode + Decode + Debug + PartialEq,
{
    let deepest = make(DEPTH_LIMIT);
    let bytes = kestrum::encode_to_vec(&deepest).unwrap();
    assert_eq!(decoded(&bytes), Ok(deepest), "{name}");

    // One level deeper fails to encode under the same setting, and the bytes
    // of a setting that allows it fail to decode under the default one.
    let too_deep = make(DEPTH_LIMIT + 1);
    assert_eq!(
        kestrum::encoded_size(&too_deep),
        Err(EncodeError::DepthLimitExceeded { limit: DEPTH_LIMIT }),
        "{name} one level deeper"
    );
    let deeper = config::standard().with_depth_limit(DEPTH_LIMIT + 1);
    let bytes = kestrum::encode_to_vec_with(&too_deep, deeper).unwrap();
    assert_eq!(
        decoded::<T>(&bytes),
        Err(DecodeError::DepthLimitExceeded { limit: DEPTH_LIMIT }),
        "{name} one level deeper"
    );
    let (raised, _): (T, usize) = kestrum::decode_from_slice_with(&bytes, (), deeper).unwrap();
    assert_eq!(raised, too_deep, "{name} under the raised limit");
}

/// The value `bytes` hold, which must take all of them.
fn decoded<T: Decode>(bytes: &[u8]) -> Result<T, DecodeError> {
    let (value, read) =
        kestrum::decode_from_slice(bytes, ()).map_err(|error| error.kind().clone())?;
    assert_eq!(read, bytes.len());
    Ok(value)
}

#[test]
fn values_nested_up_to_the_limit_round_trip() {
    on_small_stack(|| {
        round_trips_up_to_the_limit("Box", pairs);
        round_trips_up_to_the_limit("Vec", nodes);
        round_trips_up_to_the_limit("boxed slice", forests);
        round_trips_up_to_the_limit("standard containers", shared);
        round_trips_up_to_the_limit("serde enum", |levels| Compat(exprs(levels)));
    });
}

/// The top `Chain` is inside no container, each next one a level deeper in
/// its parent's `Option<Box<_>>`.
#[test]
fn a_borrowed_chain_up_to_the_limit_round_trips() {
    on_small_stack(|| {
        let names: Vec<String> = (0..=DEPTH_LIMIT).map(|i| i.to_string()).collect();
        let chain = names.iter().rev().fold(None, |next, name| {
            Some(Box::new(Chain {
                name: name.as_str(),
                next,
            }))
        });
        let chain = *chain.unwrap();
        let bytes = kestrum::encode_to_vec(&chain).unwrap();
        let (decoded, read) = kestrum::borrow_decode_from_slice::<Chain, _>(&bytes, ()).unwrap();
        assert_eq!((decoded, read), (chain, bytes.len()));
    });
}

/// Levels are left again: siblings each nested almost to the limit, and
/// many containers in a row, do not add up.
#[test]
fn the_limit_counts_depth_not_containers() {
    on_small_stack(|| {
        let wide = Tree::Node {
            children: vec![pairs(DEPTH_LIMIT - 1); 3],
            weight: 1,
        };
        let boxes: Vec<Box<u8>> = (0..=2 * DEPTH_LIMIT).map(|i| Box::new(i as u8)).collect();
        // The sequence, then a struct and an option for each link.
        let serde_wide: Vec<Link> = (0..3)
            .map(|value| {
                (0..DEPTH_LIMIT / 2 - 1).fold(None, |next, _| Some(Box::new(Link { value, next })))
            })
            .map(|next| Link { value: 0, next })
            .collect();

        let bytes = kestrum::encode_to_vec(&wide).unwrap();
        assert_eq!(decoded(&bytes), Ok(wide));
        let bytes = kestrum::encode_to_vec(&boxes).unwrap();
        assert_eq!(decoded(&bytes), Ok(boxes));
        let bytes = kestrum::encode_to_vec(&Compat(&serde_wide)).unwrap();
        assert_eq!(decoded(&bytes), Ok(Compat(serde_wide)));
    });
}

/// A list one box a level, which drops its cells in a loop: a million
/// levels would overflow the stack in the recursive drop of its own.
#[derive(Debug, Encode, Decode)]
enum List {
    Nil,
    Cons(u8, Box<List>),
}

impl List {
    fn deep(levels: u32) -> List {
        (0..levels).fold(List::Nil, |tail, _| List::Cons(1, Box::new(tail)))
    }
}

impl Drop for List {
    fn drop(&mut self) {
        if let List::Cons(_, tail) = self {
            let mut next = std::mem::replace(&mut **tail, List::Nil);
            // Each cell is dropped with a `Nil` tail, so its drop goes no
            // further.
            while let List::Cons(_, tail) = &mut next {
                let after = std::mem::replace(&mut **tail, List::Nil);
                next = after;
            }
        }
    }
}

/// Encoding counts the depth as decoding does, under every setting and at
/// every entry point: what encodes decodes, and a raised limit raises both.
#[test]
fn encoding_refuses_what_decoding_would() {
    fn check<F: config::Format>(setting: config::Config<F>) {
        let limit = setting.depth_limit();
        let deepest = List::deep(limit);
        let bytes = kestrum::encode_to_vec_with(&deepest, setting).unwrap();
        assert!(kestrum::decode_from_slice_with::<List, _, _>(&bytes, (), setting).is_ok());

        let refused = Err(EncodeError::DepthLimitExceeded { limit });
        let too_deep = List::deep(limit + 1);
        let mut buffer = vec![0u8; 4096];
        assert_eq!(
            kestrum::encoded_size_with(&too_deep, setting).map(|_| ()),
            refused
        );
        assert_eq!(
            kestrum::encode_to_vec_with(&too_deep, setting).map(|_| ()),
            refused
        );
        assert_eq!(
            kestrum::encode_into_slice_with(&too_deep, &mut buffer, setting).map(|_| ()),
            refused
        );
        assert_eq!(
            kestrum::encode_into_std_write_with(&too_deep, Vec::new(), setting).map(|_| ()),
            refused
        );
        let raised = setting.with_depth_limit(limit + 1);
        let bytes = kestrum::encode_to_vec_with(&too_deep, raised).unwrap();
        assert!(kestrum::decode_from_slice_with::<List, _, _>(&bytes, (), raised).is_ok());
    }
    check(config::standard());
    check(config::compact());
    check(config::compact().with_depth_limit(3));

    // The case: 129 levels under the default limit of 128.
    assert_eq!(
        kestrum::encode_to_vec(&List::deep(129)),
        Err(EncodeError::DepthLimitExceeded { limit: 128 })
    );
}

/// Sizing a list a million levels deep stops at the limit instead of
/// recursing down the whole list, on a small stack.
#[test]
fn sizing_a_million_levels_stops_at_the_limit() {
    on_small_stack(|| {
        let list = List::deep(1_000_000);
        assert_eq!(
            kestrum::encoded_size(&list),
            Err(EncodeError::DepthLimitExceeded { limit: DEPTH_LIMIT })
        );
    });
}
