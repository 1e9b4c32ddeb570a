//! Values one after another on an `io::Read`: [`DecodeIter`], what
//! [`decode_iter_from_std_read`](crate::decode_iter_from_std_read) returns.

use alloc::vec::Vec;
use core::marker::PhantomData;

use crate::config::{Config, Format, Integers};
use crate::de::{
    error_at, read_len_prefix, read_len_within_limit, read_varint_bytewise, Decoder, Depth,
    EmptyElements,
};
use crate::error::DecodeError;
use crate::helpers::placed;
use crate::traits::Decode;
use crate::varint;

/// How many bytes the iterator asks its reader for at a time, at least.
pub const READ_AHEAD: usize = 8 * 1024;

/// An iterator over the values of a stream: each item is the next value or
/// the error that stopped it. It ends with `None` where the input ends
/// cleanly between two values; input that ends inside a value is an error
/// (`UnexpectedEnd`), after which the iteration ends. Errors are placed from
/// the start of the stream.
///
/// The iterator owns the reader for the whole stream and reads ahead into a
/// buffer of its own, asking for [`READ_AHEAD`] bytes or more at a time but
/// waiting only for bytes the value being decoded needs: a socket that has
/// sent one message is not waited on for the next before the message is
/// yielded. Fields are taken from the buffer as from a slice, and a value
/// cut across reads carries on where it stopped. Each value may take at
/// most the setting's read limit, and has the setting's depth limit.
pub struct DecodeIter<T, R, C, F: Format> {
    source: Buffered<R>,
    context: Option<C>,
    config: Config<F>,
    value: PhantomData<fn() -> T>,
}

/// A reader and what was read ahead of it.
struct Buffered<R> {
    reader: R,
    buffer: Vec<u8>,
    /// The next byte to decode in `buffer`.
    pos: usize,
    /// The stream's offset of `buffer[0]`.
    base: usize,
    at_end: bool,
}

impl<R: std::io::Read> Buffered<R> {
    fn available(&self) -> usize {
        self.buffer.len() - self.pos
    }

    /// Reads until at least `needed` more bytes are buffered or the input
    /// ends, asking for [`READ_AHEAD`] or more at once; drops the bytes
    /// already decoded first. `offset` places an I/O error.
    fn fill(&mut self, needed: usize) -> Result<(), DecodeError> {
        if self.pos > 0 {
            self.buffer.drain(..self.pos);
            self.base += self.pos;
            self.pos = 0;
        }
        let goal = self.buffer.len().saturating_add(needed.max(READ_AHEAD));
        while self.buffer.len() < needed && !self.at_end {
            let filled = self.buffer.len();
            self.buffer.resize(goal, 0);
            let read = self.reader.read(&mut self.buffer[filled..]);
            self.buffer.truncate(filled + *read.as_ref().unwrap_or(&0));
            match read {
                Ok(0) => self.at_end = true,
                Ok(_) => {}
                Err(error) if error.kind() == std::io::ErrorKind::Interrupted => {}
                Err(error) => return Err(DecodeError::from(error).at(self.base + filled)),
            }
        }
        Ok(())
    }
}

impl<T, R: std::io::Read, C, F: Format> DecodeIter<T, R, C, F> {
    pub(crate) fn new(reader: R, context: C, config: Config<F>) -> Self {
        Self {
            source: Buffered {
                reader,
                buffer: Vec::new(),
                pos: 0,
                base: 0,
                at_end: false,
            },
            context: Some(context),
            config,
            value: PhantomData,
        }
    }

    /// Ends the iteration and hands back the reader and what the iterator
    /// read ahead of the values it yielded.
    pub fn into_parts(self) -> (R, Vec<u8>) {
        let ahead = self.source.buffer[self.source.pos..].to_vec();
        (self.source.reader, ahead)
    }
}

impl<T: Decode<C>, R: std::io::Read, C, F: Format> Iterator for DecodeIter<T, R, C, F> {
    type Item = Result<T, DecodeError>;

    fn next(&mut self) -> Option<Self::Item> {
        let context = self.context.take()?;
        if self.source.available() == 0 {
            if let Err(error) = self.source.fill(1) {
                return Some(Err(error));
            }
            if self.source.available() == 0 {
                return None;
            }
        }
        let mut decoder = StreamDecoder {
            start: self.source.base + self.source.pos,
            source: &mut self.source,
            limit: self.config.read_limit(),
            depth: Depth::new(self.config),
            empty_elements: EmptyElements::default(),
            context,
            format: PhantomData::<F>,
        };
        let result = T::decode(&mut decoder);
        let result = placed(&decoder, result);
        // After an error the stream is out of step: the iteration ends.
        if result.is_ok() {
            self.context = Some(decoder.context);
        }
        Some(result)
    }
}

/// The decoder of one value of a [`DecodeIter`]: reads from its buffer,
/// filling it as the value needs, within the read limit.
struct StreamDecoder<'a, R, C, F> {
    source: &'a mut Buffered<R>,
    /// The stream's offset where the value starts.
    start: usize,
    limit: usize,
    depth: Depth,
    empty_elements: EmptyElements,
    context: C,
    format: PhantomData<F>,
}

impl<R: std::io::Read, C, F: Format> StreamDecoder<'_, R, C, F> {
    fn consumed(&self) -> usize {
        self.source.base + self.source.pos - self.start
    }

    /// Makes `len` bytes available in the buffer, within the limit.
    fn make_available(&mut self, len: usize) -> Result<(), DecodeError> {
        if len > self.remaining() {
            let error = DecodeError::ReadLimitExceeded { limit: self.limit };
            return Err(error_at(self, 0, error));
        }
        if self.source.available() < len {
            self.source.fill(len)?;
            if self.source.available() < len {
                let additional = len - self.source.available();
                return Err(error_at(self, 0, DecodeError::UnexpectedEnd { additional }));
            }
        }
        Ok(())
    }

    fn take(&mut self, len: usize) -> Result<&[u8], DecodeError> {
        self.make_available(len)?;
        let pos = self.source.pos;
        self.source.pos += len;
        Ok(&self.source.buffer[pos..pos + len])
    }
}

impl<R: std::io::Read, C, F: Format> Decoder for StreamDecoder<'_, R, C, F> {
    type Context = C;
    const INTEGERS: Integers = F::INTEGERS;

    fn context(&mut self) -> &mut C {
        &mut self.context
    }

    #[inline]
    fn read(&mut self, buf: &mut [u8]) -> Result<(), DecodeError> {
        let bytes = self.take(buf.len())?;
        buf.copy_from_slice(bytes);
        Ok(())
    }

    fn remaining(&self) -> usize {
        self.limit - self.consumed()
    }

    fn offset(&self) -> Option<usize> {
        Some(self.source.base + self.source.pos)
    }

    /// In place where the buffer holds the longest integer; a byte at a
    /// time near the end of what came.
    fn read_varint(&mut self, bits: u32, type_name: &'static str) -> Result<u64, DecodeError> {
        let available = &self.source.buffer[self.source.pos..];
        if available.len() < varint::MAX_U64_LEN || self.remaining() < varint::MAX_U64_LEN {
            return read_varint_bytewise(self, bits, type_name).map(|value| value as u64);
        }
        match varint::parse_u64(available, bits, type_name) {
            Ok(Some((value, len))) => {
                self.source.pos += len;
                Ok(value)
            }
            Ok(None) => Err(error_at(
                self,
                0,
                DecodeError::UnexpectedEnd { additional: 1 },
            )),
            Err(error) => Err(error_at(self, 0, error)),
        }
    }

    /// As a reader's: a length beyond what the limit leaves is refused.
    fn read_len(&mut self) -> Result<usize, DecodeError> {
        read_len_within_limit(self, self.limit)
    }

    /// The bytes as they come: what is buffered, then straight from the
    /// reader, so that a length within the limit but beyond the input holds
    /// only what arrived.
    fn read_vec(&mut self, len: usize) -> Result<Vec<u8>, DecodeError> {
        if len > self.remaining() {
            let error = DecodeError::ReadLimitExceeded { limit: self.limit };
            return Err(error_at(self, 0, error));
        }
        if len <= self.source.available() {
            return self.take(len).map(<[u8]>::to_vec);
        }
        use std::io::Read as _;
        let start = self.source.base + self.source.pos;
        let mut bytes = self.source.buffer[self.source.pos..].to_vec();
        self.source.pos = self.source.buffer.len();
        let rest = (len - bytes.len()) as u64;
        let read = (&mut self.source.reader)
            .take(rest)
            .read_to_end(&mut bytes)
            .map_err(|error| DecodeError::from(error).at(start))?;
        self.source.base += read;
        if bytes.len() < len {
            self.source.at_end = true;
            let additional = len - bytes.len();
            return Err(DecodeError::UnexpectedEnd { additional }.at(start));
        }
        Ok(bytes)
    }

    fn read_len_of_empty_elements(&mut self) -> Result<usize, DecodeError> {
        let length = read_len_prefix(self)?;
        if !self.empty_elements.admit(length, self.remaining()) {
            let error = DecodeError::ReadLimitExceeded { limit: self.limit };
            return Err(error_at(self, 0, error));
        }
        Ok(length as usize)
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
}
