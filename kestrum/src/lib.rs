//! A compact binary serialization runtime.
//!
//! Values are written by [`Encode`] and read back by [`Decode`] (owned
//! values) or [`BorrowDecode`] (values that may borrow from the input, such
//! as `&str` and `&[u8]`). The derives `#[derive(Encode, Decode)]` and
//! `#[derive(BorrowDecode)]` write these implementations for structs and
//! enums.
//!
//! # Format
//!
//! | value | bytes |
//! |---|---|
//! | `u8` ... `u128`, `i8` ... `i128` | fixed width, little-endian |
//! | `usize`, `isize` | as `u64`, `i64` |
//! | `f32`, `f64` | their IEEE 754 bits, little-endian |
//! | `bool` | one byte, `0` or `1` |
//! | `char` | its scalar value as `u32` |
//! | `String`, `&str`, `Vec<T>`, `&[u8]`, `[T]` | length as `u64`, then the elements |
//! | `[T; N]`, tuples, `()` | the elements alone |
//! | `Option<T>` | `0u8`, or `1u8` followed by the value |
//! | `Box<T>`, `&T` | the value |
//! | `PhantomData<T>` | nothing |
//! | derived struct | its fields in declaration order |
//! | derived enum | the variant's position as `u32`, then its fields |
//!
//! # Decoding untrusted input
//!
//! Decoding never panics. Every length prefix is checked against the bytes
//! left before anything is allocated, so a hostile length fails at once with
//! [`DecodeError::LengthExceedsInput`].
//! As a consequence a collection can never announce more elements than bytes
//! follow it, which also bounds collections of values that encode to nothing,
//! such as `Vec<()>`.
//!
//! Nesting is bounded too. A recursive type contains itself through a
//! `Box`, a `Vec` or a boxed slice (or, for serde types, through the serde
//! bridge's sequences, maps, structs, enums and options); each of these
//! decodes its contents one level deeper, and past
//! [`de::DEPTH_LIMIT`] levels (128) decoding fails with
//! [`DecodeError::DepthLimitExceeded`] instead of recursing until the
//! stack overflows. Values nested deeper than that cannot be decoded with
//! [`decode_from_slice`] or [`borrow_decode_from_slice`].
//!
//! # Example
//!
//! ```
//! use kestrum::{Decode, Encode};
//!
//! #[derive(Debug, PartialEq, Encode, Decode)]
//! enum Shape {
//!     Dot,
//!     Circle { radius: u16 },
//! }
//!
//! let bytes = kestrum::encode_to_vec(&Shape::Circle { radius: 3 }).unwrap();
//! assert_eq!(bytes, [1, 0, 0, 0, 3, 0]);
//! let (shape, _): (Shape, usize) = kestrum::decode_from_slice(&bytes, ()).unwrap();
//! assert_eq!(shape, Shape::Circle { radius: 3 });
//! ```
//!
//! The standard types need no derive:
//!
//! ```
//! let value: (u16, String, Option<bool>) = (7, "hi".to_string(), Some(true));
//! let bytes = kestrum::encode_to_vec(&value).unwrap();
//! assert_eq!(bytes, [7, 0, 2, 0, 0, 0, 0, 0, 0, 0, b'h', b'i', 1, 1]);
//!
//! let (decoded, read): ((u16, String, Option<bool>), usize) =
//!     kestrum::decode_from_slice(&bytes, ()).unwrap();
//! assert_eq!((decoded, read), (value, bytes.len()));
//!
//! let (text, _): (&str, usize) = kestrum::borrow_decode_from_slice(&bytes[2..], ()).unwrap();
//! assert_eq!(text, "hi");
//! ```
//!
//! # Context
//!
//! Decoding carries a context value of the caller's choosing, reachable from
//! the decoder through [`de::Decoder::context`]. Implementations that do not
//! need one are generic over it; a type whose decoding needs, say, an
//! interner implements `Decode<Interner>` and reads it from the decoder.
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
}

/// A type that can be read back from the kestrum format as an owned value.
///
/// `Context` is the type of the context the decoder carries; implementations
/// that do not look at it are generic over it.
pub trait Decode<Context = ()>: Sized {
    /// Reads one value from `decoder`.
    fn decode<D: Decoder<Context = Context>>(decoder: &mut D) -> Result<Self, DecodeError>;
}

/// Encodes `value` into a new vector.
#[cfg(feature = "alloc")]
pub fn encode_to_vec<T: Encode + ?Sized>(value: &T) -> Result<Vec<u8>, EncodeError> {
    let mut encoder = enc::VecEncoder::new();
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
