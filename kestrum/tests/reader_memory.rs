//! Decoding a collection from a reader, plain or through `BufRead`, reserves no more memory than the
//! byte limit justifies: a length within the limit may announce far more
//! elements than the reader holds, each larger in memory than a byte.
//!
//! One test in its own binary, so that the allocator's counts are not
//! disturbed by other tests running beside it.

use std::alloc::{GlobalAlloc, Layout, System};
use std::borrow::Cow;
use std::collections::{BTreeMap, BTreeSet, BinaryHeap, HashMap, HashSet, LinkedList, VecDeque};
use std::rc::Rc;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Arc;

use kestrum::config::{self, Config, Format};
use kestrum::error::DecodeError;

/// The system allocator, counting the bytes that are live and the most
/// that were live at once.
struct Counting;

static LIVE: AtomicUsize = AtomicUsize::new(0);
static PEAK: AtomicUsize = AtomicUsize::new(0);

fn grow(size: usize) {
    let live = LIVE.fetch_add(size, Ordering::Relaxed) + size;
    PEAK.fetch_max(live, Ordering::Relaxed);
}

unsafe impl GlobalAlloc for Counting {
    unsafe fn alloc(&self, layout: Layout) -> *mut u8 {
        grow(layout.size());
        System.alloc(layout)
    }

    unsafe fn dealloc(&self, ptr: *mut u8, layout: Layout) {
        LIVE.fetch_sub(layout.size(), Ordering::Relaxed);
        System.dealloc(ptr, layout)
    }

    unsafe fn realloc(&self, ptr: *mut u8, layout: Layout, new_size: usize) -> *mut u8 {
        if new_size > layout.size() {
            grow(new_size - layout.size());
        } else {
            LIVE.fetch_sub(layout.size() - new_size, Ordering::Relaxed);
        }
        System.realloc(ptr, layout, new_size)
    }
}

#[global_allocator]
static ALLOCATOR: Counting = Counting;

/// The reader's byte limit.
const LIMIT: usize = 1 << 20;
/// The elements the input announces: within the limit, since each takes at
/// least a byte, but far more than follow.
const ANNOUNCED: usize = LIMIT / 2;

/// 64 bytes in memory and on the wire.
type Big = [u64; 8];

/// The announced length, then three elements' worth of distinct bytes, then
/// the end of the input.
fn forged<F: Format>(config: Config<F>) -> Vec<u8> {
    let mut input = kestrum::encode_to_vec_with(&(ANNOUNCED as u64), config).unwrap();
    // Bytes below 0x80, each one whole integer under the compact setting,
    // and no two elements alike.
    input.extend((0..3 * 72).map(|i| (i % 127) as u8));
    input
}

/// The most memory that decoding `T` from the forged input held at once,
/// beyond what was live before.
fn peak_decoding<T: kestrum::Decode, F: Format>(config: Config<F>) -> usize {
    let input = forged(config);
    let setting = config.with_read_limit(LIMIT);
    let through_read = peak_of(|| {
        kestrum::decode_from_std_read_with::<T, _, _, _>(&input[..], (), setting).map(drop)
    });
    // The reader's own buffer is allocated before the count starts.
    let mut buffered = std::io::BufReader::with_capacity(7, &input[..]);
    let through_bufread = peak_of(|| {
        kestrum::decode_from_std_bufread_with::<T, _, _, _>(&mut buffered, (), setting).map(drop)
    });
    through_read.max(through_bufread)
}

/// The most memory `decode` held at once, beyond what was live before; it
/// must fail at the end of the forged input.
fn peak_of(decode: impl FnOnce() -> Result<(), DecodeError>) -> usize {
    let before = LIVE.load(Ordering::Relaxed);
    PEAK.store(before, Ordering::Relaxed);
    let result = decode();
    let peak = PEAK.load(Ordering::Relaxed) - before;
    assert!(
        matches!(
            result.as_ref().map_err(DecodeError::kind),
            Err(DecodeError::UnexpectedEnd { .. })
        ),
        "decoding the forged input gave {:?}",
        result.err()
    );
    peak
}

#[test]
fn a_hostile_reader_cannot_make_collections_reserve_beyond_the_limit() {
    reserves_within_the_limit(config::standard());
    reserves_within_the_limit(config::compact());
}

fn reserves_within_the_limit<F: Format>(c: Config<F>) {
    // What each collection holds in memory per element.
    let big = std::mem::size_of::<Big>();
    let entry = std::mem::size_of::<(u64, Big)>();
    let cases: Vec<(&str, usize, usize)> = vec![
        ("Vec", peak_decoding::<Vec<Big>, _>(c), big),
        ("VecDeque", peak_decoding::<VecDeque<Big>, _>(c), big),
        ("LinkedList", peak_decoding::<LinkedList<Big>, _>(c), big),
        ("BinaryHeap", peak_decoding::<BinaryHeap<Big>, _>(c), big),
        ("BTreeSet", peak_decoding::<BTreeSet<Big>, _>(c), big),
        ("HashSet", peak_decoding::<HashSet<Big>, _>(c), big),
        ("BTreeMap", peak_decoding::<BTreeMap<u64, Big>, _>(c), entry),
        ("HashMap", peak_decoding::<HashMap<u64, Big>, _>(c), entry),
        ("Rc<[T]>", peak_decoding::<Rc<[Big]>, _>(c), big),
        ("Arc<[T]>", peak_decoding::<Arc<[Big]>, _>(c), big),
        ("Cow<[T]>", peak_decoding::<Cow<[Big]>, _>(c), big),
    ];
    // A collection reserves at most the bytes the limit leaves: a vector
    // (and a heap or deque) one element per byte of its size, a hash table
    // capacity for half that, which rounds up to at most about 1.15 times
    // the limit. Twice the limit leaves room for that rounding, yet is a
    // sixteenth of what reserving for the announced count would take.
    let bound = 2 * LIMIT;
    for (what, peak, element) in cases {
        assert!(ANNOUNCED * element >= 16 * bound, "{}", what);
        assert!(
            peak <= bound,
            "{}: {} bytes at the peak, over {}",
            what,
            peak,
            bound
        );
        println!(
            "{}: peak {} bytes, {:.2} of the limit",
            what,
            peak,
            peak as f64 / LIMIT as f64
        );
    }
}
