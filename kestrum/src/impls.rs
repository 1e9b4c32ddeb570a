//! Implementations for the standard types.

use core::marker::PhantomData;

use crate::de::{nested, BorrowDecode, BorrowDecoder, Decoder};
use crate::enc::{encode_len, Encoder};
use crate::error::{DecodeError, EncodeError};
use crate::{Decode, Encode};

/// Implements `BorrowDecode` for owned types by decoding them.
macro_rules! borrow_decode_as_decode {
    ($($ty:ty),* $(,)?) => {$(
        impl<'de, C> BorrowDecode<'de, C> for $ty {
            fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
                decoder: &mut D,
            ) -> Result<Self, DecodeError> {
                <$ty as Decode<C>>::decode(decoder)
            }
        }
    )*};
}

/// Fixed-width little-endian integers and floats.
macro_rules! little_endian {
    ($($ty:ty),* $(,)?) => {$(
        impl Encode for $ty {
            fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
                encoder.write(&self.to_le_bytes())
            }
        }

        impl<C> Decode<C> for $ty {
            fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
                let mut bytes = [0u8; core::mem::size_of::<$ty>()];
                decoder.read(&mut bytes)?;
                Ok(<$ty>::from_le_bytes(bytes))
            }
        }

        borrow_decode_as_decode!($ty);
    )*};
}

little_endian!(u8, u16, u32, u64, u128, i8, i16, i32, i64, i128, f32, f64);

/// `usize` and `isize` travel as 64-bit values, so that the bytes do not
/// depend on the platform.
macro_rules! pointer_sized {
    ($($ty:ty => $wire:ty),* $(,)?) => {$(
        impl Encode for $ty {
            fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
                (*self as $wire).encode(encoder)
            }
        }

        impl<C> Decode<C> for $ty {
            fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
                let wide = <$wire as Decode<C>>::decode(decoder)?;
                <$ty>::try_from(wide).map_err(|_| DecodeError::OutOfRange {
                    type_name: stringify!($ty),
                })
            }
        }

        borrow_decode_as_decode!($ty);
    )*};
}

pointer_sized!(usize => u64, isize => i64);

impl Encode for bool {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encoder.write(&[u8::from(*self)])
    }
}

impl<C> Decode<C> for bool {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        match <u8 as Decode<C>>::decode(decoder)? {
            0 => Ok(false),
            1 => Ok(true),
            other => Err(DecodeError::InvalidBool(other)),
        }
    }
}

impl Encode for char {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        u32::from(*self).encode(encoder)
    }
}

impl<C> Decode<C> for char {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        let code = <u32 as Decode<C>>::decode(decoder)?;
        char::from_u32(code).ok_or(DecodeError::InvalidChar(code))
    }
}

impl Encode for () {
    fn encode<E: Encoder>(&self, _encoder: &mut E) -> Result<(), EncodeError> {
        Ok(())
    }
}

impl<C> Decode<C> for () {
    fn decode<D: Decoder<Context = C>>(_decoder: &mut D) -> Result<Self, DecodeError> {
        Ok(())
    }
}

borrow_decode_as_decode!(bool, char, (), String, Box<str>);

impl<T: ?Sized> Encode for PhantomData<T> {
    fn encode<E: Encoder>(&self, _encoder: &mut E) -> Result<(), EncodeError> {
        Ok(())
    }
}

impl<C, T: ?Sized> Decode<C> for PhantomData<T> {
    fn decode<D: Decoder<Context = C>>(_decoder: &mut D) -> Result<Self, DecodeError> {
        Ok(PhantomData)
    }
}

impl<'de, C, T: ?Sized> BorrowDecode<'de, C> for PhantomData<T> {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        _decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        Ok(PhantomData)
    }
}

// References and boxes encode as the value they point to. Derived code passes
// fields as `&self.x`, so a `&'a str` field arrives here as `&&str`.
//
// A type can only contain itself through an indirection: boxes and vectors
// (with boxed slices, which decode through them) decode their contents one
// level deeper, so that hostile input cannot nest them past the decoder's
// depth limit and overflow the stack.
impl<T: Encode + ?Sized> Encode for &T {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        (**self).encode(encoder)
    }
}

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

impl Encode for str {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        self.as_bytes().encode(encoder)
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

impl<'de, C> BorrowDecode<'de, C> for &'de str {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        let bytes = <&'de [u8] as BorrowDecode<'de, C>>::borrow_decode(decoder)?;
        core::str::from_utf8(bytes).map_err(DecodeError::Utf8)
    }
}

impl<'de, C> BorrowDecode<'de, C> for &'de [u8] {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        let len = decoder.read_len()?;
        decoder.take_borrowed(len)
    }
}

impl<T: Encode> Encode for [T] {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encode_len(encoder, self.len())?;
        self.iter().try_for_each(|element| element.encode(encoder))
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
fn bounded_capacity<T>(len: usize, remaining: usize) -> usize {
    len.min(remaining / core::mem::size_of::<T>().max(1))
}

/// Reads `len` elements with `read_element`, growing the vector only as the
/// input justifies.
fn read_elements<T, D: Decoder + ?Sized>(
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

// Arrays have a length fixed by their type: no prefix is written.
impl<T: Encode, const N: usize> Encode for [T; N] {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        self.iter().try_for_each(|element| element.encode(encoder))
    }
}

fn into_array<T, const N: usize>(elements: Vec<T>) -> Result<[T; N], DecodeError> {
    // `read_elements` reads exactly `N` elements, so this conversion holds.
    elements
        .try_into()
        .map_err(|_| DecodeError::Other("array length mismatch".to_string()))
}

impl<C, T: Decode<C>, const N: usize> Decode<C> for [T; N] {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        read_elements(decoder, N, |decoder| T::decode(decoder)).and_then(into_array)
    }
}

impl<'de, C, T: BorrowDecode<'de, C>, const N: usize> BorrowDecode<'de, C> for [T; N] {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        read_elements(decoder, N, |decoder| T::borrow_decode(decoder)).and_then(into_array)
    }
}

impl<T: Encode> Encode for Option<T> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        match self {
            None => 0u8.encode(encoder),
            Some(value) => {
                1u8.encode(encoder)?;
                value.encode(encoder)
            }
        }
    }
}

/// Reads the tag of an `Option`: whether a value follows.
fn read_option_tag<D: Decoder + ?Sized>(decoder: &mut D) -> Result<bool, DecodeError> {
    let mut tag = [0u8; 1];
    decoder.read(&mut tag)?;
    match tag[0] {
        0 => Ok(false),
        1 => Ok(true),
        other => Err(DecodeError::InvalidOptionTag(other)),
    }
}

impl<C, T: Decode<C>> Decode<C> for Option<T> {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        if read_option_tag(decoder)? {
            T::decode(decoder).map(Some)
        } else {
            Ok(None)
        }
    }
}

impl<'de, C, T: BorrowDecode<'de, C>> BorrowDecode<'de, C> for Option<T> {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        if read_option_tag(decoder)? {
            T::borrow_decode(decoder).map(Some)
        } else {
            Ok(None)
        }
    }
}

/// Tuples encode their elements in order, without a prefix.
macro_rules! tuple {
    ($($name:ident)+) => {
        impl<$($name: Encode),+> Encode for ($($name,)+) {
            #[allow(non_snake_case)]
            fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
                let ($($name,)+) = self;
                $($name.encode(encoder)?;)+
                Ok(())
            }
        }

        impl<C, $($name: Decode<C>),+> Decode<C> for ($($name,)+) {
            fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
                Ok(($($name::decode(decoder)?,)+))
            }
        }

        impl<'de, C, $($name: BorrowDecode<'de, C>),+> BorrowDecode<'de, C> for ($($name,)+) {
            fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
                decoder: &mut D,
            ) -> Result<Self, DecodeError> {
                Ok(($($name::borrow_decode(decoder)?,)+))
            }
        }
    };
}

tuple!(T0);
tuple!(T0 T1);
tuple!(T0 T1 T2);
tuple!(T0 T1 T2 T3);
tuple!(T0 T1 T2 T3 T4);
tuple!(T0 T1 T2 T3 T4 T5);
tuple!(T0 T1 T2 T3 T4 T5 T6);
tuple!(T0 T1 T2 T3 T4 T5 T6 T7);
tuple!(T0 T1 T2 T3 T4 T5 T6 T7 T8);
tuple!(T0 T1 T2 T3 T4 T5 T6 T7 T8 T9);
tuple!(T0 T1 T2 T3 T4 T5 T6 T7 T8 T9 T10);
tuple!(T0 T1 T2 T3 T4 T5 T6 T7 T8 T9 T10 T11);
tuple!(T0 T1 T2 T3 T4 T5 T6 T7 T8 T9 T10 T11 T12);
tuple!(T0 T1 T2 T3 T4 T5 T6 T7 T8 T9 T10 T11 T12 T13);
tuple!(T0 T1 T2 T3 T4 T5 T6 T7 T8 T9 T10 T11 T12 T13 T14);
tuple!(T0 T1 T2 T3 T4 T5 T6 T7 T8 T9 T10 T11 T12 T13 T14 T15);
