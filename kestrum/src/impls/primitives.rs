//! The primitives, slices, arrays, options and tuples. The bytes of each
//! type are in the crate page's format table (README.md), the one place the
//! layout is described; a test keeps every type with an impl there.

use core::marker::PhantomData;

use crate::de::{
    error_at, noted, place_at, read_varint_bytewise, reads_varint, BorrowDecoder, Decoder,
};
use crate::enc::{encode_len, encode_u64, nested, writes_varint, Encoder};
use crate::error::{DecodeError, EncodeError};
use crate::traits::{BorrowDecode, Decode, Encode};
use crate::varint;

/// How many bytes a block of a slice of primitives takes on its way to the
/// encoder: one `write` a block instead of one an element.
const BLOCK: usize = 256;

/// Encodes the elements of `slice`, each `width` bytes once written by
/// `bytes_of`, in blocks of up to [`BLOCK`] bytes.
#[inline]
fn encode_in_blocks<T: Copy, const WIDTH: usize, E: Encoder>(
    slice: &[T],
    encoder: &mut E,
    bytes_of: impl Fn(T) -> [u8; WIDTH],
) -> Result<(), EncodeError> {
    let mut block = [0u8; BLOCK];
    for chunk in slice.chunks(BLOCK / WIDTH) {
        for (out, &element) in block.chunks_exact_mut(WIDTH).zip(chunk) {
            out.copy_from_slice(&bytes_of(element));
        }
        encoder.write(&block[..chunk.len() * WIDTH])?;
    }
    Ok(())
}

/// Encodes the elements of `slice` as variable-length integers, each turned
/// into a `u64` by `wire_of`, in blocks of up to [`BLOCK`] bytes.
#[inline]
fn encode_varints_in_blocks<T: Copy, E: Encoder>(
    slice: &[T],
    encoder: &mut E,
    wire_of: impl Fn(T) -> u64,
) -> Result<(), EncodeError> {
    let mut block = [0u8; BLOCK];
    let mut used = 0;
    for &element in slice {
        if used > BLOCK - varint::MAX_U64_LEN {
            encoder.write(&block[..used])?;
            used = 0;
        }
        let mut out = [0u8; varint::MAX_U64_LEN];
        let len = varint::write_u64(wire_of(element), &mut out);
        block[used..used + len].copy_from_slice(&out[..len]);
        used += len;
    }
    encoder.write(&block[..used])
}

/// Floats and `i8`: fixed width, little-endian, under every setting.
macro_rules! fixed_width {
    ($($ty:ty),* $(,)?) => {$(
        impl Encode for $ty {
            #[inline]
            fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
                encoder.write(&self.to_le_bytes())
            }

            #[inline]
            fn encode_slice<E: Encoder>(slice: &[Self], encoder: &mut E) -> Result<(), EncodeError> {
                encode_in_blocks(slice, encoder, <$ty>::to_le_bytes)
            }
        }

        impl<C> Decode<C> for $ty {
            #[inline]
            fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
                let mut bytes = [0u8; core::mem::size_of::<$ty>()];
                decoder.read(&mut bytes)?;
                Ok(<$ty>::from_le_bytes(bytes))
            }
        }

        borrow_decode_as_decode!($ty);
    )*};
}

fixed_width!(i8, f32, f64);

/// The integers wider than a byte, up to 64 bits: fixed width and
/// little-endian under the standard setting, LEB128 under the compact one
/// (the signed ones zigzagged to `$wire` first by `$to_wire`).
macro_rules! integer {
    ($($ty:ty => $to_wire:expr, $from_wire:expr);* $(;)?) => {$(
        impl Encode for $ty {
            #[inline]
            fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
                if writes_varint::<E>() {
                    encode_u64(encoder, $to_wire(*self))
                } else {
                    encoder.write(&self.to_le_bytes())
                }
            }

            #[inline]
            fn encode_slice<E: Encoder>(slice: &[Self], encoder: &mut E) -> Result<(), EncodeError> {
                if writes_varint::<E>() {
                    encode_varints_in_blocks(slice, encoder, $to_wire)
                } else {
                    encode_in_blocks(slice, encoder, <$ty>::to_le_bytes)
                }
            }
        }

        impl<C> Decode<C> for $ty {
            #[inline]
            fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
                if reads_varint::<D>() {
                    let wire = decoder.read_varint(<$ty>::BITS, stringify!($ty))?;
                    Ok($from_wire(wire))
                } else {
                    let mut bytes = [0u8; core::mem::size_of::<$ty>()];
                    decoder.read(&mut bytes)?;
                    Ok(<$ty>::from_le_bytes(bytes))
                }
            }
        }

        borrow_decode_as_decode!($ty);
    )*};
}

integer!(
    u16 => u64::from, |wire| wire as u16;
    u32 => u64::from, |wire| wire as u32;
    u64 => |value| value, |wire| wire;
    i16 => |value| varint::zigzag64(i64::from(value)), |wire| varint::unzigzag64(wire) as i16;
    i32 => |value| varint::zigzag64(i64::from(value)), |wire| varint::unzigzag64(wire) as i32;
    i64 => varint::zigzag64, varint::unzigzag64;
);

/// The 128-bit integers: as the narrower ones, with LEB128 of up to 19
/// bytes.
macro_rules! integer_128 {
    ($($ty:ty => $to_wire:expr, $from_wire:expr);* $(;)?) => {$(
        impl Encode for $ty {
            #[inline]
            fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
                if writes_varint::<E>() {
                    let mut out = [0u8; varint::MAX_U128_LEN];
                    let len = varint::write_u128($to_wire(*self), &mut out);
                    encoder.write(&out[..len])
                } else {
                    encoder.write(&self.to_le_bytes())
                }
            }
        }

        impl<C> Decode<C> for $ty {
            fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
                if reads_varint::<D>() {
                    let wire = read_varint_bytewise(decoder, 128, stringify!($ty))?;
                    Ok($from_wire(wire))
                } else {
                    let mut bytes = [0u8; 16];
                    decoder.read(&mut bytes)?;
                    Ok(<$ty>::from_le_bytes(bytes))
                }
            }
        }

        borrow_decode_as_decode!($ty);
    )*};
}

integer_128!(
    u128 => |value| value, |wire| wire;
    i128 => varint::zigzag, varint::unzigzag;
);

// Bytes are their own encoding: slices, arrays and vectors of them are
// written and read whole.
impl Encode for u8 {
    #[inline]
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encoder.write(&[*self])
    }

    #[inline]
    fn encode_slice<E: Encoder>(slice: &[Self], encoder: &mut E) -> Result<(), EncodeError> {
        encoder.write(slice)
    }
}

impl<C> Decode<C> for u8 {
    #[inline]
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        let mut byte = [0u8; 1];
        decoder.read(&mut byte)?;
        Ok(byte[0])
    }

    #[inline]
    fn decode_array<D: Decoder<Context = C>, const N: usize>(
        decoder: &mut D,
    ) -> Result<[Self; N], DecodeError> {
        let mut bytes = [0u8; N];
        decoder.read(&mut bytes)?;
        Ok(bytes)
    }

    #[cfg(feature = "alloc")]
    #[inline]
    fn decode_vec<D: Decoder<Context = C>>(
        decoder: &mut D,
        len: usize,
    ) -> Result<alloc::vec::Vec<Self>, DecodeError> {
        decoder.read_vec(len)
    }
}

impl<'de, C> BorrowDecode<'de, C> for u8 {
    #[inline]
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        <u8 as Decode<C>>::decode(decoder)
    }

    #[inline]
    fn borrow_decode_array<D: BorrowDecoder<'de, Context = C>, const N: usize>(
        decoder: &mut D,
    ) -> Result<[Self; N], DecodeError> {
        <u8 as Decode<C>>::decode_array(decoder)
    }

    #[cfg(feature = "alloc")]
    #[inline]
    fn borrow_decode_vec<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
        len: usize,
    ) -> Result<alloc::vec::Vec<Self>, DecodeError> {
        decoder.read_vec(len)
    }
}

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
                let start = decoder.offset();
                let wide = <$wire as Decode<C>>::decode(decoder)?;
                <$ty>::try_from(wide).map_err(|_| {
                    place_at(start, DecodeError::OutOfRange {
                        type_name: stringify!($ty),
                    })
                })
            }
        }

        borrow_decode_as_decode!($ty);
    )*};
}

pointer_sized!(usize => u64, isize => i64);

impl Encode for bool {
    #[inline]
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encoder.write(&[u8::from(*self)])
    }

    #[inline]
    fn encode_slice<E: Encoder>(slice: &[Self], encoder: &mut E) -> Result<(), EncodeError> {
        encode_in_blocks(slice, encoder, |flag| [u8::from(flag)])
    }
}

impl<C> Decode<C> for bool {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        match <u8 as Decode<C>>::decode(decoder).map_err(|error| noted(decoder, error, "bool"))? {
            0 => Ok(false),
            1 => Ok(true),
            other => Err(error_at(decoder, 1, DecodeError::InvalidBool(other))),
        }
    }
}

// A `char` is its scalar value as a fixed `u32` under every setting.
impl Encode for char {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encoder.write(&u32::from(*self).to_le_bytes())
    }
}

impl<C> Decode<C> for char {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        let mut bytes = [0u8; 4];
        decoder
            .read(&mut bytes)
            .map_err(|error| noted(decoder, error, "char"))?;
        let code = u32::from_le_bytes(bytes);
        char::from_u32(code).ok_or_else(|| error_at(decoder, 4, DecodeError::InvalidChar(code)))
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

borrow_decode_as_decode!(bool, char, ());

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

impl Encode for str {
    #[inline]
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        encode_len(encoder, self.len())?;
        encoder.write(self.as_bytes())
    }

    // A `Box<str>` decodes as a `String`, at the level it is at.
    fn encode_pointee<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        self.encode(encoder)
    }
}

impl<'de, C> BorrowDecode<'de, C> for &'de str {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        // One branch to the error path, out of line, for the whole string.
        let text = borrow_bytes(decoder).and_then(|bytes| {
            core::str::from_utf8(bytes)
                .map_err(|error| error_at(decoder, bytes.len(), DecodeError::Utf8(error)))
        });
        text.map_err(|error| noted(decoder, error, "&str"))
    }
}

/// Takes a length-prefixed run of bytes from the input.
#[inline]
fn borrow_bytes<'de, D: BorrowDecoder<'de> + ?Sized>(
    decoder: &mut D,
) -> Result<&'de [u8], DecodeError> {
    let len = decoder.read_len()?;
    decoder.take_borrowed(len)
}

impl<'de, C> BorrowDecode<'de, C> for &'de [u8] {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        borrow_bytes(decoder).map_err(|error| noted(decoder, error, "&[u8]"))
    }
}

// A slice counts a level of nesting as the `Vec` it decodes as does.
impl<T: Encode> Encode for [T] {
    #[inline]
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        nested(encoder, |encoder| {
            encode_len(encoder, self.len())?;
            T::encode_slice(self, encoder)
        })
    }

    // A `Box<[T]>` decodes as a `Vec<T>`, one level deeper, not two.
    fn encode_pointee<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        self.encode(encoder)
    }
}

// Arrays have a length fixed by their type: no prefix is written.
impl<T: Encode, const N: usize> Encode for [T; N] {
    #[inline]
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        T::encode_slice(self, encoder)
    }
}

impl<C, T: Decode<C>, const N: usize> Decode<C> for [T; N] {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        T::decode_array(decoder)
    }
}

impl<'de, C, T: BorrowDecode<'de, C>, const N: usize> BorrowDecode<'de, C> for [T; N] {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        T::borrow_decode_array(decoder)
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
    decoder
        .read(&mut tag)
        .map_err(|error| noted(decoder, error, "Option"))?;
    match tag[0] {
        0 => Ok(false),
        1 => Ok(true),
        other => Err(error_at(decoder, 1, DecodeError::InvalidOptionTag(other))),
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
