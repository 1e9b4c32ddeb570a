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
#![forbid(unsafe_code)]
#![warn(missing_docs)]

pub mod de;
pub mod enc;
pub mod error;
mod impls;
#[cfg(feature = "serde")]
pub mod serde;

pub use de::BorrowDecode;

/// The derive crate's documentation, whose examples need this runtime and
/// so run here.
#[cfg(all(doctest, feature = "derive", feature = "serde"))]
#[doc = include_str!("../../docs/derive.md")]
pub struct DeriveDocumentation;
/// The derives, under the same names as the traits they implement, so that
/// `use kestrum::{Decode, Encode};` brings in both.
#[cfg(feature = "derive")]
pub use kestrum_derive::{BorrowDecode, Decode, Encode};

use de::{Decoder, SliceDecoder};
use enc::{Encoder, VecEncoder};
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
pub fn encode_to_vec<T: Encode + ?Sized>(value: &T) -> Result<Vec<u8>, EncodeError> {
    let mut encoder = VecEncoder::new();
    value.encode(&mut encoder)?;
    Ok(encoder.into_vec())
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
