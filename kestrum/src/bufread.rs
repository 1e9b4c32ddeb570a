//! Decoding from buffered input: [`BufReadDecoder`], what
//! [`decode_from_std_bufread`](crate::decode_from_std_bufread) decodes with,
//! and what the stream iterator decodes each value with.

use alloc::vec::Vec;
use core::marker::PhantomData;
use std::io::{BufRead, ErrorKind, Read};

use crate::config::{Config, Format, Integers, StandardFormat};
use crate::de::{error_at, read_varint_bytewise, reader_limits, Decoder, Depth, EmptyElements};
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
pub struct BufReadDecoder<R, C = (), F: Format = StandardFormat> {
    source: R,
    /// Bytes of the input, those from `pos` on not decoded yet; never past
    /// the limit.
    window: Vec<u8>,
    /// The next byte to decode in `window`.
    pos: usize,
    /// The offset of `window[0]`, in the offsets errors are placed with.
    base: usize,
    /// The offset where the value starts.
    start: usize,
    /// How many bytes the next window may take.
    next_window: usize,
    limit: usize,
    depth: Depth,
    empty_elements: EmptyElements,
    context: C,
    format: PhantomData<F>,
}

/// Where a [`BufReadDecoder`] takes its windows from: implemented for every
/// `io::BufRead`, whose buffer it copies a window at a time, and for the
/// stream iterator's reader, whose own buffer is the window. Sealed.
pub trait Source: sealed::Sealed {
    /// The size of the first window, and the most any may take.
    #[doc(hidden)]
    const WINDOWS: (usize, usize);

    /// Tells the source that the `len` bytes of the window are decoded.
    #[doc(hidden)]
    fn pass_window(&mut self, len: usize);

    /// Replaces the bytes of the window, passed already, with what follows
    /// them: at most `most` bytes (more than 0), none where the input ends.
    #[doc(hidden)]
    fn fill_window(&mut self, window: &mut Vec<u8>, most: usize) -> std::io::Result<()>;

    /// Appends the next `len` bytes to `out` straight from the reader, the
    /// window passed already; returns how many came before the input ended.
    #[doc(hidden)]
    fn read_past_window(&mut self, out: &mut Vec<u8>, len: usize) -> std::io::Result<usize>;
}

mod sealed {
    pub trait Sealed {}
    impl<R: std::io::BufRead> Sealed for R {}
    impl<R: std::io::Read> Sealed for crate::stream::StreamReader<'_, R> {}
}

/// A `BufRead`'s window is a copy of the start of its buffer, consumed once
/// decoding passes it.
impl<R: BufRead> Source for R {
    const WINDOWS: (usize, usize) = (FIRST_WINDOW, MAX_WINDOW);

    fn pass_window(&mut self, len: usize) {
        self.consume(len);
    }

    fn fill_window(&mut self, window: &mut Vec<u8>, most: usize) -> std::io::Result<()> {
        window.clear();
        loop {
            match self.fill_buf() {
                Ok(bytes) => {
                    window.extend_from_slice(&bytes[..most.min(bytes.len())]);
                    return Ok(());
                }
                Err(error) if error.kind() == ErrorKind::Interrupted => {}
                Err(error) => return Err(error),
            }
        }
    }

    fn read_past_window(&mut self, out: &mut Vec<u8>, len: usize) -> std::io::Result<usize> {
        self.by_ref().take(len as u64).read_to_end(out)
    }
}

impl<R: BufRead, C, F: Format> BufReadDecoder<R, C, F> {
    /// A decoder reading from `reader` under `config`, at most its read
    /// limit.
    pub fn with_config(reader: R, context: C, config: Config<F>) -> Self {
        Self::over_window(reader, Vec::new(), 0, 0, context, config)
    }

    /// The number of bytes decoded so far.
    pub fn bytes_read(&self) -> usize {
        self.decoded()
    }

    /// Ends decoding, consuming from the reader the bytes decoded, and hands
    /// back the reader and the context.
    pub fn into_parts(mut self) -> (R, C) {
        self.source.consume(self.pos);
        (self.source, self.context)
    }
}

impl<S: Source, C, F: Format> BufReadDecoder<S, C, F> {
    /// A decoder taking the value from `window[pos..]`, whose first byte is
    /// at `base`, and then from `source`; errors are placed from `base`.
    /// The window may not pass the limit.
    pub(crate) fn over_window(
        source: S,
        window: Vec<u8>,
        pos: usize,
        base: usize,
        context: C,
        config: Config<F>,
    ) -> Self {
        debug_assert!(window.len() - pos <= config.read_limit());
        Self {
            source,
            window,
            pos,
            base,
            start: base + pos,
            next_window: S::WINDOWS.0,
            limit: config.read_limit(),
            depth: Depth::new(config),
            empty_elements: EmptyElements::default(),
            context,
            format: PhantomData,
        }
    }

    /// Ends decoding and hands back the source, the window with the index
    /// of its first byte not decoded, the window's offset, and the context.
    pub(crate) fn into_window(self) -> (S, Vec<u8>, usize, usize, C) {
        (self.source, self.window, self.pos, self.base, self.context)
    }

    /// The number of bytes of the value decoded so far.
    fn decoded(&self) -> usize {
        self.base + self.pos - self.start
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

    /// Moves past the whole window and takes the next one: empty where the
    /// input ends. An I/O error is placed at `start`, where the read that
    /// needed it started.
    #[cold]
    #[inline(never)]
    fn next_window(&mut self, start: usize) -> Result<(), DecodeError> {
        self.pass_window();
        let most = self.next_window.min(self.remaining());
        debug_assert!(most > 0, "no read asks for bytes past the limit");
        self.next_window = (self.next_window * 2).min(S::WINDOWS.1);
        let filled = self.source.fill_window(&mut self.window, most);
        filled.map_err(|error| {
            self.window.clear();
            DecodeError::from(error).at(start)
        })
    }

    /// Moves past the whole window; its bytes stay until the next one
    /// replaces them, so that a source may reuse them.
    fn pass_window(&mut self) {
        self.source.pass_window(self.window.len());
        self.base += self.window.len();
        self.pos = 0;
    }

    /// Hands `len` bytes to `out` a window at a time, after checking them
    /// against the limit; fails with `UnexpectedEnd` placed at the read's
    /// start if the input ends first.
    fn copy(&mut self, len: usize, mut out: impl FnMut(&[u8])) -> Result<(), DecodeError> {
        if len > self.remaining() {
            return Err(self.past_limit());
        }
        let start = self.base + self.pos;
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

    /// Reads `len` bytes that pass the window into a new vector: what the
    /// window holds, then the rest straight from the source, so that a
    /// length within the limit but beyond the input holds only what
    /// arrived.
    #[cold]
    #[inline(never)]
    fn read_vec_past_window(&mut self, len: usize) -> Result<Vec<u8>, DecodeError> {
        if len > self.remaining() {
            return Err(self.past_limit());
        }
        let start = self.base + self.pos;
        let mut bytes = self.window[self.pos..].to_vec();
        self.pass_window();
        self.window.clear();
        let rest = len - bytes.len();
        let read = self
            .source
            .read_past_window(&mut bytes, rest)
            .map_err(|error| DecodeError::from(error).at(start))?;
        self.base += read;
        if read < rest {
            return Err(DecodeError::UnexpectedEnd {
                additional: rest - read,
            }
            .at(start));
        }
        Ok(bytes)
    }
}

impl<S: Source, C, F: Format> Decoder for BufReadDecoder<S, C, F> {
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

    #[inline]
    fn remaining(&self) -> usize {
        self.limit - self.decoded()
    }

    #[inline]
    fn offset(&self) -> Option<usize> {
        Some(self.base + self.pos)
    }

    /// In place where the window holds the whole integer; a byte at a time
    /// across windows.
    #[inline]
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

    /// Straight from the window where it holds the bytes.
    #[inline]
    fn read_vec(&mut self, len: usize) -> Result<Vec<u8>, DecodeError> {
        if len > self.window.len() - self.pos {
            return self.read_vec_past_window(len);
        }
        let bytes = self.window[self.pos..self.pos + len].to_vec();
        self.pos += len;
        Ok(bytes)
    }

    reader_limits!();
}
