//! The collections of `alloc`; `HashMap` and `HashSet` are in `std_types`.
//! The bytes of each type are in the crate page's format table (README.md),
//! the one place the layout is described; a test keeps every type with an
//! impl there.
//!
//! Decoding refuses a key (or set element) that repeats an earlier one with
//! `DecodeError::DuplicateKey`: the encoder never writes one, and accepting
//! it would let one value silently replace another.

use alloc::collections::{BTreeMap, BTreeSet, BinaryHeap, LinkedList, VecDeque};
use alloc::vec::Vec;

use super::alloc_types::reserved_capacity;
use super::read_collection_len;
use crate::de::{self, place_at, BorrowDecode, BorrowDecoder, Decoder};
use crate::enc::{encode_len, nested, Encoder};
use crate::error::{DecodeError, EncodeError};
use crate::{Decode, Encode};

/// Writes a collection: `len`, then each of `items` (which must be `len`).
pub(super) fn encode_items<E: Encoder, I: Encode>(
    encoder: &mut E,
    len: usize,
    items: impl IntoIterator<Item = I>,
) -> Result<(), EncodeError> {
    nested(encoder, |encoder| {
        encode_len(encoder, len)?;
        items.into_iter().try_for_each(|item| item.encode(encoder))
    })
}

/// The outcome of inserting a key read at `start`: a key already present
/// is refused.
pub(super) fn refuse_duplicate(
    inserted: bool,
    start: Option<usize>,
    type_name: &'static str,
) -> Result<(), DecodeError> {
    if inserted {
        Ok(())
    } else {
        Err(place_at(start, DecodeError::DuplicateKey { type_name }))
    }
}

/// A deque is its two slices, in order: written as a slice is, so that a
/// deque of primitives is written in blocks too.
impl<T: Encode> Encode for VecDeque<T> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        let (front, back) = self.as_slices();
        nested(encoder, |encoder| {
            encode_len(encoder, self.len())?;
            T::encode_slice(front, encoder)?;
            T::encode_slice(back, encoder)
        })
    }
}

// The collections decode their elements one nesting level deeper, since a
// type can contain itself through them. Each loop is written out rather
// than shared through closures: every frame on the way down to an element
// is paid once per level of nesting, and unoptimized builds keep them all.
fn decode_vec_deque<T, D: Decoder + ?Sized>(
    decoder: &mut D,
    mut read_element: impl FnMut(&mut D) -> Result<T, DecodeError>,
) -> Result<VecDeque<T>, DecodeError> {
    de::nested(decoder, |decoder| {
        let len = read_collection_len::<T, _>(decoder, "VecDeque")?;
        let capacity = reserved_capacity(decoder, len, core::mem::size_of::<T>());
        let mut deque = VecDeque::with_capacity(capacity);
        for _ in 0..len {
            deque.push_back(counted_element!(decoder, T, read_element(decoder)?));
        }
        Ok(deque)
    })
}

impl<C, T: Decode<C>> Decode<C> for VecDeque<T> {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        decode_vec_deque(decoder, T::decode)
    }
}

impl<'de, C, T: BorrowDecode<'de, C>> BorrowDecode<'de, C> for VecDeque<T> {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        decode_vec_deque(decoder, T::borrow_decode)
    }
}

impl<T: Encode> Encode for LinkedList<T> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encode_items(encoder, self.len(), self)
    }
}

fn decode_linked_list<T, D: Decoder + ?Sized>(
    decoder: &mut D,
    mut read_element: impl FnMut(&mut D) -> Result<T, DecodeError>,
) -> Result<LinkedList<T>, DecodeError> {
    de::nested(decoder, |decoder| {
        let len = read_collection_len::<T, _>(decoder, "LinkedList")?;
        let mut list = LinkedList::new();
        for _ in 0..len {
            list.push_back(counted_element!(decoder, T, read_element(decoder)?));
        }
        Ok(list)
    })
}

impl<C, T: Decode<C>> Decode<C> for LinkedList<T> {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        decode_linked_list(decoder, T::decode)
    }
}

impl<'de, C, T: BorrowDecode<'de, C>> BorrowDecode<'de, C> for LinkedList<T> {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        decode_linked_list(decoder, T::borrow_decode)
    }
}

/// A heap is written in the order of its backing array, which is already a
/// heap: rebuilding it on decode moves nothing, so it round-trips exactly.
impl<T: Encode> Encode for BinaryHeap<T> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encode_items(encoder, self.len(), self.iter())
    }
}

// A heap decodes as the vector of its elements, one nesting level deeper
// as a `Vec` is.
impl<C, T: Decode<C> + Ord> Decode<C> for BinaryHeap<T> {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        <Vec<T> as Decode<C>>::decode(decoder).map(BinaryHeap::from)
    }
}

impl<'de, C, T: BorrowDecode<'de, C> + Ord> BorrowDecode<'de, C> for BinaryHeap<T> {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        <Vec<T> as BorrowDecode<'de, C>>::borrow_decode(decoder).map(BinaryHeap::from)
    }
}

impl<T: Encode> Encode for BTreeSet<T> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encode_items(encoder, self.len(), self)
    }
}

fn decode_btree_set<T: Ord, D: Decoder + ?Sized>(
    decoder: &mut D,
    mut read_element: impl FnMut(&mut D) -> Result<T, DecodeError>,
) -> Result<BTreeSet<T>, DecodeError> {
    de::nested(decoder, |decoder| {
        let len = read_collection_len::<T, _>(decoder, "BTreeSet")?;
        let mut set = BTreeSet::new();
        for _ in 0..len {
            let start = decoder.offset();
            let element = counted_element!(decoder, T, read_element(decoder)?);
            refuse_duplicate(set.insert(element), start, "BTreeSet")?;
        }
        Ok(set)
    })
}

impl<C, T: Decode<C> + Ord> Decode<C> for BTreeSet<T> {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        decode_btree_set(decoder, T::decode)
    }
}

impl<'de, C, T: BorrowDecode<'de, C> + Ord> BorrowDecode<'de, C> for BTreeSet<T> {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        decode_btree_set(decoder, T::borrow_decode)
    }
}

impl<K: Encode, V: Encode> Encode for BTreeMap<K, V> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encode_items(encoder, self.len(), self)
    }
}

fn decode_btree_map<K: Ord, V, D: Decoder + ?Sized>(
    decoder: &mut D,
    mut read_key: impl FnMut(&mut D) -> Result<K, DecodeError>,
    mut read_value: impl FnMut(&mut D) -> Result<V, DecodeError>,
) -> Result<BTreeMap<K, V>, DecodeError> {
    de::nested(decoder, |decoder| {
        let len = read_collection_len::<(K, V), _>(decoder, "BTreeMap")?;
        let mut map = BTreeMap::new();
        for _ in 0..len {
            let start = decoder.offset();
            let (key, value) =
                counted_element!(decoder, (K, V), (read_key(decoder)?, read_value(decoder)?));
            refuse_duplicate(map.insert(key, value).is_none(), start, "BTreeMap")?;
        }
        Ok(map)
    })
}

impl<C, K: Decode<C> + Ord, V: Decode<C>> Decode<C> for BTreeMap<K, V> {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        decode_btree_map(decoder, K::decode, V::decode)
    }
}

impl<'de, C, K: BorrowDecode<'de, C> + Ord, V: BorrowDecode<'de, C>> BorrowDecode<'de, C>
    for BTreeMap<K, V>
{
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        decode_btree_map(decoder, K::borrow_decode, V::borrow_decode)
    }
}
