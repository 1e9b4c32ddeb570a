//! The types of `alloc`: boxes, strings and vectors.

use alloc::boxed::Box;
use alloc::string::String;
use alloc::vec::Vec;

use crate::de::{nested, BorrowDecode, BorrowDecoder, Decoder};
use crate::enc::Encoder;
use crate::error::{DecodeError, EncodeError};
use crate::{Decode, Encode};

borrow_decode_as_decode!(String, Box<str>);

impl<T: Encode + ?Sized> Encode for Box<T> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        (**self).encode(encoder)
    }
}

impl<C, T: Decode<C>> Decode<C> for Box<T> {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        nested(decoder, T::decode).map(Box::new)
    }
}

impl<'de, C, T: BorrowDecode<'de, C>> BorrowDecode<'de, C> for Box<T> {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        nested(decoder, T::borrow_decode).map(Box::new)
    }
}

impl Encode for String {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        self.as_str().encode(encoder)
    }
}

impl<C> Decode<C> for String {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        let len = decoder.read_len()?;
        let bytes = decoder.read_vec(len)?;
        String::from_utf8(bytes).map_err(|error| DecodeError::Utf8(error.utf8_error()))
    }
}

impl<C> Decode<C> for Box<str> {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        <String as Decode<C>>::decode(decoder).map(String::into_boxed_str)
    }
}

impl<T: Encode> Encode for Vec<T> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        self.as_slice().encode(encoder)
    }
}

/// A capacity for `len` elements that never reserves more memory than the
/// input has bytes left: `len` itself is only checked against the bytes, not
/// against the size of `T`.
pub(super) fn bounded_capacity<T>(len: usize, remaining: usize) -> usize {
    len.min(remaining / core::mem::size_of::<T>().max(1))
}

/// Reads `len` elements with `read_element`, growing the vector only as the
/// input justifies.
pub(super) fn read_elements<T, D: Decoder + ?Sized>(
    decoder: &mut D,
    len: usize,
    mut read_element: impl FnMut(&mut D) -> Result<T, DecodeError>,
) -> Result<Vec<T>, DecodeError> {
    let mut elements = Vec::with_capacity(bounded_capacity::<T>(len, decoder.remaining()));
    for _ in 0..len {
        elements.push(read_element(decoder)?);
    }
    Ok(elements)
}

impl<C, T: Decode<C>> Decode<C> for Vec<T> {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        nested(decoder, |decoder| {
            let len = decoder.read_len()?;
            read_elements(decoder, len, |decoder| T::decode(decoder))
        })
    }
}

impl<'de, C, T: BorrowDecode<'de, C>> BorrowDecode<'de, C> for Vec<T> {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        nested(decoder, |decoder| {
            let len = decoder.read_len()?;
            read_elements(decoder, len, |decoder| T::borrow_decode(decoder))
        })
    }
}

impl<C, T: Decode<C>> Decode<C> for Box<[T]> {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        <Vec<T> as Decode<C>>::decode(decoder).map(Vec::into_boxed_slice)
    }
}

impl<'de, C, T: BorrowDecode<'de, C>> BorrowDecode<'de, C> for Box<[T]> {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        <Vec<T> as BorrowDecode<'de, C>>::borrow_decode(decoder).map(Vec::into_boxed_slice)
    }
}
