//! [`Framed`]: a value written after the length of its own bytes, so that a
//! reader can take it within its frame and step over what it does not know.

use crate::config::{self, Integers};
use crate::de::{read_varint_bytewise, BorrowDecode, BorrowDecoder, Decoder};
use crate::enc::{encode_len, Encoder, SizeEncoder};
use crate::error::{DecodeError, EncodeError};
use crate::varint;
use crate::{Decode, Encode};

/// A value written as the length of its bytes (as the setting writes
/// lengths), then the bytes. Decoding reads the value within its frame and
/// skips what is left of the frame, so a type that gained fields at its end
/// still reads what an older version wrote, and an older version reads a
/// newer one's values, ignoring the new fields. A frame too short for the
/// value fails to decode rather than reading into what follows.
///
/// Encoding sizes the value first, so a `Framed` costs a second pass over
/// its value (and nested ones a pass for each level of framing).
#[derive(Debug, Default, Clone, Copy, PartialEq, Eq, PartialOrd, Ord, Hash)]
pub struct Framed<T>(pub T);

impl<T: Encode> Encode for Framed<T> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        // The size under the encoder's setting, with the nesting it has left.
        let depth = config::standard().with_depth_limit(encoder.depth_left());
        let len = match E::INTEGERS {
            Integers::Fixed => size_with(&self.0, SizeEncoder::with_config(depth))?,
            Integers::Varint => {
                let compact = config::compact().with_depth_limit(depth.depth_limit());
                size_with(&self.0, SizeEncoder::with_config(compact))?
            }
        };
        encode_len(encoder, len)?;
        self.0.encode(encoder)
    }
}

fn size_with<T: Encode, F: config::Format>(
    value: &T,
    mut sizer: SizeEncoder<F>,
) -> Result<usize, EncodeError> {
    value.encode(&mut sizer)?;
    sizer.checked_size()
}

impl<C, T: Decode<C>> Decode<C> for Framed<T> {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        let left = decoder.read_len()?;
        let mut frame = Frame {
            inner: decoder,
            left,
        };
        let value = T::decode(&mut frame)?;
        frame.skip_rest()?;
        Ok(Framed(value))
    }
}

impl<'de, C, T: BorrowDecode<'de, C>> BorrowDecode<'de, C> for Framed<T> {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        let left = decoder.read_len()?;
        let mut frame = Frame {
            inner: decoder,
            left,
        };
        let value = T::borrow_decode(&mut frame)?;
        frame.skip_rest()?;
        Ok(Framed(value))
    }
}

/// A decoder that reads at most `left` more bytes of `inner`: the end of the
/// frame is the end of the input for the value inside.
struct Frame<'a, D: ?Sized> {
    inner: &'a mut D,
    left: usize,
}

impl<D: Decoder + ?Sized> Frame<'_, D> {
    /// Counts `len` bytes against the frame, before they are read.
    fn claim(&mut self, len: usize) -> Result<(), DecodeError> {
        if len > self.left {
            return Err(DecodeError::UnexpectedEnd {
                additional: len - self.left,
            });
        }
        self.left -= len;
        Ok(())
    }

    /// Reads and drops what the value inside left of the frame: the fields
    /// of a newer version of its type.
    fn skip_rest(&mut self) -> Result<(), DecodeError> {
        let mut sink = [0u8; 256];
        while self.left > 0 {
            let chunk = self.left.min(sink.len());
            self.inner.read(&mut sink[..chunk])?;
            self.left -= chunk;
        }
        Ok(())
    }
}

impl<D: Decoder + ?Sized> Decoder for Frame<'_, D> {
    type Context = D::Context;
    const INTEGERS: Integers = D::INTEGERS;

    fn context(&mut self) -> &mut Self::Context {
        self.inner.context()
    }

    fn read(&mut self, buf: &mut [u8]) -> Result<(), DecodeError> {
        self.claim(buf.len())?;
        self.inner.read(buf)
    }

    fn remaining(&self) -> usize {
        self.left.min(self.inner.remaining())
    }

    fn offset(&self) -> Option<usize> {
        self.inner.offset()
    }

    /// The inner decoder's integer where the frame holds the longest one;
    /// near its end, a byte at a time within it.
    fn read_varint(&mut self, bits: u32, type_name: &'static str) -> Result<u64, DecodeError> {
        if self.left < varint::MAX_U64_LEN {
            return read_varint_bytewise(self, bits, type_name).map(|value| value as u64);
        }
        let before = self.inner.remaining();
        let value = self.inner.read_varint(bits, type_name)?;
        self.left -= before - self.inner.remaining();
        Ok(value)
    }

    fn claim_empty_element(&mut self) -> Result<(), DecodeError> {
        self.inner.claim_empty_element()
    }

    fn claim_reservation(&mut self, bytes: usize) -> bool {
        self.inner.claim_reservation(bytes)
    }

    fn enter_nested(&mut self) -> Result<(), DecodeError> {
        self.inner.enter_nested()
    }

    fn leave_nested(&mut self) {
        self.inner.leave_nested()
    }
}

impl<'de, D: BorrowDecoder<'de> + ?Sized> BorrowDecoder<'de> for Frame<'_, D> {
    fn take_borrowed(&mut self, len: usize) -> Result<&'de [u8], DecodeError> {
        self.claim(len)?;
        self.inner.take_borrowed(len)
    }
}
