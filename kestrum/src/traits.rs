//! The traits of the values: [`Encode`], [`Decode`] and [`BorrowDecode`],
//! reachable as `kestrum::Encode`, `kestrum::Decode`, `kestrum::BorrowDecode`
//! and `kestrum::de::BorrowDecode`.

#[cfg(feature = "alloc")]
use alloc::vec::Vec;

use crate::de::{BorrowDecoder, Decoder};
use crate::enc::{self, Encoder};
use crate::error::{DecodeError, EncodeError};
use crate::helpers;

/// A type that can be written in the kestrum format.
pub trait Encode {
    /// Writes `self` to `encoder`.
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError>;

    /// Writes the elements of `slice` one after another, as slices, vectors
    /// and arrays of `Self` do after their length (if any). The provided
    /// method encodes them one by one; the integers, floats and `bool`
    /// write them in blocks, with the same bytes.
    #[inline]
    fn encode_slice<E: Encoder>(slice: &[Self], encoder: &mut E) -> Result<(), EncodeError>
    where
        Self: Sized,
    {
        slice.iter().try_for_each(|element| element.encode(encoder))
    }

    /// Writes `self` as the value behind a `Box`, `Rc` or `Arc`: one level
    /// of nesting deeper, as a boxed value decodes. `str` and `[T]`, which
    /// boxes decode through `String` and `Vec`, override it to count as
    /// those do. Not meant to be overridden elsewhere.
    #[doc(hidden)]
    #[inline]
    fn encode_pointee<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        enc::nested(encoder, |encoder| self.encode(encoder))
    }
}

/// A type that can be read back from the kestrum format as an owned value.
///
/// `Context` is the type of the context the decoder carries; implementations
/// that do not look at it are generic over it.
pub trait Decode<Context = ()>: Sized {
    /// Reads one value from `decoder`.
    fn decode<D: Decoder<Context = Context>>(decoder: &mut D) -> Result<Self, DecodeError>;

    /// Reads `N` values one after another, as an array of `Self` does. The
    /// provided method decodes them one by one; `u8` reads them at once.
    #[inline]
    fn decode_array<D: Decoder<Context = Context>, const N: usize>(
        decoder: &mut D,
    ) -> Result<[Self; N], DecodeError> {
        helpers::decode_array(decoder, Self::decode)
    }

    /// Reads `len` values one after another into a vector, as a `Vec` of
    /// `Self` does after its length prefix, which `len` comes from (already
    /// checked against the input left). The provided method decodes them one
    /// by one, reserving no more than the input justifies; `u8` reads them
    /// at once.
    #[cfg(feature = "alloc")]
    #[inline]
    fn decode_vec<D: Decoder<Context = Context>>(
        decoder: &mut D,
        len: usize,
    ) -> Result<Vec<Self>, DecodeError> {
        helpers::read_elements(decoder, len, Self::decode)
    }
}

/// A type that can be decoded from input that outlives it, borrowing from it:
/// `&'de str` and `&'de [u8]` point into the input, and every type that
/// implements [`Decode`](crate::Decode) implements this too.
///
/// The same trait is reachable as `kestrum::BorrowDecode`.
pub trait BorrowDecode<'de, Context = ()>: Sized {
    /// Reads one value from `decoder`.
    fn borrow_decode<D: BorrowDecoder<'de, Context = Context>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError>;

    /// Reads `N` values one after another, as an array of `Self` does; see
    /// [`Decode::decode_array`](crate::Decode::decode_array).
    #[inline]
    fn borrow_decode_array<D: BorrowDecoder<'de, Context = Context>, const N: usize>(
        decoder: &mut D,
    ) -> Result<[Self; N], DecodeError> {
        helpers::decode_array(decoder, Self::borrow_decode)
    }

    /// Reads `len` values one after another into a vector, as a `Vec` of
    /// `Self` does; see [`Decode::decode_vec`](crate::Decode::decode_vec).
    #[cfg(feature = "alloc")]
    #[inline]
    fn borrow_decode_vec<D: BorrowDecoder<'de, Context = Context>>(
        decoder: &mut D,
        len: usize,
    ) -> Result<Vec<Self>, DecodeError> {
        helpers::read_elements(decoder, len, Self::borrow_decode)
    }
}
