//! The writing side: [`Encoder`] and the in-memory [`VecEncoder`].

use crate::error::EncodeError;

/// A sink for encoded bytes. [`Encode`](crate::Encode) implementations write
/// through it; the derived `encode` functions take `encoder: &mut E` with
/// `E: Encoder`.
pub trait Encoder {
    /// Appends `bytes` to the output.
    fn write(&mut self, bytes: &[u8]) -> Result<(), EncodeError>;
}

impl<E: Encoder + ?Sized> Encoder for &mut E {
    fn write(&mut self, bytes: &[u8]) -> Result<(), EncodeError> {
        (**self).write(bytes)
    }
}

/// An [`Encoder`] that collects the output in a `Vec<u8>`.
#[derive(Debug, Default, Clone)]
pub struct VecEncoder {
    bytes: Vec<u8>,
}

impl VecEncoder {
    /// An encoder with an empty output.
    pub fn new() -> Self {
        Self::default()
    }

    /// The bytes written so far.
    pub fn into_vec(self) -> Vec<u8> {
        self.bytes
    }
}

impl Encoder for VecEncoder {
    fn write(&mut self, bytes: &[u8]) -> Result<(), EncodeError> {
        self.bytes.extend_from_slice(bytes);
        Ok(())
    }
}

/// Writes a collection length as the format's `u64` prefix.
pub fn encode_len<E: Encoder + ?Sized>(encoder: &mut E, len: usize) -> Result<(), EncodeError> {
    encoder.write(&(len as u64).to_le_bytes())
}
