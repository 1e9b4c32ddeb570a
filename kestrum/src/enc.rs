//! The writing side: [`Encoder`] and its sinks: a growing vector
//! ([`VecEncoder`]), a fixed slice ([`SliceEncoder`]), an `io::Write`
//! ([`WriteEncoder`]) and a byte counter ([`SizeEncoder`]).

#[cfg(feature = "alloc")]
use alloc::vec::Vec;

use core::marker::PhantomData;

use crate::config::{Config, Format, Integers, StandardFormat};
use crate::error::EncodeError;
use crate::varint;

/// A sink for encoded bytes. [`Encode`](crate::Encode) implementations write
/// through it; the derived `encode` functions take `encoder: &mut E` with
/// `E: Encoder`.
pub trait Encoder {
    /// How the encoder's setting writes integers, lengths and variant
    /// indices; the integers' implementations read it. The provided value is
    /// the standard setting's.
    const INTEGERS: Integers = Integers::Fixed;

    /// Appends `bytes` to the output.
    fn write(&mut self, bytes: &[u8]) -> Result<(), EncodeError>;

    /// Enters one more level of nesting before a container's contents are
    /// encoded, as decoding does; fails with
    /// [`EncodeError::DepthLimitExceeded`] past the setting's limit, so that
    /// nothing is written that the same setting cannot read back. Every
    /// successful call is paired with one [`leave_nested`](Encoder::leave_nested).
    /// The provided method counts nothing.
    #[inline]
    fn enter_nested(&mut self) -> Result<(), EncodeError> {
        Ok(())
    }

    /// Leaves the level that the last [`enter_nested`](Encoder::enter_nested)
    /// entered.
    #[inline]
    fn leave_nested(&mut self) {}

    /// How many more levels the encoder lets containers nest; the provided
    /// method, which counts nothing, sets no limit.
    fn depth_left(&self) -> u32 {
        u32::MAX
    }
}

impl<E: Encoder + ?Sized> Encoder for &mut E {
    const INTEGERS: Integers = E::INTEGERS;

    #[inline]
    fn write(&mut self, bytes: &[u8]) -> Result<(), EncodeError> {
        (**self).write(bytes)
    }

    #[inline]
    fn enter_nested(&mut self) -> Result<(), EncodeError> {
        (**self).enter_nested()
    }

    #[inline]
    fn leave_nested(&mut self) {
        (**self).leave_nested()
    }

    fn depth_left(&self) -> u32 {
        (**self).depth_left()
    }
}

/// Runs `encode_contents` one level of nesting deeper, for the containers
/// through which a type can contain itself.
#[inline]
pub(crate) fn nested<E: Encoder + ?Sized>(
    encoder: &mut E,
    encode_contents: impl FnOnce(&mut E) -> Result<(), EncodeError>,
) -> Result<(), EncodeError> {
    encoder.enter_nested()?;
    let contents = encode_contents(encoder);
    encoder.leave_nested();
    contents
}

/// The nesting depth of the crate's encoders, bounded by the setting's limit.
#[derive(Debug, Clone, Copy)]
struct Depth {
    level: u32,
    limit: u32,
}

impl Depth {
    fn new<F: Format>(config: Config<F>) -> Self {
        Self {
            level: 0,
            limit: config.depth_limit(),
        }
    }

    #[inline]
    fn enter(&mut self) -> Result<(), EncodeError> {
        if self.level >= self.limit {
            return Err(EncodeError::DepthLimitExceeded { limit: self.limit });
        }
        self.level += 1;
        Ok(())
    }

    #[inline]
    fn leave(&mut self) {
        self.level = self.level.saturating_sub(1);
    }

    fn left(&self) -> u32 {
        self.limit.saturating_sub(self.level)
    }
}

/// The `enter_nested`, `leave_nested` and `INTEGERS` of an encoder with a
/// `depth` field and a format parameter `F`.
macro_rules! setting_of_encoder {
    () => {
        const INTEGERS: Integers = F::INTEGERS;

        #[inline]
        fn enter_nested(&mut self) -> Result<(), EncodeError> {
            self.depth.enter()
        }

        #[inline]
        fn leave_nested(&mut self) {
            self.depth.leave()
        }

        fn depth_left(&self) -> u32 {
            self.depth.left()
        }
    };
}

/// An [`Encoder`] that collects the output in a `Vec<u8>`, under the
/// setting of format `F`.
#[cfg(feature = "alloc")]
#[derive(Debug, Clone)]
pub struct VecEncoder<F: Format = StandardFormat> {
    bytes: Vec<u8>,
    depth: Depth,
    format: PhantomData<F>,
}

#[cfg(feature = "alloc")]
impl Default for VecEncoder {
    fn default() -> Self {
        Self::new()
    }
}

#[cfg(feature = "alloc")]
impl VecEncoder {
    /// An encoder with an empty output, under the standard setting.
    pub fn new() -> Self {
        Self::from_vec(Vec::new())
    }

    /// An encoder appending to `bytes`, so that one buffer can serve many
    /// encodings: `into_vec` hands it back.
    pub fn from_vec(bytes: Vec<u8>) -> Self {
        Self::with_config(bytes, crate::config::standard())
    }
}

#[cfg(feature = "alloc")]
impl<F: Format> VecEncoder<F> {
    /// An encoder appending to `bytes` under `config`.
    pub fn with_config(bytes: Vec<u8>, config: Config<F>) -> Self {
        Self {
            bytes,
            depth: Depth::new(config),
            format: PhantomData,
        }
    }

    /// The bytes written so far.
    pub fn into_vec(self) -> Vec<u8> {
        self.bytes
    }
}

#[cfg(feature = "alloc")]
impl<F: Format> Encoder for VecEncoder<F> {
    setting_of_encoder!();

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
pub struct SliceEncoder<'a, F: Format = StandardFormat> {
    /// The part of the buffer not yet written.
    free: &'a mut [u8],
    capacity: usize,
    depth: Depth,
    format: PhantomData<F>,
}

impl<'a> SliceEncoder<'a> {
    /// An encoder writing from the start of `buffer`, under the standard
    /// setting.
    pub fn new(buffer: &'a mut [u8]) -> Self {
        Self::with_config(buffer, crate::config::standard())
    }
}

impl<'a, F: Format> SliceEncoder<'a, F> {
    /// An encoder writing from the start of `buffer` under `config`.
    pub fn with_config(buffer: &'a mut [u8], config: Config<F>) -> Self {
        let capacity = buffer.len();
        Self {
            free: buffer,
            capacity,
            depth: Depth::new(config),
            format: PhantomData,
        }
    }

    /// The number of bytes written so far.
    pub fn bytes_written(&self) -> usize {
        self.capacity - self.free.len()
    }
}

impl<F: Format> Encoder for SliceEncoder<'_, F> {
    setting_of_encoder!();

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
#[derive(Debug, Clone, Copy)]
pub struct SizeEncoder<F: Format = StandardFormat> {
    // Counted in a `u64` that stops at its largest value: on a 32-bit
    // target shared values (`Rc`s of one large value) can encode to more
    // than `usize` counts, and a saturating add is cheaper per piece than a
    // checked one that must return an error.
    size: u64,
    depth: Depth,
    format: PhantomData<F>,
}

impl Default for SizeEncoder {
    fn default() -> Self {
        Self::new()
    }
}

impl SizeEncoder {
    /// A counter at zero, under the standard setting.
    pub fn new() -> Self {
        Self::with_config(crate::config::standard())
    }
}

impl<F: Format> SizeEncoder<F> {
    /// A counter at zero under `config`.
    pub fn with_config(config: Config<F>) -> Self {
        Self {
            size: 0,
            depth: Depth::new(config),
            format: PhantomData,
        }
    }

    /// The number of bytes counted so far (`usize::MAX` once it is past
    /// what `usize` holds).
    pub fn size(&self) -> usize {
        self.checked_size().unwrap_or(usize::MAX)
    }

    /// The number of bytes counted, or an error once it is past what
    /// `usize` holds.
    pub(crate) fn checked_size(&self) -> Result<usize, EncodeError> {
        usize::try_from(self.size)
            .ok()
            .filter(|_| self.size < u64::MAX)
            .ok_or(TOO_LONG)
    }
}

impl<F: Format> Encoder for SizeEncoder<F> {
    setting_of_encoder!();

    #[inline]
    fn write(&mut self, bytes: &[u8]) -> Result<(), EncodeError> {
        self.size = self.size.saturating_add(bytes.len() as u64);
        Ok(())
    }
}

const TOO_LONG: EncodeError = EncodeError::Message("the encoding is longer than usize::MAX bytes");

/// Adds a piece's length to a count of bytes: on a 32-bit target, shared
/// values (`Rc`s of one large value) can encode to more than `usize` counts.
#[cfg(feature = "std")]
#[inline]
fn add_len(count: usize, len: usize) -> Result<usize, EncodeError> {
    count.checked_add(len).ok_or(TOO_LONG)
}

/// How many bytes a [`WriteEncoder`] gathers before it hands them to its
/// writer in one `write_all`.
#[cfg(feature = "std")]
pub const WRITE_BUFFER: usize = 8 * 1024;

/// An [`Encoder`] that writes to an `io::Write` through a buffer of its own:
/// one `write_all` for every [`WRITE_BUFFER`] bytes of output (a piece
/// larger than that goes straight through), none for each field, so an
/// unbuffered file or socket needs no `BufWriter`.
///
/// [`finish`](WriteEncoder::finish) writes what is left in the buffer and
/// flushes the writer; an encoder dropped without it loses those bytes.
#[cfg(feature = "std")]
#[derive(Debug)]
pub struct WriteEncoder<W, F: Format = StandardFormat> {
    writer: W,
    /// [`WRITE_BUFFER`] bytes, of which `used` hold output: a fixed block,
    /// so that a field's bytes are one copy of a known size.
    buffer: Vec<u8>,
    used: usize,
    /// The bytes handed to the writer so far.
    flushed: usize,
    depth: Depth,
    format: PhantomData<F>,
}

#[cfg(feature = "std")]
impl<W: std::io::Write> WriteEncoder<W> {
    /// An encoder writing to `writer`, under the standard setting.
    pub fn new(writer: W) -> Self {
        Self::with_config(writer, crate::config::standard())
    }
}

#[cfg(feature = "std")]
impl<W: std::io::Write, F: Format> WriteEncoder<W, F> {
    /// An encoder writing to `writer` under `config`.
    pub fn with_config(writer: W, config: Config<F>) -> Self {
        Self {
            writer,
            buffer: alloc::vec![0; WRITE_BUFFER],
            used: 0,
            flushed: 0,
            depth: Depth::new(config),
            format: PhantomData,
        }
    }

    /// The number of bytes encoded so far, written or still in the buffer.
    pub fn bytes_written(&self) -> usize {
        self.flushed.saturating_add(self.used)
    }

    /// Writes what is left in the buffer, flushes the writer and hands it
    /// back.
    pub fn finish(mut self) -> Result<W, EncodeError> {
        self.write_buffer()?;
        self.writer.flush()?;
        Ok(self.writer)
    }

    /// Hands the buffer's bytes to the writer.
    fn write_buffer(&mut self) -> Result<(), EncodeError> {
        if self.used > 0 {
            self.writer.write_all(&self.buffer[..self.used])?;
            self.flushed = add_len(self.flushed, self.used)?;
            self.used = 0;
        }
        Ok(())
    }
}

#[cfg(feature = "std")]
impl<W: std::io::Write, F: Format> Encoder for WriteEncoder<W, F> {
    setting_of_encoder!();

    #[inline]
    fn write(&mut self, bytes: &[u8]) -> Result<(), EncodeError> {
        if let Some(free) = self.buffer.get_mut(self.used..self.used + bytes.len()) {
            free.copy_from_slice(bytes);
            self.used += bytes.len();
            return Ok(());
        }
        self.write_through(bytes)
    }
}

#[cfg(feature = "std")]
impl<W: std::io::Write, F: Format> WriteEncoder<W, F> {
    /// A piece that does not fit the buffer: the buffer goes out first, then
    /// the piece, straight through if it is as large as the buffer.
    #[cold]
    fn write_through(&mut self, bytes: &[u8]) -> Result<(), EncodeError> {
        self.write_buffer()?;
        if bytes.len() >= WRITE_BUFFER {
            self.writer.write_all(bytes)?;
            self.flushed = add_len(self.flushed, bytes.len())?;
        } else {
            self.buffer[..bytes.len()].copy_from_slice(bytes);
            self.used = bytes.len();
        }
        Ok(())
    }
}

/// Whether `E` writes variable-length integers; a constant once `E` is known.
#[inline]
pub(crate) fn writes_varint<E: Encoder + ?Sized>() -> bool {
    matches!(E::INTEGERS, Integers::Varint)
}

/// Writes `value` as the setting writes a `u64`: fixed, or LEB128.
#[inline]
pub(crate) fn encode_u64<E: Encoder + ?Sized>(
    encoder: &mut E,
    value: u64,
) -> Result<(), EncodeError> {
    if writes_varint::<E>() {
        let mut out = [0u8; varint::MAX_U64_LEN];
        let len = varint::write_u64(value, &mut out);
        encoder.write(&out[..len])
    } else {
        encoder.write(&value.to_le_bytes())
    }
}

/// Writes a collection length as the setting writes lengths: a `u64`, fixed
/// or LEB128.
#[inline]
pub fn encode_len<E: Encoder + ?Sized>(encoder: &mut E, len: usize) -> Result<(), EncodeError> {
    encode_u64(encoder, len as u64)
}
