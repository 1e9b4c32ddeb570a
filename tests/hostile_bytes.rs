//! Derived impls under hostile bytes: random, mutated and truncated inputs
//! decode to a value or a `DecodeError`, never a panic; a value re-encodes to
//! exactly the bytes it was read from; a truncated encoding is an error; a
//! forged length prefix is refused before anything is allocated for it;
//! endless nesting stops at the decoder's depth limit.

// The runtime's tests' allocator, which measures one thread at a time.
#[path = "../kestrum/tests/alloc_meter/mod.rs"]
mod alloc_meter;

use std::fmt::Debug;

use kestrum::de::DEPTH_LIMIT;
use kestrum::error::DecodeError;
use kestrum::{BorrowDecode, Decode, Encode};

#[global_allocator]
static METER: alloc_meter::Meter = alloc_meter::Meter;

#[derive(Encode, Decode, PartialEq, Debug, Clone)]
enum Leaf {
    Empty,
    Number(u64),
    Text { text: String, mark: Option<char> },
}

#[derive(Encode, Decode, PartialEq, Debug, Clone)]
enum Tree {
    Leaf(Leaf),
    Node { children: Vec<Tree>, weight: i16 },
    Pair(Box<Tree>, Box<Tree>),
}

#[derive(Encode, Decode, PartialEq, Debug, Clone)]
struct Record<T> {
    id: u32,
    flags: [bool; 3],
    items: Vec<T>,
    tree: Tree,
}

#[derive(Encode, Decode, PartialEq, Debug, Clone)]
struct Unit;

#[derive(Encode, Decode, PartialEq, Debug, Clone)]
struct Pair(u8, String);

#[derive(Encode, Decode, PartialEq, Debug)]
enum Never {}

#[derive(Encode, BorrowDecode, PartialEq, Debug)]
struct View<'a> {
    name: &'a str,
    raw: &'a [u8],
    parts: Vec<&'a str>,
    leaf: Option<Leaf>,
}

#[derive(Encode, BorrowDecode, PartialEq, Debug)]
enum Message<'a> {
    Ping,
    Chunk(&'a [u8], u16),
    Named { view: View<'a>, tail: Vec<Pair> },
}

/// A small deterministic generator (xorshift64*), so a failure reproduces.
struct Rng(u64);

impl Rng {
    fn next(&mut self) -> u64 {
        self.0 ^= self.0 >> 12;
        self.0 ^= self.0 << 25;
        self.0 ^= self.0 >> 27;
        self.0.wrapping_mul(0x2545_F491_4F6C_DD1D)
    }

    fn below(&mut self, n: u64) -> u64 {
        self.next() % n
    }

    /// Mostly zeros and small numbers, so that lengths, tags and variant
    /// indices are often valid and decoding gets deep into the types.
    fn byte(&mut self) -> u8 {
        match self.below(8) {
            0..=3 => 0,
            4 | 5 => self.below(4) as u8,
            _ => self.next() as u8,
        }
    }

    fn bytes(&mut self, max_len: u64) -> Vec<u8> {
        (0..self.below(max_len + 1)).map(|_| self.byte()).collect()
    }
}

/// What decoding `bytes` as one type may give, checked the same for owned
/// and borrowed decoding: an error, or a value that re-encodes to exactly
/// the bytes it was read from.
fn check_decoded<T: Encode + Debug>(bytes: &[u8], result: Result<(T, usize), DecodeError>) {
    if let Ok((value, read)) = result {
        assert!(
            read <= bytes.len(),
            "{value:?} read {read} of {} bytes",
            bytes.len()
        );
        let again = kestrum::encode_to_vec(&value).unwrap();
        assert_eq!(again, &bytes[..read], "{value:?} re-encodes differently");
    }
}

fn owned<T: Decode + Encode + Debug>(bytes: &[u8]) {
    check_decoded(bytes, kestrum::decode_from_slice::<T, _>(bytes, ()));
}

fn borrowed<'de, T: BorrowDecode<'de> + Encode + Debug>(bytes: &'de [u8]) {
    check_decoded(bytes, kestrum::borrow_decode_from_slice::<T, _>(bytes, ()));
}

/// Decodes `bytes` as every type of this file, both ways where both exist.
fn decode_as_everything(bytes: &[u8]) {
    owned::<Leaf>(bytes);
    borrowed::<Leaf>(bytes);
    owned::<Tree>(bytes);
    borrowed::<Tree>(bytes);
    owned::<Record<u16>>(bytes);
    owned::<Record<Leaf>>(bytes);
    borrowed::<Record<Pair>>(bytes);
    owned::<Unit>(bytes);
    owned::<Pair>(bytes);
    borrowed::<View>(bytes);
    borrowed::<Message>(bytes);
    assert!(matches!(
        kestrum::decode_from_slice::<Never, _>(bytes, ())
            .as_ref()
            .map_err(DecodeError::kind),
        Err(DecodeError::EmptyEnum { .. })
    ));
}

fn samples() -> Vec<Vec<u8>> {
    let leaf = Leaf::Text {
        text: "héllo".to_string(),
        mark: Some('√'),
    };
    let tree = Tree::Node {
        children: vec![
            Tree::Leaf(Leaf::Number(7)),
            Tree::Pair(
                Box::new(Tree::Leaf(leaf.clone())),
                Box::new(Tree::Leaf(Leaf::Empty)),
            ),
        ],
        weight: -3,
    };
    let record = Record {
        id: 9,
        flags: [true, false, true],
        items: vec![Pair(1, "a".to_string()), Pair(2, String::new())],
        tree: tree.clone(),
    };
    let view = View {
        name: "view",
        raw: &[1, 2, 3],
        parts: vec!["x", "yz"],
        leaf: Some(leaf),
    };
    let message = Message::Named {
        view,
        tail: vec![Pair(5, "five".to_string())],
    };
    vec![
        kestrum::encode_to_vec(&tree).unwrap(),
        kestrum::encode_to_vec(&record).unwrap(),
        kestrum::encode_to_vec(&message).unwrap(),
        kestrum::encode_to_vec(&Message::Chunk(&[9; 5], 1)).unwrap(),
    ]
}

#[test]
fn random_bytes_decode_to_a_value_or_an_error() {
    let mut rng = Rng(0x9E37_79B9_7F4A_7C15);
    for _ in 0..20_000 {
        decode_as_everything(&rng.bytes(96));
    }
}

#[test]
fn mutated_encodings_decode_to_a_value_or_an_error() {
    let mut rng = Rng(0xD1B5_4A32_D192_ED03);
    for sample in samples() {
        for _ in 0..2_000 {
            let mut bytes = sample.clone();
            for _ in 0..=rng.below(3) {
                let at = rng.below(bytes.len() as u64) as usize;
                bytes[at] = rng.next() as u8;
            }
            decode_as_everything(&bytes);
        }
    }
}

/// A decoder reads what it needs in order, so every strict prefix of an
/// encoding runs out of input before the value is complete.
#[test]
fn every_truncation_of_an_encoding_is_an_error() {
    let [tree, record, message, chunk]: [Vec<u8>; 4] = samples().try_into().unwrap();
    let cases: [(&[u8], fn(&[u8]) -> Option<DecodeError>); 4] = [
        (&tree, |b| {
            kestrum::decode_from_slice::<Tree, _>(b, ())
                .err()
                .map(|error| error.kind().clone())
        }),
        (&record, |b| {
            kestrum::decode_from_slice::<Record<Pair>, _>(b, ())
                .err()
                .map(|error| error.kind().clone())
        }),
        (&message, |b| {
            kestrum::borrow_decode_from_slice::<Message, _>(b, ())
                .err()
                .map(|error| error.kind().clone())
        }),
        (&chunk, |b| {
            kestrum::borrow_decode_from_slice::<Message, _>(b, ())
                .err()
                .map(|error| error.kind().clone())
        }),
    ];
    for (encoding, decode) in cases {
        assert!(decode(encoding).is_none(), "the whole encoding decodes");
        for len in 0..encoding.len() {
            match decode(&encoding[..len]) {
                Some(DecodeError::UnexpectedEnd { .. })
                | Some(DecodeError::LengthExceedsInput { .. }) => {}
                other => panic!("prefix of {len} bytes of {encoding:?}: {other:?}"),
            }
        }
    }
}

/// A length prefix of 2^60 where a string, a byte slice or a vector starts
/// is refused at once, naming the length, with nothing allocated for it.
#[test]
fn a_huge_length_prefix_is_an_error_at_once() {
    const HUGE: u64 = 1 << 60;
    let huge = HUGE.to_le_bytes();
    let with_tail = |head: &[u8]| [head, &huge, &[0u8; 16]].concat();

    let leaf_text = with_tail(&2u32.to_le_bytes());
    let node_children = with_tail(&1u32.to_le_bytes());
    let record_items = with_tail(&[9, 0, 0, 0, 1, 0, 1]);
    let view_name = with_tail(&[]);
    let chunk_bytes = with_tail(&1u32.to_le_bytes());

    let (results, usage) = alloc_meter::measure(|| {
        [
            kestrum::decode_from_slice::<Leaf, _>(&leaf_text, ())
                .err()
                .map(|error| error.kind().clone()),
            kestrum::decode_from_slice::<Tree, _>(&node_children, ())
                .err()
                .map(|error| error.kind().clone()),
            kestrum::decode_from_slice::<Record<u64>, _>(&record_items, ())
                .err()
                .map(|error| error.kind().clone()),
            kestrum::borrow_decode_from_slice::<Record<Pair>, _>(&record_items, ())
                .err()
                .map(|error| error.kind().clone()),
            kestrum::borrow_decode_from_slice::<View, _>(&view_name, ())
                .err()
                .map(|error| error.kind().clone()),
            kestrum::borrow_decode_from_slice::<Message, _>(&chunk_bytes, ())
                .err()
                .map(|error| error.kind().clone()),
        ]
    });
    for (i, result) in results.into_iter().enumerate() {
        assert!(
            matches!(
                result,
                Some(DecodeError::LengthExceedsInput { length: HUGE, .. })
            ),
            "case {i}: {result:?}"
        );
    }
    // Nothing but the errors themselves, each placed in the input: the
    // length is refused before anything is reserved for its elements.
    assert!(usage.largest <= 64, "{usage:?}");
}

/// Input that opens a `Box` or a `Vec` of `Tree` again and again stops at
/// the depth limit, on a stack that a fraction of the nesting it announces
/// would overflow.
#[test]
fn endless_nesting_is_a_depth_error() {
    const REPEATS: usize = 50_000;
    let pair = [2u8, 0, 0, 0];
    let node = [[1u8, 0, 0, 0].as_slice(), &1u64.to_le_bytes()].concat();
    let inputs = [
        pair.repeat(REPEATS),
        node.repeat(REPEATS),
        [pair.as_slice(), &node].concat().repeat(REPEATS / 2),
    ];
    let check = move || {
        let expected = Some(DecodeError::DepthLimitExceeded { limit: DEPTH_LIMIT });
        for input in &inputs {
            let owned = kestrum::decode_from_slice::<Tree, _>(input, ())
                .err()
                .map(|error| error.kind().clone());
            let borrowed = kestrum::borrow_decode_from_slice::<Tree, _>(input, ())
                .err()
                .map(|error| error.kind().clone());
            assert_eq!(owned, expected, "{:?}...", &input[..16]);
            assert_eq!(borrowed, expected, "{:?}...", &input[..16]);
        }
    };
    std::thread::Builder::new()
        .stack_size(512 * 1024)
        .spawn(check)
        .unwrap()
        .join()
        .unwrap();
}
