//! Decoding reserves no more memory than the input justifies, even when a
//! length fits the bytes left but the elements are much larger in memory
//! than on the wire, or when the elements take no bytes at all.

mod alloc_meter;

use std::collections::{BinaryHeap, HashMap, HashSet, LinkedList, VecDeque};
use std::marker::PhantomData;
use std::rc::Rc;

#[global_allocator]
static METER: alloc_meter::Meter = alloc_meter::Meter;

/// A length prefix that matches the bytes after it, with those bytes too few
/// for the elements: each element needs 512 bytes in memory and at least
/// one on the wire.
fn forged(remaining: usize) -> Vec<u8> {
    let mut input = (remaining as u64).to_le_bytes().to_vec();
    input.resize(8 + remaining, 1);
    input
}

#[test]
fn large_elements_do_not_multiply_the_reservation() {
    let input = forged(4096);
    let ((owned, nested, serde, borrowed, collections, empty_elements), usage) =
        alloc_meter::measure(|| {
            let owned = kestrum::decode_from_slice::<Vec<[u64; 64]>, _>(&input, ());
            let nested = kestrum::decode_from_slice::<Vec<Vec<[u64; 64]>>, _>(&input, ());
            let serde =
                kestrum::decode_from_slice::<kestrum::serde::Compat<Vec<[u64; 32]>>, _>(&input, ());
            let borrowed =
                kestrum::borrow_decode_from_slice::<Vec<(&str, [u64; 64])>, _>(&input, ());
            let collections = [
                kestrum::decode_from_slice::<VecDeque<[u64; 64]>, _>(&input, ()).is_err(),
                kestrum::decode_from_slice::<BinaryHeap<[u64; 64]>, _>(&input, ()).is_err(),
                kestrum::decode_from_slice::<HashSet<[u64; 64]>, _>(&input, ()).is_err(),
                kestrum::decode_from_slice::<HashMap<u8, [u64; 64]>, _>(&input, ()).is_err(),
                kestrum::decode_from_slice::<Rc<[[u64; 64]]>, _>(&input, ()).is_err(),
            ];
            // Elements that take no bytes: 2^60 of them from the 8 bytes of the
            // length alone, refused before any is decoded.
            let empty = (1u64 << 60).to_le_bytes();
            let empty_elements = [
                kestrum::decode_from_slice::<Vec<()>, _>(&empty, ()).is_err(),
                kestrum::decode_from_slice::<LinkedList<()>, _>(&empty, ()).is_err(),
                kestrum::decode_from_slice::<VecDeque<PhantomData<u64>>, _>(&empty, ()).is_err(),
                kestrum::decode_from_slice::<Vec<Vec<()>>, _>(&empty, ()).is_err(),
                kestrum::decode_from_slice::<kestrum::serde::Compat<Vec<()>>, _>(&empty, ())
                    .is_err(),
                kestrum::decode_from_std_read::<LinkedList<()>, _, _>(&empty[..], ()).is_err(),
            ];
            (owned, nested, serde, borrowed, collections, empty_elements)
        });
    let largest = usage.largest;
    assert!(owned.is_err() && nested.is_err() && serde.is_err() && borrowed.is_err());
    assert!(collections.iter().all(|&failed| failed));
    assert!(empty_elements.iter().all(|&failed| failed));
    // Reserving for the announced count would ask for 4096 * 512 bytes.
    assert!(
        largest <= 2 * input.len(),
        "largest allocation: {} bytes",
        largest
    );
}
