//! The reading side: [`Decoder`], [`BorrowDecoder`], the [`BorrowDecode`]
//! trait, the in-memory [`SliceDecoder`] and, with `std`, the
//! [`ReadDecoder`] of an `io::Read`.

#[cfg(feature = "alloc")]
use alloc::vec::Vec;

use core::marker::PhantomData;

use crate::config::{Config, Format, Integers, StandardFormat};
use crate::error::DecodeError;
use crate::varint;

pub use crate::limits::{DEFAULT_READ_LIMIT, DEPTH_LIMIT};
pub use crate::traits::BorrowDecode;

/// How many elements that take no bytes of input (of zero-sized types: `()`,
/// unit structs, `PhantomData`, empty arrays) the collections of one value
/// may hold, with the decoders of this crate: 2^20. A collection of such
/// elements may announce more of them than bytes follow its length, up to
/// what is left of this budget; each one decoded counts against it, and
/// past it decoding fails with [`DecodeError::EmptyElementLimitExceeded`].
///
/// Without it, a length of 2^60 elements that need no input would spin the
/// decoder for as long as it says, and nested collections could multiply
/// one another's lengths. With it, such elements cost a value no more than
/// 2^20 one-byte elements would.
pub const EMPTY_ELEMENT_LIMIT: usize = 1 << 20;

/// How much memory the collections of one value decoded by a [`SliceDecoder`]
/// may reserve at once for the elements they announce, as a multiple of the
/// input's length: 4. A collection whose elements take more than 64 KiB
/// reserves for all of them while the value's reservations stay within this,
/// rather than growing by doubling as they arrive; hostile lengths can make
/// decoding hold at most this much, beyond the 64 KiB each open level of
/// nesting may reserve ahead, before their elements are read.
pub const RESERVE_FACTOR: usize = 4;

/// A source of encoded bytes, with a user context that custom
/// [`Decode`](crate::Decode) implementations may read or update.
pub trait Decoder {
    /// The context handed to `decode_from_slice`; `()` when none is needed.
    type Context;

    /// How the decoder's setting writes integers, lengths and variant
    /// indices; the integers' implementations read it. The provided value is
    /// the standard setting's.
    const INTEGERS: Integers = Integers::Fixed;

    /// The context of this decoding run.
    fn context(&mut self) -> &mut Self::Context;

    /// Fills `buf` completely from the input, or fails with
    /// [`DecodeError::UnexpectedEnd`]. A slice decoder consumes nothing when
    /// it fails; the bytes a reader handed over before it ended are gone.
    fn read(&mut self, buf: &mut [u8]) -> Result<(), DecodeError>;

    /// The offset from the start of the input of the next byte to read,
    /// where the decoder knows it: errors are placed with it. The provided
    /// method knows none.
    fn offset(&self) -> Option<usize> {
        None
    }

    /// The number of bytes left in the input (for a reader: left of its byte
    /// limit). Lengths read from the input are checked against it before
    /// anything is allocated.
    fn remaining(&self) -> usize;

    /// Reads a variable-length integer of at most `bits` bits (64 or fewer),
    /// as the compact setting writes them, refusing an encoding longer than
    /// needed or a value wider than `bits` with
    /// [`DecodeError::InvalidVarint`]. The provided method reads a byte at a
    /// time.
    fn read_varint(&mut self, bits: u32, type_name: &'static str) -> Result<u64, DecodeError> {
        read_varint_bytewise(self, bits, type_name).map(|value| value as u64)
    }

    /// Reads a length prefix as the setting writes it (a `u64`, fixed or
    /// variable-length) and checks it against the input left: no string,
    /// and no collection of elements that take bytes, can hold more than
    /// there are bytes after it, so a larger length is refused at once.
    /// (Collections of zero-sized elements read theirs with
    /// [`read_len_of_empty_elements`](Decoder::read_len_of_empty_elements).)
    fn read_len(&mut self) -> Result<usize, DecodeError> {
        let length = read_len_prefix(self)?;
        let remaining = self.remaining();
        if length > remaining as u64 {
            return Err(error_at(
                self,
                0,
                DecodeError::LengthExceedsInput { length, remaining },
            ));
        }
        Ok(length as usize)
    }

    /// Reads the length prefix of a collection whose elements may take no
    /// bytes of input (zero-sized types, or the elements of a serde
    /// sequence): it may pass the bytes left by as many elements as the
    /// decoder's budget for such elements has left, which
    /// [`claim_empty_element`](Decoder::claim_empty_element) spends.
    ///
    /// The provided method is [`read_len`](Decoder::read_len): no more
    /// elements than bytes. [`SliceDecoder`] and [`ReadDecoder`] allow
    /// [`EMPTY_ELEMENT_LIMIT`] more in a value.
    fn read_len_of_empty_elements(&mut self) -> Result<usize, DecodeError> {
        self.read_len()
    }

    /// Counts one element of a collection that took no bytes of input, so
    /// that a length cannot make decoding spin (or fill memory) on elements
    /// that need no input; fails with
    /// [`DecodeError::EmptyElementLimitExceeded`] once the decoder's budget
    /// for them is spent.
    ///
    /// The provided method counts nothing.
    fn claim_empty_element(&mut self) -> Result<(), DecodeError> {
        Ok(())
    }

    /// Reads `len` bytes into a new vector, refusing a `len` beyond the input
    /// left before allocating.
    #[cfg(feature = "alloc")]
    fn read_vec(&mut self, len: usize) -> Result<Vec<u8>, DecodeError> {
        let remaining = self.remaining();
        if len > remaining {
            return Err(error_at(
                self,
                0,
                DecodeError::UnexpectedEnd {
                    additional: len - remaining,
                },
            ));
        }
        let mut bytes = alloc::vec![0u8; len];
        self.read(&mut bytes)?;
        Ok(bytes)
    }

    /// Claims `bytes` of memory for a collection to reserve for all the
    /// elements it announces before any of them is read, past the 64 KiB any
    /// collection may reserve ahead; returns whether it may. A collection
    /// that may not reserves 64 KiB and grows as its elements arrive.
    ///
    /// The provided method grants nothing. [`SliceDecoder`] grants its
    /// collections, over one value, up to [`RESERVE_FACTOR`] times the
    /// length of its input: what the input shows a value may need, bounded
    /// whatever the lengths announce. A [`ReadDecoder`] grants nothing, since
    /// a reader cannot show that the announced bytes will follow.
    fn claim_reservation(&mut self, bytes: usize) -> bool {
        let _ = bytes;
        false
    }

    /// Enters one more level of nesting, before a container's contents are
    /// decoded; fails with [`DecodeError::DepthLimitExceeded`] when that
    /// level is past the decoder's limit. Every successful call is paired
    /// with one [`leave_nested`](Decoder::leave_nested) once the contents are
    /// read, whether or not reading them succeeded.
    ///
    /// The provided method counts nothing, so a decoder that does not
    /// override it sets no limit; [`SliceDecoder`] allows [`DEPTH_LIMIT`].
    fn enter_nested(&mut self) -> Result<(), DecodeError> {
        Ok(())
    }

    /// Leaves the level that the last [`enter_nested`](Decoder::enter_nested)
    /// entered.
    fn leave_nested(&mut self) {}
}

/// Reads a variable-length integer of at most `bits` bits (128 or fewer) one
/// byte at a time.
pub(crate) fn read_varint_bytewise<D: Decoder + ?Sized>(
    decoder: &mut D,
    bits: u32,
    type_name: &'static str,
) -> Result<u128, DecodeError> {
    // Every failure is placed at the integer's first byte, as a slice
    // decoder places it.
    let start = decoder.offset();
    let mut value = 0u128;
    for index in 0.. {
        let mut byte = [0u8; 1];
        let last = decoder
            .read(&mut byte)
            .and_then(|()| varint::fold_u128(&mut value, index, byte[0], bits, type_name))
            .map_err(|error| place_at(start, error.kind().clone()))?;
        if last {
            break;
        }
    }
    Ok(value)
}

/// `error` placed `back` bytes before the decoder's offset (where the read
/// that failed started), when the decoder knows its offset.
#[cold]
#[inline(never)]
pub(crate) fn error_at<D: Decoder + ?Sized>(
    decoder: &D,
    back: usize,
    error: DecodeError,
) -> DecodeError {
    place_at(
        decoder.offset().map(|offset| offset.saturating_sub(back)),
        error,
    )
}

/// `error` placed at `offset`, when it is known.
#[cold]
#[inline(never)]
pub(crate) fn place_at(offset: Option<usize>, error: DecodeError) -> DecodeError {
    match offset {
        Some(offset) => error.at(offset),
        None => error,
    }
}

/// Places what an entry point's decoding returned, if nothing inside placed
/// it: an unknown variant index at the index read just before, anything
/// else where decoding stopped.
#[cold]
#[inline(never)]
pub(crate) fn place_unplaced<D: Decoder + ?Sized>(decoder: &D, error: DecodeError) -> DecodeError {
    if error.offset().is_some() {
        return error;
    }
    let back = match &error {
        DecodeError::UnexpectedVariant { found, .. } if reads_varint::<D>() => {
            varint::len_u64(u64::from(*found))
        }
        DecodeError::UnexpectedVariant { .. } => 4,
        _ => 0,
    };
    error_at(decoder, back, error)
}

/// Reads the length prefix of a `type_name`, noting the type on failure.
#[cfg(feature = "std")]
#[inline]
pub(crate) fn read_len_of<D: Decoder + ?Sized>(
    decoder: &mut D,
    type_name: &'static str,
) -> Result<usize, DecodeError> {
    decoder
        .read_len()
        .map_err(|error| noted(decoder, error, type_name))
}

/// `error`, from a read of `decoder` that took nothing, placed at the
/// decoder's offset unless placed already, and noted as met reading a
/// `type_name`.
#[cold]
#[inline(never)]
pub(crate) fn noted<D: Decoder + ?Sized>(
    decoder: &D,
    error: DecodeError,
    type_name: &'static str,
) -> DecodeError {
    error_at(decoder, 0, error).reading(type_name)
}

/// Whether `D` reads variable-length integers; a constant once `D` is known.
#[inline]
pub(crate) fn reads_varint<D: Decoder + ?Sized>() -> bool {
    matches!(D::INTEGERS, Integers::Varint)
}

/// Reads a `u64` as the setting writes it.
#[inline]
pub(crate) fn read_u64<D: Decoder + ?Sized>(decoder: &mut D) -> Result<u64, DecodeError> {
    if reads_varint::<D>() {
        decoder.read_varint(64, "u64")
    } else {
        let mut bytes = [0u8; 8];
        decoder.read(&mut bytes)?;
        Ok(u64::from_le_bytes(bytes))
    }
}

/// Reads the `u64` of a length prefix, unchecked.
#[inline]
pub(crate) fn read_len_prefix<D: Decoder + ?Sized>(decoder: &mut D) -> Result<u64, DecodeError> {
    if reads_varint::<D>() {
        decoder.read_varint(64, "length")
    } else {
        read_u64(decoder)
    }
}

/// Reads a length prefix as a reader's decoders do: a length beyond what
/// their byte limit of `limit` leaves is refused where the contents would
/// start.
#[cfg(feature = "std")]
pub(crate) fn read_len_within_limit<D: Decoder + ?Sized>(
    decoder: &mut D,
    limit: usize,
) -> Result<usize, DecodeError> {
    let length = read_len_prefix(decoder)?;
    if length > decoder.remaining() as u64 {
        let error = DecodeError::ReadLimitExceeded { limit };
        return Err(error_at(decoder, 0, error));
    }
    Ok(length as usize)
}

/// The [`Decoder`] methods by which the reader decoders hold a value to the
/// setting's read limit, depth limit and budget of elements that take no
/// input, from their fields `limit`, `depth` and `empty_elements`: one text
/// for all of them.
#[cfg(feature = "std")]
macro_rules! reader_limits {
    () => {
        fn read_len(&mut self) -> Result<usize, DecodeError> {
            $crate::de::read_len_within_limit(self, self.limit)
        }

        fn read_len_of_empty_elements(&mut self) -> Result<usize, DecodeError> {
            let length = $crate::de::read_len_prefix(self)?;
            let remaining = self.remaining();
            self.empty_elements
                .admit_within_limit(length, remaining, self.limit)
        }

        fn claim_empty_element(&mut self) -> Result<(), DecodeError> {
            self.empty_elements.claim()
        }

        fn enter_nested(&mut self) -> Result<(), DecodeError> {
            self.depth.enter()
        }

        fn leave_nested(&mut self) {
            self.depth.leave()
        }
    };
}
#[cfg(feature = "std")]
pub(crate) use reader_limits;

/// Runs `decode_contents` one level of nesting deeper, for implementations
/// of containers through which a type can contain itself.
#[cfg_attr(not(feature = "alloc"), allow(dead_code))]
pub(crate) fn nested<D: Decoder + ?Sized, T>(
    decoder: &mut D,
    decode_contents: impl FnOnce(&mut D) -> Result<T, DecodeError>,
) -> Result<T, DecodeError> {
    decoder.enter_nested()?;
    let contents = decode_contents(decoder);
    decoder.leave_nested();
    contents
}

/// A [`Decoder`] whose input lives for `'de`, so that decoded values may
/// borrow from it.
pub trait BorrowDecoder<'de>: Decoder {
    /// Takes the next `len` bytes of the input without copying them.
    fn take_borrowed(&mut self, len: usize) -> Result<&'de [u8], DecodeError>;
}

impl<D: Decoder + ?Sized> Decoder for &mut D {
    type Context = D::Context;
    const INTEGERS: Integers = D::INTEGERS;

    fn context(&mut self) -> &mut Self::Context {
        (**self).context()
    }

    fn read(&mut self, buf: &mut [u8]) -> Result<(), DecodeError> {
        (**self).read(buf)
    }

    fn remaining(&self) -> usize {
        (**self).remaining()
    }

    fn read_varint(&mut self, bits: u32, type_name: &'static str) -> Result<u64, DecodeError> {
        (**self).read_varint(bits, type_name)
    }

    fn offset(&self) -> Option<usize> {
        (**self).offset()
    }

    fn read_len(&mut self) -> Result<usize, DecodeError> {
        (**self).read_len()
    }

    fn read_len_of_empty_elements(&mut self) -> Result<usize, DecodeError> {
        (**self).read_len_of_empty_elements()
    }

    fn claim_empty_element(&mut self) -> Result<(), DecodeError> {
        (**self).claim_empty_element()
    }

    fn claim_reservation(&mut self, bytes: usize) -> bool {
        (**self).claim_reservation(bytes)
    }

    #[cfg(feature = "alloc")]
    fn read_vec(&mut self, len: usize) -> Result<Vec<u8>, DecodeError> {
        (**self).read_vec(len)
    }

    fn enter_nested(&mut self) -> Result<(), DecodeError> {
        (**self).enter_nested()
    }

    fn leave_nested(&mut self) {
        (**self).leave_nested()
    }
}

impl<'de, D: BorrowDecoder<'de> + ?Sized> BorrowDecoder<'de> for &mut D {
    fn take_borrowed(&mut self, len: usize) -> Result<&'de [u8], DecodeError> {
        (**self).take_borrowed(len)
    }
}

/// The nesting depth of the crate's decoders, bounded by the setting's
/// limit ([`DEPTH_LIMIT`] unless set otherwise).
#[derive(Debug, Clone, Copy)]
pub(crate) struct Depth {
    level: u32,
    limit: u32,
}

impl Depth {
    pub(crate) fn new<F: Format>(config: Config<F>) -> Self {
        Self {
            level: 0,
            limit: config.depth_limit(),
        }
    }

    #[inline]
    pub(crate) fn enter(&mut self) -> Result<(), DecodeError> {
        if self.level >= self.limit {
            return Err(DecodeError::DepthLimitExceeded { limit: self.limit });
        }
        self.level += 1;
        Ok(())
    }

    #[inline]
    pub(crate) fn leave(&mut self) {
        self.level = self.level.saturating_sub(1);
    }
}

/// What is left of a decoder's budget of [`EMPTY_ELEMENT_LIMIT`] elements
/// that take no bytes of input.
#[derive(Debug)]
pub(crate) struct EmptyElements {
    left: usize,
}

impl Default for EmptyElements {
    fn default() -> Self {
        Self {
            left: EMPTY_ELEMENT_LIMIT,
        }
    }
}

impl EmptyElements {
    /// Whether `length` elements fit in `remaining` bytes and the budget.
    pub(crate) fn admit(&self, length: u64, remaining: usize) -> bool {
        length <= remaining.saturating_add(self.left) as u64
    }

    /// `length` as a reader's decoders admit it: within `remaining`, what
    /// their byte limit of `limit` leaves, and the budget.
    #[cfg(feature = "std")]
    pub(crate) fn admit_within_limit(
        &self,
        length: u64,
        remaining: usize,
        limit: usize,
    ) -> Result<usize, DecodeError> {
        if !self.admit(length, remaining) {
            return Err(DecodeError::ReadLimitExceeded { limit });
        }
        Ok(length as usize)
    }

    pub(crate) fn claim(&mut self) -> Result<(), DecodeError> {
        if self.left == 0 {
            return Err(DecodeError::EmptyElementLimitExceeded {
                limit: EMPTY_ELEMENT_LIMIT,
            });
        }
        self.left -= 1;
        Ok(())
    }
}

/// A decoder over a byte slice, carrying a context of type `C`, under the
/// setting of format `F`. It lets containers nest as deep as the setting's
/// depth limit ([`DEPTH_LIMIT`] unless set otherwise), the collections of a
/// value hold at most [`EMPTY_ELEMENT_LIMIT`] elements that take no bytes of
/// input, and reserve at once at most [`RESERVE_FACTOR`] times the input's
/// length.
#[derive(Debug)]
pub struct SliceDecoder<'de, C = (), F: Format = StandardFormat> {
    input: &'de [u8],
    // The input's whole length: what has been read is what is gone of it,
    // so reading a value updates the slice alone.
    start_len: usize,
    depth: Depth,
    empty_elements: EmptyElements,
    // What is left of the memory collections may reserve at once.
    reservation_left: usize,
    context: C,
    format: PhantomData<F>,
}

impl<'de, C> SliceDecoder<'de, C> {
    /// A decoder at the start of `input`, under the standard setting.
    pub fn new(input: &'de [u8], context: C) -> Self {
        Self::with_config(input, context, crate::config::standard())
    }
}

impl<'de, C, F: Format> SliceDecoder<'de, C, F> {
    /// A decoder at the start of `input` under `config`.
    pub fn with_config(input: &'de [u8], context: C, config: Config<F>) -> Self {
        Self {
            input,
            start_len: input.len(),
            depth: Depth::new(config),
            empty_elements: EmptyElements::default(),
            reservation_left: input.len().saturating_mul(RESERVE_FACTOR),
            context,
            format: PhantomData,
        }
    }

    /// The number of bytes decoded so far.
    pub fn bytes_read(&self) -> usize {
        self.start_len - self.input.len()
    }

    /// Ends decoding and hands back the context.
    pub fn into_context(self) -> C {
        self.context
    }
}

impl<'de, C, F: Format> Decoder for SliceDecoder<'de, C, F> {
    type Context = C;
    const INTEGERS: Integers = F::INTEGERS;

    fn context(&mut self) -> &mut C {
        &mut self.context
    }

    #[inline]
    fn read(&mut self, buf: &mut [u8]) -> Result<(), DecodeError> {
        let bytes = self.take_borrowed(buf.len())?;
        buf.copy_from_slice(bytes);
        Ok(())
    }

    #[inline]
    fn remaining(&self) -> usize {
        self.input.len()
    }

    #[inline]
    fn offset(&self) -> Option<usize> {
        Some(self.bytes_read())
    }

    /// Parses the integer in place.
    #[inline]
    fn read_varint(&mut self, bits: u32, type_name: &'static str) -> Result<u64, DecodeError> {
        match varint::parse_u64(self.input, bits, type_name) {
            Ok(Some((value, len))) => {
                self.input = &self.input[len..];
                Ok(value)
            }
            // Unplaced, as in `take_borrowed`: nothing was taken.
            Ok(None) => Err(DecodeError::UnexpectedEnd { additional: 1 }),
            Err(error) => Err(error),
        }
    }

    /// Copies the bytes straight out of the input.
    #[cfg(feature = "alloc")]
    #[inline]
    fn read_vec(&mut self, len: usize) -> Result<Vec<u8>, DecodeError> {
        self.take_borrowed(len).map(<[u8]>::to_vec)
    }

    fn read_len_of_empty_elements(&mut self) -> Result<usize, DecodeError> {
        let length = read_len_prefix(self)?;
        let remaining = self.remaining();
        if !self.empty_elements.admit(length, remaining) {
            return Err(DecodeError::LengthExceedsInput { length, remaining });
        }
        Ok(length as usize)
    }

    fn claim_empty_element(&mut self) -> Result<(), DecodeError> {
        self.empty_elements.claim()
    }

    fn claim_reservation(&mut self, bytes: usize) -> bool {
        let granted = bytes <= self.reservation_left;
        if granted {
            self.reservation_left -= bytes;
        }
        granted
    }

    fn enter_nested(&mut self) -> Result<(), DecodeError> {
        self.depth.enter()
    }

    fn leave_nested(&mut self) {
        self.depth.leave()
    }
}

impl<'de, C, F: Format> BorrowDecoder<'de> for SliceDecoder<'de, C, F> {
    #[inline]
    fn take_borrowed(&mut self, len: usize) -> Result<&'de [u8], DecodeError> {
        // The error is left unplaced: a failed read takes nothing, so the
        // decoder's offset is where it starts, and whoever places the error
        // (an implementation that notes its type, or the entry point) reads
        // it there. Placing it here would make every inlined read larger.
        if len > self.input.len() {
            return Err(DecodeError::UnexpectedEnd {
                additional: len - self.input.len(),
            });
        }
        let (taken, rest) = self.input.split_at(len);
        self.input = rest;
        Ok(taken)
    }
}

/// A decoder reading from an `io::Read`, carrying a context of type `C`,
/// under the setting of format `F`.
///
/// It reads exactly the bytes of the value and no further, one small read at
/// a time: a reader that is buffered (a `std::io::BufReader` over a file or
/// socket) decodes faster through a
/// [`BufReadDecoder`](crate::bufread::BufReadDecoder), which takes the
/// fields from its buffer.
/// Unlike a slice, a reader cannot show that the bytes a length prefix
/// announces will follow, so decoding is bounded by a byte limit (the
/// setting's read limit, [`DEFAULT_READ_LIMIT`] unless set otherwise): every
/// byte read and every length announced counts against it, and what would
/// pass it fails with [`DecodeError::ReadLimitExceeded`]. What a collection
/// reserves ahead of its elements is bounded by what is left of the limit.
/// Containers nest as deep as the setting's depth limit, as in a
/// [`SliceDecoder`].
#[cfg(feature = "std")]
#[derive(Debug)]
pub struct ReadDecoder<R, C = (), F: Format = StandardFormat> {
    reader: R,
    consumed: usize,
    limit: usize,
    depth: Depth,
    empty_elements: EmptyElements,
    context: C,
    format: PhantomData<F>,
}

#[cfg(feature = "std")]
impl<R: std::io::Read, C> ReadDecoder<R, C> {
    /// A decoder reading from `reader` with the [`DEFAULT_READ_LIMIT`], under
    /// the standard setting.
    pub fn new(reader: R, context: C) -> Self {
        Self::with_limit(reader, context, DEFAULT_READ_LIMIT)
    }

    /// A decoder reading at most `limit` bytes from `reader`, under the
    /// standard setting.
    pub fn with_limit(reader: R, context: C, limit: usize) -> Self {
        Self::with_config(
            reader,
            context,
            crate::config::standard().with_read_limit(limit),
        )
    }
}

#[cfg(feature = "std")]
impl<R: std::io::Read, C, F: Format> ReadDecoder<R, C, F> {
    /// A decoder reading from `reader` under `config`, at most its read
    /// limit.
    pub fn with_config(reader: R, context: C, config: Config<F>) -> Self {
        Self {
            reader,
            consumed: 0,
            limit: config.read_limit(),
            depth: Depth::new(config),
            empty_elements: EmptyElements::default(),
            context,
            format: PhantomData,
        }
    }

    /// The number of bytes read so far.
    pub fn bytes_read(&self) -> usize {
        self.consumed
    }

    /// Ends decoding and hands back the reader and the context.
    pub fn into_parts(self) -> (R, C) {
        (self.reader, self.context)
    }

    /// Counts `len` more bytes against the limit, before they are read.
    fn claim(&mut self, len: usize) -> Result<(), DecodeError> {
        if len > self.remaining() {
            return Err(error_at(
                self,
                0,
                DecodeError::ReadLimitExceeded { limit: self.limit },
            ));
        }
        self.consumed += len;
        Ok(())
    }
}

#[cfg(feature = "std")]
impl<R: std::io::Read, C, F: Format> Decoder for ReadDecoder<R, C, F> {
    type Context = C;
    const INTEGERS: Integers = F::INTEGERS;

    fn context(&mut self) -> &mut C {
        &mut self.context
    }

    fn read(&mut self, buf: &mut [u8]) -> Result<(), DecodeError> {
        let start = self.consumed;
        self.claim(buf.len())?;
        let mut filled = 0;
        while filled < buf.len() {
            match self.reader.read(&mut buf[filled..]) {
                Ok(0) => {
                    let error = DecodeError::UnexpectedEnd {
                        additional: buf.len() - filled,
                    };
                    return Err(error.at(start));
                }
                Ok(count) => filled += count,
                Err(error) if error.kind() == std::io::ErrorKind::Interrupted => {}
                Err(error) => return Err(DecodeError::from(error).at(start)),
            }
        }
        Ok(())
    }

    fn remaining(&self) -> usize {
        self.limit - self.consumed
    }

    fn offset(&self) -> Option<usize> {
        Some(self.consumed)
    }

    /// Reads the bytes as they come rather than reserving `len` up front, so
    /// a prefix within the limit but beyond the input allocates only what
    /// arrived.
    fn read_vec(&mut self, len: usize) -> Result<Vec<u8>, DecodeError> {
        use std::io::Read as _;
        let start = self.consumed;
        self.claim(len)?;
        let mut bytes = Vec::new();
        let read = (&mut self.reader)
            .take(len as u64)
            .read_to_end(&mut bytes)
            .map_err(|error| DecodeError::from(error).at(start))?;
        if read < len {
            let error = DecodeError::UnexpectedEnd {
                additional: len - read,
            };
            return Err(error.at(start));
        }
        Ok(bytes)
    }

    reader_limits!();
}
