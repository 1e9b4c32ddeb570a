//! The writing side: [`Encoder`] and its sinks: a growing vector
//! ([`VecEncoder`]), a fixed slice ([`SliceEncoder`]), an `io::Write`
//! ([`WriteEncoder`]) and a byte counter ([`SizeEncoder`]).

#[cfg(feature = "alloc")]
use alloc::vec::Vec;

use crate::error::EncodeError;

/// A sink for encoded bytes. [`Encode`](crate::Encode) implementations write
/// through it; the derived `encode` functions take `encoder: &mut E` with
/// `E: Encoder`.
pub trait Encoder {
    /// Appends `bytes` to the output.
    fn write(&mut self, bytes: &[u8]) -> Result<(), EncodeError>;
}

impl<E: Encoder + ?Sized> Encoder for &mut E {
    #[inline]
    fn write(&mut self, bytes: &[u8]) -> Result<(), EncodeError> {
        (**self).write(bytes)
    }
}

/// An [`Encoder`] that collects the output in a `Vec<u8>`.
#[cfg(feature = "alloc")]
#[derive(Debug, Default, Clone)]
pub struct VecEncoder {
    bytes: Vec<u8>,
}

#[cfg(feature = "alloc")]
impl VecEncoder {
    /// An encoder with an empty output.
    pub fn new() -> Self {
        Self::default()
    }

    /// An encoder appending to `bytes`, so that one buffer can serve many
    /// encodings: `into_vec` hands it back.
    pub fn from_vec(bytes: Vec<u8>) -> Self {
        Self { bytes }
    }

    /// The bytes written so far.
    pub fn into_vec(self) -> Vec<u8> {
        self.bytes
    }
}

#[cfg(feature = "alloc")]
impl Encoder for VecEncoder {
    #[inline]
    fn write(&mut self, bytes: &[u8]) -> Result<(), EncodeError> {
        self.bytes.extend_from_slice(bytes);
        Ok(())
    }
}

/// An [`Encoder`] that writes into a fixed slice and fails with
/// [`EncodeError::BufferTooSmall`] when the slice is full, never writing
/// past it.
#[derive(Debug)]
pub struct SliceEncoder<'a> {
    /// The part of the buffer not yet written.
    free: &'a mut [u8],
    capacity: usize,
}

impl<'a> SliceEncoder<'a> {
    /// An encoder writing from the start of `buffer`.
    pub fn new(buffer: &'a mut [u8]) -> Self {
        let capacity = buffer.len();
        Self {
            free: buffer,
            capacity,
        }
    }

    /// The number of bytes written so far.
    pub fn bytes_written(&self) -> usize {
        self.capacity - self.free.len()
    }
}

impl Encoder for SliceEncoder<'_> {
    // The state is the unwritten rest alone, so that a write is one compare
    // and the rest's two words stored back.
    #[inline]
    fn write(&mut self, bytes: &[u8]) -> Result<(), EncodeError> {
        if bytes.len() > self.free.len() {
            return Err(EncodeError::BufferTooSmall {
                needed: self.bytes_written() + bytes.len(),
                capacity: self.capacity,
            });
        }
        let (out, rest) = core::mem::take(&mut self.free).split_at_mut(bytes.len());
        out.copy_from_slice(bytes);
        self.free = rest;
        Ok(())
    }
}

/// An [`Encoder`] that only counts the bytes an encoding takes; see
/// [`encoded_size`](crate::encoded_size).
#[derive(Debug, Default, Clone, Copy)]
pub struct SizeEncoder {
    size: usize,
}

impl SizeEncoder {
    /// A counter at zero.
    pub fn new() -> Self {
        Self::default()
    }

    /// The number of bytes counted so far.
    pub fn size(&self) -> usize {
        self.size
    }
}

impl Encoder for SizeEncoder {
    #[inline]
    fn write(&mut self, bytes: &[u8]) -> Result<(), EncodeError> {
        self.size = add_len(self.size, bytes.len())?;
        Ok(())
    }
}

/// Adds a piece's length to a count of bytes: on a 32-bit target, shared
/// values (`Rc`s of one large value) can encode to more than `usize` counts.
#[inline]
fn add_len(count: usize, len: usize) -> Result<usize, EncodeError> {
    count.checked_add(len).ok_or(EncodeError::Message(
        "the encoding is longer than usize::MAX bytes",
    ))
}

/// An [`Encoder`] that hands each piece of the output to an `io::Write`.
///
/// Every [`write`](Encoder::write) is one `write_all` of a few bytes, so an
/// unbuffered file or socket should be wrapped in a `std::io::BufWriter`.
#[cfg(feature = "std")]
#[derive(Debug)]
pub struct WriteEncoder<W> {
    writer: W,
    written: usize,
}

#[cfg(feature = "std")]
impl<W: std::io::Write> WriteEncoder<W> {
    /// An encoder writing to `writer`.
    pub fn new(writer: W) -> Self {
        Self { writer, written: 0 }
    }

    /// The number of bytes written so far.
    pub fn bytes_written(&self) -> usize {
        self.written
    }

    /// Ends encoding and hands back the writer.
    pub fn into_inner(self) -> W {
        self.writer
    }
}

#[cfg(feature = "std")]
impl<W: std::io::Write> Encoder for WriteEncoder<W> {
    #[inline]
    fn write(&mut self, bytes: &[u8]) -> Result<(), EncodeError> {
        self.writer.write_all(bytes)?;
        self.written = add_len(self.written, bytes.len())?;
        Ok(())
    }
}

/// Writes a collection length as the format's `u64` prefix.
#[inline]
pub fn encode_len<E: Encoder + ?Sized>(encoder: &mut E, len: usize) -> Result<(), EncodeError> {
    encoder.write(&(len as u64).to_le_bytes())
}
