//! The pointers and strings of `alloc`; its collections are in
//! `collections`. The bytes of each type are in the crate page's format
//! table (README.md), the one place the layout is described; a test keeps
//! every type with an impl there.

use alloc::borrow::{Cow, ToOwned};
use alloc::boxed::Box;
use alloc::rc::Rc;
use alloc::string::String;
#[cfg(target_has_atomic = "ptr")]
use alloc::sync::Arc;
use alloc::vec::Vec;

use super::read_collection_len;
use crate::de::{error_at, nested, noted, BorrowDecode, BorrowDecoder, Decoder};
use crate::enc::Encoder;
use crate::error::{DecodeError, EncodeError};
use crate::{Decode, Encode};

borrow_decode_as_decode!(String);

impl Encode for String {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        self.as_str().encode(encoder)
    }
}

impl<C> Decode<C> for String {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        // One branch to the error path, out of line, for the whole string.
        let text = decoder
            .read_len()
            .and_then(|len| decoder.read_vec(len))
            .and_then(|bytes| {
                let len = bytes.len();
                String::from_utf8(bytes)
                    .map_err(|error| error_at(decoder, len, DecodeError::Utf8(error.utf8_error())))
            });
        text.map_err(|error| noted(decoder, error, "String"))
    }
}

impl<T: Encode> Encode for Vec<T> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        self.as_slice().encode(encoder)
    }
}

/// The memory any collection may reserve ahead of its elements, within the
/// bytes left; past it, a collection reserves for all its elements only if
/// the decoder's budget for that grants their memory
/// ([`Decoder::claim_reservation`]), and otherwise grows as they arrive.
/// Each open level of nesting may reserve this much before its first element
/// proves anything, so hostile input that nests collections
/// [`DEPTH_LIMIT`](crate::de::DEPTH_LIMIT) deep can hold at most 128 times
/// this (8 MiB), with what that budget allows, beyond what it decoded.
pub(super) const RESERVE_AHEAD: usize = 64 * 1024;

/// The capacity a collection of `len` elements reserves before reading them,
/// each taking `element_bytes` of memory: all of them when they fit in
/// [`RESERVE_AHEAD`] and the bytes left, or when the decoder grants their
/// memory at once; otherwise what those two allow, the rest grown as the
/// elements arrive. Reserving once spares a large collection the copies and
/// page faults of growing by doubling, where the input justifies it.
pub(super) fn reserved_capacity<D: Decoder + ?Sized>(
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

impl<C, T: Decode<C>> Decode<C> for Vec<T> {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        nested(decoder, |decoder| {
            let len = read_collection_len::<T, _>(decoder, "Vec")?;
            T::decode_vec(decoder, len)
        })
    }
}

impl<'de, C, T: BorrowDecode<'de, C>> BorrowDecode<'de, C> for Vec<T> {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        nested(decoder, |decoder| {
            let len = read_collection_len::<T, _>(decoder, "Vec")?;
            T::borrow_decode_vec(decoder, len)
        })
    }
}

/// Boxes and shared pointers are the value they point to: a sized value
/// decodes one level deeper, since a type can contain itself through them;
/// `str` and `[T]` decode through `String` and `Vec`.
macro_rules! pointer {
    ($ptr:ident) => {
        impl<T: Encode + ?Sized> Encode for $ptr<T> {
            fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
                (**self).encode_pointee(encoder)
            }
        }

        impl<C, T: Decode<C>> Decode<C> for $ptr<T> {
            fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
                nested(decoder, T::decode).map($ptr::new)
            }
        }

        impl<'de, C, T: BorrowDecode<'de, C>> BorrowDecode<'de, C> for $ptr<T> {
            fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
                decoder: &mut D,
            ) -> Result<Self, DecodeError> {
                nested(decoder, T::borrow_decode).map($ptr::new)
            }
        }

        impl<C> Decode<C> for $ptr<str> {
            fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
                <String as Decode<C>>::decode(decoder).map($ptr::from)
            }
        }

        borrow_decode_as_decode!($ptr<str>);

        impl<C, T: Decode<C>> Decode<C> for $ptr<[T]> {
            fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
                <Vec<T> as Decode<C>>::decode(decoder).map($ptr::from)
            }
        }

        impl<'de, C, T: BorrowDecode<'de, C>> BorrowDecode<'de, C> for $ptr<[T]> {
            fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
                decoder: &mut D,
            ) -> Result<Self, DecodeError> {
                <Vec<T> as BorrowDecode<'de, C>>::borrow_decode(decoder).map($ptr::from)
            }
        }
    };
}

pointer!(Box);
pointer!(Rc);
#[cfg(target_has_atomic = "ptr")]
pointer!(Arc);

impl<'a, T: Encode + ToOwned + ?Sized> Encode for Cow<'a, T> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        (**self).encode(encoder)
    }
}

/// Decodes the owned form: `Cow::Owned`, always.
impl<'a, C, T: ToOwned + ?Sized> Decode<C> for Cow<'a, T>
where
    T::Owned: Decode<C>,
{
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        <T::Owned as Decode<C>>::decode(decoder).map(Cow::Owned)
    }
}

/// Decodes the owned form too. Borrowing from the input would tie every
/// `Cow<'a, str>` to the input's lifetime: a `Cow<'static, str>` field could
/// then not be decoded by the `BorrowDecode` that `#[derive(Decode)]` writes
/// beside `Decode`. A `&'de str` field borrows.
impl<'a, 'de, C, T: ToOwned + ?Sized> BorrowDecode<'de, C> for Cow<'a, T>
where
    T::Owned: BorrowDecode<'de, C>,
{
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        <T::Owned as BorrowDecode<'de, C>>::borrow_decode(decoder).map(Cow::Owned)
    }
}
