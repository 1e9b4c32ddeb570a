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

#[cfg(feature = "std")]
pub mod bufread;
pub mod config;
pub mod de;
pub mod enc;
pub mod error;
mod framed;
#[macro_use]
mod helpers;
mod impls;
mod limits;
#[cfg(feature = "serde")]
pub mod serde;
#[cfg(feature = "std")]
pub mod stream;
mod traits;
mod varint;

pub use de::BorrowDecode;
pub use framed::Framed;
pub use traits::{Decode, Encode};

/// The derives, under the same names as the traits they implement, so that
/// `use kestrum::{Decode, Encode};` brings in both.
#[cfg(feature = "derive")]
pub use kestrum_derive::{BorrowDecode, Decode, Encode};

#[cfg(feature = "alloc")]
use alloc::vec::Vec;

use config::{Config, Format};
use de::SliceDecoder;
use enc::{SizeEncoder, SliceEncoder};
use error::{DecodeError, EncodeError};
use helpers::placed;

/// Encodes `value` into a new vector, under the standard setting.
///
/// The vector is allocated once, at the size [`encoded_size`] gives: a pass
/// that only counts costs less than growing the vector as it fills.
#[cfg(feature = "alloc")]
pub fn encode_to_vec<T: Encode + ?Sized>(value: &T) -> Result<Vec<u8>, EncodeError> {
    encode_to_vec_with(value, config::standard())
}

/// Encodes `value` into a new vector under `config`.
#[cfg(feature = "alloc")]
pub fn encode_to_vec_with<T: Encode + ?Sized, F: Format>(
    value: &T,
    config: Config<F>,
) -> Result<Vec<u8>, EncodeError> {
    let size = encoded_size_with(value, config)?;
    let mut encoder = enc::VecEncoder::with_config(Vec::with_capacity(size), config);
    value.encode(&mut encoder)?;
    Ok(encoder.into_vec())
}

/// Encodes `value` at the start of `buffer` and returns the number of bytes
/// written, under the standard setting. A buffer too small for the value is
/// an [`EncodeError::BufferTooSmall`] giving the size the value needs.
pub fn encode_into_slice<T: Encode + ?Sized>(
    value: &T,
    buffer: &mut [u8],
) -> Result<usize, EncodeError> {
    encode_into_slice_with(value, buffer, config::standard())
}

/// Encodes `value` at the start of `buffer` under `config`; see
/// [`encode_into_slice`].
pub fn encode_into_slice_with<T: Encode + ?Sized, F: Format>(
    value: &T,
    buffer: &mut [u8],
    config: Config<F>,
) -> Result<usize, EncodeError> {
    let mut encoder = SliceEncoder::with_config(buffer, config);
    match value.encode(&mut encoder) {
        Ok(()) => Ok(encoder.bytes_written()),
        Err(EncodeError::BufferTooSmall { needed, capacity }) => {
            let needed = encoded_size_with(value, config).unwrap_or(needed);
            Err(EncodeError::BufferTooSmall { needed, capacity })
        }
        Err(error) => Err(error),
    }
}

/// Writes `value` to `writer` and returns the number of bytes written, under
/// the standard setting.
///
/// The bytes go out through a buffer of [`enc::WRITE_BUFFER`] bytes: one
/// `write_all` for each 8 KiB of output and none for each field, then a
/// `flush` of the writer. A failed write or flush is the error returned.
#[cfg(feature = "std")]
pub fn encode_into_std_write<T: Encode + ?Sized, W: std::io::Write>(
    value: &T,
    writer: W,
) -> Result<usize, EncodeError> {
    encode_into_std_write_with(value, writer, config::standard())
}

/// Writes `value` to `writer` under `config`; see [`encode_into_std_write`].
#[cfg(feature = "std")]
pub fn encode_into_std_write_with<T: Encode + ?Sized, W: std::io::Write, F: Format>(
    value: &T,
    writer: W,
    config: Config<F>,
) -> Result<usize, EncodeError> {
    let mut encoder = enc::WriteEncoder::with_config(writer, config);
    value.encode(&mut encoder)?;
    let written = encoder.bytes_written();
    encoder.finish()?;
    Ok(written)
}

/// The number of bytes the encoding of `value` takes under the standard
/// setting, without writing it.
pub fn encoded_size<T: Encode + ?Sized>(value: &T) -> Result<usize, EncodeError> {
    encoded_size_with(value, config::standard())
}

/// The number of bytes the encoding of `value` takes under `config`. It
/// fails as encoding would, a value nested past the depth limit included.
pub fn encoded_size_with<T: Encode + ?Sized, F: Format>(
    value: &T,
    config: Config<F>,
) -> Result<usize, EncodeError> {
    let mut encoder = SizeEncoder::with_config(config);
    value.encode(&mut encoder)?;
    encoder.checked_size()
}

/// Decodes one `T` from the start of `bytes`, with `context` reachable from
/// the decoder, under the standard setting. Returns the value and the number
/// of bytes it took; bytes after it are left alone.
pub fn decode_from_slice<T: Decode<C>, C>(
    bytes: &[u8],
    context: C,
) -> Result<(T, usize), DecodeError> {
    decode_from_slice_with(bytes, context, config::standard())
}

/// Decodes one `T` from the start of `bytes` under `config`; see
/// [`decode_from_slice`].
pub fn decode_from_slice_with<T: Decode<C>, C, F: Format>(
    bytes: &[u8],
    context: C,
    config: Config<F>,
) -> Result<(T, usize), DecodeError> {
    let mut decoder = SliceDecoder::with_config(bytes, context, config);
    let result = T::decode(&mut decoder);
    let value = placed(&decoder, result)?;
    Ok((value, decoder.bytes_read()))
}

/// Decodes one `T` from the start of `bytes`, letting it borrow from them,
/// under the standard setting. Returns the value and the number of bytes it
/// took.
pub fn borrow_decode_from_slice<'de, T: BorrowDecode<'de, C>, C>(
    bytes: &'de [u8],
    context: C,
) -> Result<(T, usize), DecodeError> {
    borrow_decode_from_slice_with(bytes, context, config::standard())
}

/// Decodes one `T` that borrows from `bytes` under `config`; see
/// [`borrow_decode_from_slice`].
pub fn borrow_decode_from_slice_with<'de, T: BorrowDecode<'de, C>, C, F: Format>(
    bytes: &'de [u8],
    context: C,
    config: Config<F>,
) -> Result<(T, usize), DecodeError> {
    let mut decoder = SliceDecoder::with_config(bytes, context, config);
    let result = T::borrow_decode(&mut decoder);
    let value = placed(&decoder, result)?;
    Ok((value, decoder.bytes_read()))
}

/// Decodes `bytes` as exactly one `T`, under the standard setting: bytes
/// left after the value fail with [`DecodeError::TrailingBytes`], saying how
/// many, placed where the value ended.
pub fn decode_from_slice_exact<T: Decode<C>, C>(
    bytes: &[u8],
    context: C,
) -> Result<T, DecodeError> {
    decode_from_slice_exact_with(bytes, context, config::standard())
}

/// Decodes `bytes` as exactly one `T` under `config`; see
/// [`decode_from_slice_exact`].
pub fn decode_from_slice_exact_with<T: Decode<C>, C, F: Format>(
    bytes: &[u8],
    context: C,
    config: Config<F>,
) -> Result<T, DecodeError> {
    let (value, read) = decode_from_slice_with(bytes, context, config)?;
    exactly(value, read, bytes.len())
}

/// Decodes `bytes` as exactly one `T` that borrows from them, under the
/// standard setting; see [`decode_from_slice_exact`].
pub fn borrow_decode_from_slice_exact<'de, T: BorrowDecode<'de, C>, C>(
    bytes: &'de [u8],
    context: C,
) -> Result<T, DecodeError> {
    borrow_decode_from_slice_exact_with(bytes, context, config::standard())
}

/// Decodes `bytes` as exactly one `T` that borrows from them under
/// `config`; see [`decode_from_slice_exact`].
pub fn borrow_decode_from_slice_exact_with<'de, T: BorrowDecode<'de, C>, C, F: Format>(
    bytes: &'de [u8],
    context: C,
    config: Config<F>,
) -> Result<T, DecodeError> {
    let (value, read) = borrow_decode_from_slice_with(bytes, context, config)?;
    exactly(value, read, bytes.len())
}

/// `value` if it took all `len` bytes of its input.
fn exactly<T>(value: T, read: usize, len: usize) -> Result<T, DecodeError> {
    if read < len {
        return Err(DecodeError::TrailingBytes { count: len - read }.at(read));
    }
    Ok(value)
}

/// Decodes one `T` from `reader`, with `context` reachable from the decoder,
/// under the standard setting, reading at most [`de::DEFAULT_READ_LIMIT`]
/// bytes. It reads the value's bytes and nothing after them.
#[cfg(feature = "std")]
pub fn decode_from_std_read<T: Decode<C>, C, R: std::io::Read>(
    reader: R,
    context: C,
) -> Result<T, DecodeError> {
    decode_from_std_read_with(reader, context, config::standard())
}

/// Decodes one `T` from `reader` as [`decode_from_std_read`] does, reading at
/// most `limit` bytes: what would need more, whether bytes to read or a
/// length prefix, fails with [`DecodeError::ReadLimitExceeded`], and what a
/// collection reserves ahead is bounded by what is left of `limit`. The same
/// as [`decode_from_std_read_with`] and `config::standard().with_read_limit(limit)`.
#[cfg(feature = "std")]
pub fn decode_from_std_read_with_limit<T: Decode<C>, C, R: std::io::Read>(
    reader: R,
    context: C,
    limit: usize,
) -> Result<T, DecodeError> {
    decode_from_std_read_with(reader, context, config::standard().with_read_limit(limit))
}

/// Decodes one `T` from `reader` under `config`, reading at most its read
/// limit; see [`decode_from_std_read`].
#[cfg(feature = "std")]
pub fn decode_from_std_read_with<T: Decode<C>, C, R: std::io::Read, F: Format>(
    reader: R,
    context: C,
    config: Config<F>,
) -> Result<T, DecodeError> {
    let mut decoder = de::ReadDecoder::with_config(reader, context, config);
    let result = T::decode(&mut decoder);
    placed(&decoder, result)
}

/// Decodes one `T` from `reader`, an `io::BufRead` such as a
/// `std::io::BufReader`, with `context` reachable from the decoder, under
/// the standard setting, reading at most [`de::DEFAULT_READ_LIMIT`] bytes.
///
/// Fields are taken from the reader's buffer as from a slice, and exactly
/// the value's bytes are consumed: the next value is still in the reader.
/// Limits, bounds and errors are [`decode_from_std_read`]'s. A reader that
/// is buffered already should come here rather than to
/// [`decode_from_std_read`], which reads one field at a time.
#[cfg(feature = "std")]
pub fn decode_from_std_bufread<T: Decode<C>, C, R: std::io::BufRead>(
    reader: R,
    context: C,
) -> Result<T, DecodeError> {
    decode_from_std_bufread_with(reader, context, config::standard())
}

/// Decodes one `T` from `reader` under `config`, reading at most its read
/// limit; see [`decode_from_std_bufread`].
#[cfg(feature = "std")]
pub fn decode_from_std_bufread_with<T: Decode<C>, C, R: std::io::BufRead, F: Format>(
    reader: R,
    context: C,
    config: Config<F>,
) -> Result<T, DecodeError> {
    let mut decoder = bufread::BufReadDecoder::with_config(reader, context, config);
    let result = T::decode(&mut decoder);
    let result = placed(&decoder, result);
    decoder.into_parts();
    result
}

/// Decodes the values of `reader` one after another, under the standard
/// setting, each with its own read limit of [`de::DEFAULT_READ_LIMIT`]: an
/// iterator that ends with `None` where the input ends cleanly between two
/// values, and yields an error for a value cut short. See
/// [`stream::DecodeIter`].
#[cfg(feature = "std")]
pub fn decode_iter_from_std_read<T: Decode<C>, C, R: std::io::Read>(
    reader: R,
    context: C,
) -> stream::DecodeIter<T, R, C, config::StandardFormat> {
    decode_iter_from_std_read_with(reader, context, config::standard())
}

/// Decodes the values of `reader` one after another under `config`, each
/// within its read limit; see [`decode_iter_from_std_read`].
#[cfg(feature = "std")]
pub fn decode_iter_from_std_read_with<T: Decode<C>, C, R: std::io::Read, F: Format>(
    reader: R,
    context: C,
    config: Config<F>,
) -> stream::DecodeIter<T, R, C, F> {
    stream::DecodeIter::new(reader, context, config)
}
