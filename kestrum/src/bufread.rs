//! Decoding from an `io::BufRead`: [`BufReadDecoder`], what
//! [`decode_from_std_bufread`](crate::decode_from_std_bufread) decodes with.

use alloc::vec::Vec;
use core::marker::PhantomData;
use std::io::{BufRead, ErrorKind};

use crate::config::{Config, Format, Integers, StandardFormat};
use crate::de::{
    error_at, read_len_prefix, read_len_within_limit, read_varint_bytewise, Decoder, Depth,
    EmptyElements,
};
use crate::error::DecodeError;
use crate::varint;

/// The most bytes of the reader's buffer a [`BufReadDecoder`] takes at once.
const MAX_WINDOW: usize = 8 * 1024;

/// The bytes it takes first: a small value from a large buffer copies
/// little, and each window after it is twice as large, up to
/// [`MAX_WINDOW`].
const FIRST_WINDOW: usize = 256;

/// A decoder reading from an `io::BufRead`, carrying a context of type `C`,
/// under the setting of format `F`.
///
/// It takes a window of the reader's buffer (`fill_buf`) at a time, up to
/// 8 KiB, and decodes the fields from it as from a slice; the reader is told
/// (`consume`) of a window once decoding moves past it, and of the part of
/// the last one the value took when decoding ends
/// ([`into_parts`](BufReadDecoder::into_parts)), so exactly the value's
/// bytes are consumed and what follows it stays in the reader (a decoder
/// dropped without `into_parts` leaves the last window unconsumed). A field cut
/// across the end of the buffer is copied in parts, refilling between them.
///
/// Limits, bounds and errors are those of a
/// [`ReadDecoder`](crate::de::ReadDecoder): every byte read and every length
/// announced counts against the setting's read limit, and errors are placed
/// from where decoding started.
#[derive(Debug)]
pub struct BufReadDecoder<R: BufRead, C = (), F: Format = StandardFormat> {
    reader: R,
    /// A copy of the start of the reader's buffer, none of it consumed yet,
    /// never past the limit.
    window: Vec<u8>,
    /// The next byte to decode in `window`.
    pos: usize,
    /// The offset of `window[0]` from where decoding started.
    base: usize,
    /// How many bytes the next window may take.
    next_window: usize,
    limit: usize,
    depth: Depth,
    empty_elements: EmptyElements,
    context: C,
    format: PhantomData<F>,
}

impl<R: BufRead, C, F: Format> BufReadDecoder<R, C, F> {
    /// A decoder reading from `reader` under `config`, at most its read
    /// limit.
    pub fn with_config(reader: R, context: C, config: Config<F>) -> Self {
        Self {
            reader,
            window: Vec::new(),
            pos: 0,
            base: 0,
            next_window: FIRST_WINDOW,
            limit: config.read_limit(),
            depth: Depth::new(config),
            empty_elements: EmptyElements::default(),
            context,
            format: PhantomData,
        }
    }

    /// The number of bytes decoded so far.
    pub fn bytes_read(&self) -> usize {
        self.base + self.pos
    }

    /// Ends decoding, consuming from the reader the bytes decoded, and hands
    /// back the reader and the context.
    pub fn into_parts(mut self) -> (R, C) {
        self.reader.consume(self.pos);
        (self.reader, self.context)
    }

    #[cold]
    #[inline(never)]
    fn past_limit(&self) -> DecodeError {
        error_at(
            self,
            0,
            DecodeError::ReadLimitExceeded { limit: self.limit },
        )
    }

    /// Moves past the whole window, consuming it from the reader, and takes
    /// the next one: empty where the input ends. An I/O error is placed at
    /// `start`, where the read that needed it started.
    #[cold]
    #[inline(never)]
    fn next_window(&mut self, start: usize) -> Result<(), DecodeError> {
        self.reader.consume(self.window.len());
        self.base += self.window.len();
        self.window.clear();
        self.pos = 0;
        let size = self.next_window.min(self.limit - self.base);
        self.next_window = (self.next_window * 2).min(MAX_WINDOW);
        loop {
            match self.reader.fill_buf() {
                Ok(bytes) => {
                    let size = size.min(bytes.len());
                    self.window.extend_from_slice(&bytes[..size]);
                    return Ok(());
                }
                Err(error) if error.kind() == ErrorKind::Interrupted => {}
                Err(error) => return Err(DecodeError::from(error).at(start)),
            }
        }
    }

    /// Hands `len` bytes to `out` a window at a time, after checking them
    /// against the limit; fails with `UnexpectedEnd` placed at the read's
    /// start if the input ends first.
    fn copy(&mut self, len: usize, mut out: impl FnMut(&[u8])) -> Result<(), DecodeError> {
        if len > self.remaining() {
            return Err(self.past_limit());
        }
        let start = self.bytes_read();
        let mut left = len;
        loop {
            let count = (self.window.len() - self.pos).min(left);
            out(&self.window[self.pos..self.pos + count]);
            self.pos += count;
            left -= count;
            if left == 0 {
                return Ok(());
            }
            self.next_window(start)?;
            if self.window.is_empty() {
                return Err(DecodeError::UnexpectedEnd { additional: left }.at(start));
            }
        }
    }

    /// Fills `buf` from a field the window does not hold whole.
    #[cold]
    #[inline(never)]
    fn read_across_windows(&mut self, buf: &mut [u8]) -> Result<(), DecodeError> {
        let mut filled = 0;
        self.copy(buf.len(), |bytes| {
            buf[filled..filled + bytes.len()].copy_from_slice(bytes);
            filled += bytes.len();
        })
    }
}

impl<R: BufRead, C, F: Format> Decoder for BufReadDecoder<R, C, F> {
    type Context = C;
    const INTEGERS: Integers = F::INTEGERS;

    fn context(&mut self) -> &mut C {
        &mut self.context
    }

    /// One bounds check where the window holds the field: the window never
    /// passes the limit.
    #[inline]
    fn read(&mut self, buf: &mut [u8]) -> Result<(), DecodeError> {
        match self.window.get(self.pos..self.pos + buf.len()) {
            Some(bytes) => {
                buf.copy_from_slice(bytes);
                self.pos += buf.len();
                Ok(())
            }
            None => self.read_across_windows(buf),
        }
    }

    fn remaining(&self) -> usize {
        self.limit - self.bytes_read()
    }

    fn offset(&self) -> Option<usize> {
        Some(self.bytes_read())
    }

    /// In place where the window holds the whole integer; a byte at a time
    /// across windows.
    fn read_varint(&mut self, bits: u32, type_name: &'static str) -> Result<u64, DecodeError> {
        match varint::parse_u64(&self.window[self.pos..], bits, type_name) {
            Ok(Some((value, len))) => {
                self.pos += len;
                Ok(value)
            }
            Ok(None) => read_varint_bytewise(self, bits, type_name).map(|value| value as u64),
            Err(error) => Err(error_at(self, 0, error)),
        }
    }

    fn read_len(&mut self) -> Result<usize, DecodeError> {
        read_len_within_limit(self, self.limit)
    }

    /// Copies the bytes as they come, so a length within the limit but
    /// beyond the input holds only what arrived.
    fn read_vec(&mut self, len: usize) -> Result<Vec<u8>, DecodeError> {
        let mut out = Vec::new();
        self.copy(len, |bytes| out.extend_from_slice(bytes))?;
        Ok(out)
    }

    fn read_len_of_empty_elements(&mut self) -> Result<usize, DecodeError> {
        let length = read_len_prefix(self)?;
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
}
