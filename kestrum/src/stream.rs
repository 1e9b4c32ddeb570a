//! Values one after another on an `io::Read`: [`DecodeIter`], what
//! [`decode_iter_from_std_read`](crate::decode_iter_from_std_read) returns.

use alloc::vec::Vec;
use core::marker::PhantomData;
use std::io::{ErrorKind, Read};

use crate::bufread::{BufReadDecoder, Source};
use crate::config::{Config, Format};
use crate::error::DecodeError;
use crate::helpers::placed;
use crate::traits::Decode;

/// How many bytes the iterator asks its reader for at a time, at most.
pub const READ_AHEAD: usize = 8 * 1024;

/// An iterator over the values of a stream: each item is the next value or
/// the error that stopped it. It ends with `None` where the input ends
/// cleanly between two values; input that ends inside a value is an error
/// (`UnexpectedEnd`), after which the iteration ends. Errors are placed from
/// the start of the stream.
///
/// The iterator owns the reader for the whole stream and reads ahead into a
/// buffer of its own, asking for up to [`READ_AHEAD`] bytes at a time but
/// waiting only for bytes the value being decoded needs: a socket that has
/// sent one message is not waited on for the next before the message is
/// yielded. Fields are taken from the buffer as from a slice, a value cut
/// across reads carries on in the next, and a string or byte vector longer
/// than what is buffered is read straight into its own memory. Each value
/// may take at most the setting's read limit, and has the setting's depth
/// limit.
pub struct DecodeIter<T, R, C, F: Format> {
    reader: R,
    /// What was read ahead; `buffer[pos..]` is not decoded yet.
    buffer: Vec<u8>,
    pos: usize,
    /// The stream's offset of `buffer[0]`.
    base: usize,
    at_end: bool,
    context: Option<C>,
    config: Config<F>,
    value: PhantomData<fn() -> T>,
}

/// The stream's reader as the source of the decoder of one value: its
/// windows are the iterator's buffer, refilled in place.
#[derive(Debug)]
pub(crate) struct StreamReader<'a, R> {
    reader: &'a mut R,
    at_end: &'a mut bool,
}

impl<R: Read> Source for StreamReader<'_, R> {
    const WINDOWS: (usize, usize) = (READ_AHEAD, READ_AHEAD);

    /// The bytes left the reader when they were read.
    fn pass_window(&mut self, _len: usize) {}

    /// One read into the bytes of the window, which only the part it does
    /// not cover yet is zeroed for.
    fn fill_window(&mut self, window: &mut Vec<u8>, most: usize) -> std::io::Result<()> {
        if *self.at_end {
            window.clear();
            return Ok(());
        }
        window.resize(most, 0);
        loop {
            match self.reader.read(window) {
                Ok(read) => {
                    window.truncate(read);
                    *self.at_end = read == 0;
                    return Ok(());
                }
                Err(error) if error.kind() == ErrorKind::Interrupted => {}
                Err(error) => {
                    window.clear();
                    return Err(error);
                }
            }
        }
    }

    fn read_past_window(&mut self, out: &mut Vec<u8>, len: usize) -> std::io::Result<usize> {
        let read = self.reader.by_ref().take(len as u64).read_to_end(out)?;
        *self.at_end = read < len;
        Ok(read)
    }
}

impl<T, R: Read, C, F: Format> DecodeIter<T, R, C, F> {
    pub(crate) fn new(reader: R, context: C, config: Config<F>) -> Self {
        Self {
            reader,
            buffer: Vec::new(),
            pos: 0,
            base: 0,
            at_end: false,
            context: Some(context),
            config,
            value: PhantomData,
        }
    }

    /// Ends the iteration and hands back the reader and what the iterator
    /// read ahead of the values it yielded.
    pub fn into_parts(self) -> (R, Vec<u8>) {
        let ahead = self.buffer[self.pos..].to_vec();
        (self.reader, ahead)
    }

    /// Reads ahead once the buffer is all decoded; the stream's offset
    /// places an I/O error.
    fn fill_if_empty(&mut self) -> Result<(), DecodeError> {
        if self.pos < self.buffer.len() {
            return Ok(());
        }
        self.base += self.buffer.len();
        self.pos = 0;
        let mut reader = StreamReader {
            reader: &mut self.reader,
            at_end: &mut self.at_end,
        };
        reader
            .fill_window(&mut self.buffer, READ_AHEAD)
            .map_err(|error| DecodeError::from(error).at(self.base))
    }
}

impl<T: Decode<C>, R: Read, C, F: Format> Iterator for DecodeIter<T, R, C, F> {
    type Item = Result<T, DecodeError>;

    fn next(&mut self) -> Option<Self::Item> {
        let context = self.context.take()?;
        if let Err(error) = self.fill_if_empty() {
            return Some(Err(error));
        }
        if self.pos == self.buffer.len() {
            return None;
        }
        // The decoder's window may not pass the value's limit: what the
        // buffer holds past it waits here for the next value.
        let limit = self.config.read_limit();
        let held = if self.buffer.len() - self.pos > limit {
            self.buffer.split_off(self.pos + limit)
        } else {
            Vec::new()
        };
        let source = StreamReader {
            reader: &mut self.reader,
            at_end: &mut self.at_end,
        };
        let buffer = core::mem::take(&mut self.buffer);
        let mut decoder =
            BufReadDecoder::over_window(source, buffer, self.pos, self.base, context, self.config);
        let result = T::decode(&mut decoder);
        let result = placed(&decoder, result);
        let (_, mut buffer, pos, base, context) = decoder.into_window();
        // A window that ends at the limit is never refilled, so what was
        // held still follows it.
        buffer.extend_from_slice(&held);
        self.buffer = buffer;
        self.pos = pos;
        self.base = base;
        // After an error the stream is out of step: the iteration ends.
        if result.is_ok() {
            self.context = Some(context);
        }
        Some(result)
    }
}
