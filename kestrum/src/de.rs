//! The reading side: [`Decoder`], [`BorrowDecoder`], the [`BorrowDecode`]
//! trait and the in-memory [`SliceDecoder`].

use crate::error::DecodeError;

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
}

/// A source of encoded bytes, with a user context that custom
/// [`Decode`](crate::Decode) implementations may read or update.
pub trait Decoder {
    /// The context handed to `decode_from_slice`; `()` when none is needed.
    type Context;

    /// The context of this decoding run.
    fn context(&mut self) -> &mut Self::Context;

    /// Fills `buf` completely from the input, or fails with
    /// [`DecodeError::UnexpectedEnd`] without consuming anything.
    fn read(&mut self, buf: &mut [u8]) -> Result<(), DecodeError>;

    /// The number of bytes left in the input. Lengths read from the input are
    /// checked against it before anything is allocated.
    fn remaining(&self) -> usize;

    /// Reads a `u64` length prefix and checks it against the input left: no
    /// collection can hold more elements than there are bytes after it, so a
    /// larger length is refused at once.
    fn read_len(&mut self) -> Result<usize, DecodeError> {
        let mut prefix = [0u8; 8];
        self.read(&mut prefix)?;
        let length = u64::from_le_bytes(prefix);
        let remaining = self.remaining();
        if length > remaining as u64 {
            return Err(DecodeError::LengthExceedsInput { length, remaining });
        }
        Ok(length as usize)
    }

    /// Reads `len` bytes into a new vector, refusing a `len` beyond the input
    /// left before allocating.
    fn read_vec(&mut self, len: usize) -> Result<Vec<u8>, DecodeError> {
        let remaining = self.remaining();
        if len > remaining {
            return Err(DecodeError::UnexpectedEnd {
                additional: len - remaining,
            });
        }
        let mut bytes = vec![0u8; len];
        self.read(&mut bytes)?;
        Ok(bytes)
    }
}

/// A [`Decoder`] whose input lives for `'de`, so that decoded values may
/// borrow from it.
pub trait BorrowDecoder<'de>: Decoder {
    /// Takes the next `len` bytes of the input without copying them.
    fn take_borrowed(&mut self, len: usize) -> Result<&'de [u8], DecodeError>;
}

impl<D: Decoder + ?Sized> Decoder for &mut D {
    type Context = D::Context;

    fn context(&mut self) -> &mut Self::Context {
        (**self).context()
    }

    fn read(&mut self, buf: &mut [u8]) -> Result<(), DecodeError> {
        (**self).read(buf)
    }

    fn remaining(&self) -> usize {
        (**self).remaining()
    }
}

impl<'de, D: BorrowDecoder<'de> + ?Sized> BorrowDecoder<'de> for &mut D {
    fn take_borrowed(&mut self, len: usize) -> Result<&'de [u8], DecodeError> {
        (**self).take_borrowed(len)
    }
}

/// A decoder over a byte slice, carrying a context of type `C`.
#[derive(Debug)]
pub struct SliceDecoder<'de, C = ()> {
    input: &'de [u8],
    consumed: usize,
    context: C,
}

impl<'de, C> SliceDecoder<'de, C> {
    /// A decoder at the start of `input`.
    pub fn new(input: &'de [u8], context: C) -> Self {
        Self {
            input,
            consumed: 0,
            context,
        }
    }

    /// The number of bytes decoded so far.
    pub fn bytes_read(&self) -> usize {
        self.consumed
    }

    /// Ends decoding and hands back the context.
    pub fn into_context(self) -> C {
        self.context
    }
}

impl<'de, C> Decoder for SliceDecoder<'de, C> {
    type Context = C;

    fn context(&mut self) -> &mut C {
        &mut self.context
    }

    fn read(&mut self, buf: &mut [u8]) -> Result<(), DecodeError> {
        let bytes = self.take_borrowed(buf.len())?;
        buf.copy_from_slice(bytes);
        Ok(())
    }

    fn remaining(&self) -> usize {
        self.input.len()
    }
}

impl<'de, C> BorrowDecoder<'de> for SliceDecoder<'de, C> {
    fn take_borrowed(&mut self, len: usize) -> Result<&'de [u8], DecodeError> {
        if len > self.input.len() {
            return Err(DecodeError::UnexpectedEnd {
                additional: len - self.input.len(),
            });
        }
        let (taken, rest) = self.input.split_at(len);
        self.input = rest;
        self.consumed += len;
        Ok(taken)
    }
}
