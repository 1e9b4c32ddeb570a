//! What the crate's modules share: the macros that write impls, reading a
//! collection's length and elements within the input's budgets, decoding an
//! array, the errors of variant indices and repeated keys, and the placing
//! of an entry point's error.

#[cfg(feature = "alloc")]
use alloc::vec::Vec;

#[cfg(feature = "alloc")]
use crate::de::place_at;
use crate::de::{self, noted, Decoder};
use crate::error::{AllowedEnumVariants, DecodeError};

/// Implements `BorrowDecode` for owned types by decoding them.
macro_rules! borrow_decode_as_decode {
    ($($ty:ty),* $(,)?) => {$(
        impl<'de, C> BorrowDecode<'de, C> for $ty {
            fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
                decoder: &mut D,
            ) -> Result<Self, DecodeError> {
                <$ty as Decode<C>>::decode(decoder)
            }
        }
    )*};
}

/// Implements `Decode` and `BorrowDecode` for wrappers `$ty<T>` whose bytes
/// are those of the one `T` they hold: `T` decoded, then wrapped by `$wrap`.
macro_rules! decode_as_wrapped {
    ($($ty:ident => $wrap:expr),* $(,)?) => {$(
        impl<C, T: Decode<C>> Decode<C> for $ty<T> {
            fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
                T::decode(decoder).map($wrap)
            }
        }

        impl<'de, C, T: BorrowDecode<'de, C>> BorrowDecode<'de, C> for $ty<T> {
            fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
                decoder: &mut D,
            ) -> Result<Self, DecodeError> {
                T::borrow_decode(decoder).map($wrap)
            }
        }
    )*};
}

/// Decodes one element, of type `$ty`, of a collection: `$read`, which
/// returns early on a failure (with `?`), gives the element. A zero-sized
/// element that took no bytes of input is claimed from the decoder's budget
/// for them: without it, the lengths of nested collections of such elements
/// could make decoding spin far longer than its input justifies. For other
/// types the check folds away, so that it costs their loops nothing. A macro
/// rather than a function, so that unoptimized builds add no frame between a
/// collection and its elements.
#[cfg_attr(not(feature = "alloc"), allow(unused_macros))]
macro_rules! counted_element {
    ($decoder:expr, $ty:ty, $read:expr) => {{
        let zero_sized = core::mem::size_of::<$ty>() == 0;
        let before = if zero_sized { $decoder.remaining() } else { 0 };
        let element = $read;
        if zero_sized && $decoder.remaining() == before {
            $decoder.claim_empty_element()?;
        }
        element
    }};
}

/// Reads the length of a collection of `T`s. Elements that take memory are
/// held to the bytes left, as [`Decoder::read_len`] does; zero-sized ones,
/// which may take no bytes of input, may outnumber them as far as the
/// decoder's budget for such elements allows. A failure is noted as met
/// reading a `type_name`.
#[cfg_attr(not(feature = "alloc"), allow(dead_code))]
#[inline]
pub(crate) fn read_collection_len<T, D: Decoder + ?Sized>(
    decoder: &mut D,
    type_name: &'static str,
) -> Result<usize, DecodeError> {
    let len = if core::mem::size_of::<T>() == 0 {
        decoder.read_len_of_empty_elements()
    } else {
        decoder.read_len()
    };
    len.map_err(|error| noted(decoder, error, type_name))
}

#[cfg(feature = "alloc")]
/// The memory any collection may reserve ahead of its elements, within the
/// bytes left; past it, a collection reserves for all its elements only if
/// the decoder's budget for that grants their memory
/// ([`Decoder::claim_reservation`]), and otherwise grows as they arrive.
/// Each open level of nesting may reserve this much before its first element
/// proves anything, so hostile input that nests collections
/// [`DEPTH_LIMIT`](crate::de::DEPTH_LIMIT) deep can hold at most 128 times
/// this (8 MiB), with what that budget allows, beyond what it decoded.
pub(crate) const RESERVE_AHEAD: usize = 64 * 1024;

#[cfg(feature = "alloc")]
/// The capacity a collection of `len` elements reserves before reading them,
/// each taking `element_bytes` of memory: all of them when they fit in
/// [`RESERVE_AHEAD`] and the bytes left, or when the decoder grants their
/// memory at once; otherwise what those two allow, the rest grown as the
/// elements arrive. Reserving once spares a large collection the copies and
/// page faults of growing by doubling, where the input justifies it.
pub(crate) fn reserved_capacity<D: Decoder + ?Sized>(
    decoder: &mut D,
    len: usize,
    element_bytes: usize,
) -> usize {
    if element_bytes == 0 {
        return len;
    }
    let ahead = decoder.remaining().min(RESERVE_AHEAD) / element_bytes;
    if len <= ahead || decoder.claim_reservation(len.saturating_mul(element_bytes)) {
        len
    } else {
        ahead
    }
}

#[cfg(feature = "alloc")]
/// Reads `len` elements with `read_element`, growing the vector only as the
/// input justifies.
pub(crate) fn read_elements<T, D: Decoder + ?Sized>(
    decoder: &mut D,
    len: usize,
    mut read_element: impl FnMut(&mut D) -> Result<T, DecodeError>,
) -> Result<Vec<T>, DecodeError> {
    let capacity = reserved_capacity(decoder, len, core::mem::size_of::<T>());
    let mut elements = Vec::with_capacity(capacity);
    for _ in 0..len {
        elements.push(counted_element!(decoder, T, read_element(decoder)?));
    }
    Ok(elements)
}

/// Decodes the `N` elements of an array in order, stopping at the first
/// failure; no allocation, whatever `N` is.
pub(crate) fn decode_array<T, D: Decoder + ?Sized, const N: usize>(
    decoder: &mut D,
    mut decode_element: impl FnMut(&mut D) -> Result<T, DecodeError>,
) -> Result<[T; N], DecodeError> {
    let mut failure = None;
    let elements: [Option<T>; N] = [(); N].map(|()| {
        if failure.is_some() {
            return None;
        }
        decode_element(decoder)
            .map_err(|error| failure = Some(error))
            .ok()
    });
    if let Some(error) = failure {
        return Err(error);
    }
    // Without a failure every element was decoded.
    Ok(elements.map(|element| element.unwrap_or_else(|| unreachable!())))
}

/// The error for a variant index that `type_name` does not have.
pub(crate) fn unexpected_variant(
    found: u32,
    type_name: &'static str,
    allowed: &'static AllowedEnumVariants,
) -> DecodeError {
    DecodeError::UnexpectedVariant {
        found,
        type_name,
        allowed,
    }
}

/// The variant indices of an enum with two variants, such as `Result`.
pub(crate) const TWO_VARIANTS: AllowedEnumVariants = AllowedEnumVariants::Range { min: 0, max: 1 };

#[cfg(feature = "alloc")]
/// The outcome of inserting a key read at `start`: a key already present
/// is refused.
pub(crate) fn refuse_duplicate(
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

/// What an entry point returns: every error placed in the input.
#[inline]
pub(crate) fn placed<T, D: Decoder>(
    decoder: &D,
    result: Result<T, DecodeError>,
) -> Result<T, DecodeError> {
    result.map_err(|error| de::place_unplaced(decoder, error))
}
