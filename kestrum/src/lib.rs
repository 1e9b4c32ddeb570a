// The crate page is the crate's documentation: one text, whose examples run
// as doctests.
#![doc = include_str!("../README.md")]
#![no_std]
#![forbid(unsafe_code)]
#![warn(missing_docs)]

#[cfg(feature = "alloc")]
extern crate alloc;
#[cfg(feature = "std")]
extern crate std;

pub mod de;
pub mod enc;
pub mod error;
mod impls;
#[cfg(feature = "serde")]
pub mod serde;

pub use de::BorrowDecode;

/// The derives, under the same names as the traits they implement, so that
/// `use kestrum::{Decode, Encode};` brings in both.
#[cfg(feature = "derive")]
pub use kestrum_derive::{BorrowDecode, Decode, Encode};

#[cfg(feature = "alloc")]
use alloc::vec::Vec;

use de::{Decoder, SliceDecoder};
use enc::{Encoder, SizeEncoder, SliceEncoder};
use error::{DecodeError, EncodeError};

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
        impls::decode_array(decoder, Self::decode)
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
        impls::read_elements(decoder, len, Self::decode)
    }
}

/// Encodes `value` into a new vector.
///
/// The vector is allocated once, at the size [`encoded_size`] gives: a pass
/// that only counts costs less than growing the vector as it fills.
#[cfg(feature = "alloc")]
pub fn encode_to_vec<T: Encode + ?Sized>(value: &T) -> Result<Vec<u8>, EncodeError> {
    let mut encoder = enc::VecEncoder::from_vec(Vec::with_capacity(encoded_size(value)?));
    value.encode(&mut encoder)?;
    Ok(encoder.into_vec())
}

/// Encodes `value` at the start of `buffer` and returns the number of bytes
/// written. A buffer too small for the value is an
/// [`EncodeError::BufferTooSmall`] giving the size the value needs.
pub fn encode_into_slice<T: Encode + ?Sized>(
    value: &T,
    buffer: &mut [u8],
) -> Result<usize, EncodeError> {
    let mut encoder = SliceEncoder::new(buffer);
    match value.encode(&mut encoder) {
        Ok(()) => Ok(encoder.bytes_written()),
        Err(EncodeError::BufferTooSmall { needed, capacity }) => {
            let needed = encoded_size(value).unwrap_or(needed);
            Err(EncodeError::BufferTooSmall { needed, capacity })
        }
        Err(error) => Err(error),
    }
}

/// Writes `value` to `writer` and returns the number of bytes written.
///
/// Each piece of the encoding is one `write_all`: wrap an unbuffered file or
/// socket in a `std::io::BufWriter` (and flush it).
#[cfg(feature = "std")]
pub fn encode_into_std_write<T: Encode + ?Sized, W: std::io::Write>(
    value: &T,
    writer: W,
) -> Result<usize, EncodeError> {
    let mut encoder = enc::WriteEncoder::new(writer);
    value.encode(&mut encoder)?;
    Ok(encoder.bytes_written())
}

/// The number of bytes the encoding of `value` takes, without writing it.
pub fn encoded_size<T: Encode + ?Sized>(value: &T) -> Result<usize, EncodeError> {
    let mut encoder = SizeEncoder::new();
    value.encode(&mut encoder)?;
    Ok(encoder.size())
}

/// Decodes one `T` from the start of `bytes`, with `context` reachable from
/// the decoder. Returns the value and the number of bytes it took; bytes
/// after it are left alone.
pub fn decode_from_slice<T: Decode<C>, C>(
    bytes: &[u8],
    context: C,
) -> Result<(T, usize), DecodeError> {
    let mut decoder = SliceDecoder::new(bytes, context);
    let value = T::decode(&mut decoder)?;
    Ok((value, decoder.bytes_read()))
}

/// Decodes one `T` from the start of `bytes`, letting it borrow from them.
/// Returns the value and the number of bytes it took.
pub fn borrow_decode_from_slice<'de, T: BorrowDecode<'de, C>, C>(
    bytes: &'de [u8],
    context: C,
) -> Result<(T, usize), DecodeError> {
    let mut decoder = SliceDecoder::new(bytes, context);
    let value = T::borrow_decode(&mut decoder)?;
    Ok((value, decoder.bytes_read()))
}

/// Decodes one `T` from `reader`, with `context` reachable from the decoder,
/// reading at most [`de::DEFAULT_READ_LIMIT`] bytes. It reads the value's
/// bytes and nothing after them.
#[cfg(feature = "std")]
pub fn decode_from_std_read<T: Decode<C>, C, R: std::io::Read>(
    reader: R,
    context: C,
) -> Result<T, DecodeError> {
    decode_from_std_read_with_limit(reader, context, de::DEFAULT_READ_LIMIT)
}

/// Decodes one `T` from `reader` as [`decode_from_std_read`] does, reading at
/// most `limit` bytes: what would need more, whether bytes to read or a
/// length prefix, fails with [`DecodeError::ReadLimitExceeded`], and what a
/// collection reserves ahead is bounded by what is left of `limit`.
#[cfg(feature = "std")]
pub fn decode_from_std_read_with_limit<T: Decode<C>, C, R: std::io::Read>(
    reader: R,
    context: C,
    limit: usize,
) -> Result<T, DecodeError> {
    let mut decoder = de::ReadDecoder::with_limit(reader, context, limit);
    T::decode(&mut decoder)
}
