//! Bridges to serde: [`Compat`] and [`BorrowCompat`] encode and decode any
//! serde type in the kestrum format.
//!
//! The serde data model maps onto the format as the native types do; the
//! crate page's format table (its `serde::Compat` row) says how. The format
//! does not describe itself, so types that need `deserialize_any`
//! (untagged enums, `serde_json::Value`, ...) cannot be decoded.
//!
//! ```
//! use kestrum::serde::{BorrowCompat, Compat};
//!
//! let bytes = kestrum::encode_to_vec(&Compat(("id", 3u8))).unwrap();
//! let (Compat(owned), _): (Compat<(String, u8)>, usize) =
//!     kestrum::decode_from_slice(&bytes, ()).unwrap();
//! assert_eq!(owned, ("id".to_string(), 3));
//! let (BorrowCompat(borrowed), _): (BorrowCompat<(&str, u8)>, usize) =
//!     kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
//! assert_eq!(borrowed, ("id", 3));
//! ```

use ::serde::de::{self as sde, DeserializeOwned, IntoDeserializer, Visitor};
use ::serde::ser::{self as sser, Serialize};
use ::serde::Deserialize;
use alloc::string::{String, ToString};
use alloc::vec::Vec;
use core::fmt::Display;

use crate::de::{error_at, BorrowDecoder, Decoder};
use crate::enc::{encode_len, Encoder};
use crate::error::{DecodeError, EncodeError};
use crate::traits::{BorrowDecode, Decode, Encode};

/// Wraps a serde type so that it implements [`Encode`] and [`Decode`]; the
/// value is field `0`. Derived code uses it for `#[kestrum(with_serde)]`
/// fields.
#[derive(Debug, Default, Clone, Copy, PartialEq, Eq, PartialOrd, Ord, Hash)]
pub struct Compat<T>(pub T);

/// Wraps a serde type that may borrow from the input so that it implements
/// [`Encode`] and [`BorrowDecode`]; the value is field `0`.
#[derive(Debug, Default, Clone, Copy, PartialEq, Eq, PartialOrd, Ord, Hash)]
pub struct BorrowCompat<T>(pub T);

/// The same impls for both wrappers: they differ only in which decoding
/// the derived code picks for them.
macro_rules! serde_wrapper_impls {
    ($wrapper:ident) => {
        impl<T: Serialize> Encode for $wrapper<T> {
            fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
                self.0.serialize(Serializer { encoder })
            }
        }

        impl<C, T: DeserializeOwned> Decode<C> for $wrapper<T> {
            fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
                T::deserialize(&mut Deserializer(Owned(decoder))).map($wrapper)
            }
        }

        impl<'de, C, T: Deserialize<'de>> BorrowDecode<'de, C> for $wrapper<T> {
            fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
                decoder: &mut D,
            ) -> Result<Self, DecodeError> {
                T::deserialize(&mut Deserializer(Borrowed(decoder))).map($wrapper)
            }
        }
    };
}

serde_wrapper_impls!(Compat);
serde_wrapper_impls!(BorrowCompat);

impl sser::Error for EncodeError {
    fn custom<T: Display>(message: T) -> Self {
        EncodeError::Other(message.to_string())
    }
}

impl sde::Error for DecodeError {
    fn custom<T: Display>(message: T) -> Self {
        DecodeError::Other(message.to_string())
    }
}

// ---------------------------------------------------------------------------
// Writing

/// A serde serializer writing the kestrum format to an [`Encoder`].
struct Serializer<'a, E: Encoder> {
    encoder: &'a mut E,
}

impl<'a, E: Encoder> Serializer<'a, E> {
    fn put<T: Encode + ?Sized>(self, value: &T) -> Result<(), EncodeError> {
        value.encode(self.encoder)
    }

    fn nested(&mut self) -> Serializer<'_, E> {
        Serializer {
            encoder: &mut *self.encoder,
        }
    }

    fn required_len(len: Option<usize>) -> Result<usize, EncodeError> {
        len.ok_or(EncodeError::SequenceMustHaveLength)
    }

    /// Enters the level of nesting that the deserializer enters for the
    /// same form, so that encoding meets the depth limit where decoding
    /// would; the compound forms leave it in `end`.
    fn enter(self) -> Result<Self, EncodeError> {
        self.encoder.enter_nested()?;
        Ok(self)
    }

    /// Runs `encode_contents` one level of nesting deeper.
    fn nested_with(
        mut self,
        encode_contents: impl FnOnce(Serializer<'_, E>) -> Result<(), EncodeError>,
    ) -> Result<(), EncodeError> {
        self.encoder.enter_nested()?;
        let contents = encode_contents(self.nested());
        self.encoder.leave_nested();
        contents
    }
}

impl<'a, E: Encoder> sser::Serializer for Serializer<'a, E> {
    type Ok = ();
    type Error = EncodeError;
    type SerializeSeq = Self;
    type SerializeTuple = Self;
    type SerializeTupleStruct = Self;
    type SerializeTupleVariant = Self;
    type SerializeMap = Self;
    type SerializeStruct = Self;
    type SerializeStructVariant = Self;

    fn serialize_bool(self, v: bool) -> Result<(), EncodeError> {
        self.put(&v)
    }
    fn serialize_i8(self, v: i8) -> Result<(), EncodeError> {
        self.put(&v)
    }
    fn serialize_i16(self, v: i16) -> Result<(), EncodeError> {
        self.put(&v)
    }
    fn serialize_i32(self, v: i32) -> Result<(), EncodeError> {
        self.put(&v)
    }
    fn serialize_i64(self, v: i64) -> Result<(), EncodeError> {
        self.put(&v)
    }
    fn serialize_i128(self, v: i128) -> Result<(), EncodeError> {
        self.put(&v)
    }
    fn serialize_u8(self, v: u8) -> Result<(), EncodeError> {
        self.put(&v)
    }
    fn serialize_u16(self, v: u16) -> Result<(), EncodeError> {
        self.put(&v)
    }
    fn serialize_u32(self, v: u32) -> Result<(), EncodeError> {
        self.put(&v)
    }
    fn serialize_u64(self, v: u64) -> Result<(), EncodeError> {
        self.put(&v)
    }
    fn serialize_u128(self, v: u128) -> Result<(), EncodeError> {
        self.put(&v)
    }
    fn serialize_f32(self, v: f32) -> Result<(), EncodeError> {
        self.put(&v)
    }
    fn serialize_f64(self, v: f64) -> Result<(), EncodeError> {
        self.put(&v)
    }
    fn serialize_char(self, v: char) -> Result<(), EncodeError> {
        self.put(&v)
    }
    fn serialize_str(self, v: &str) -> Result<(), EncodeError> {
        self.put(v)
    }
    fn serialize_bytes(self, v: &[u8]) -> Result<(), EncodeError> {
        self.put(v)
    }
    fn serialize_none(self) -> Result<(), EncodeError> {
        self.put(&0u8)
    }
    fn serialize_some<T: Serialize + ?Sized>(self, value: &T) -> Result<(), EncodeError> {
        self.nested_with(|mut contents| {
            contents.nested().put(&1u8)?;
            value.serialize(contents)
        })
    }
    fn serialize_unit(self) -> Result<(), EncodeError> {
        Ok(())
    }
    fn serialize_unit_struct(self, _name: &'static str) -> Result<(), EncodeError> {
        Ok(())
    }
    fn serialize_unit_variant(
        self,
        _name: &'static str,
        variant_index: u32,
        _variant: &'static str,
    ) -> Result<(), EncodeError> {
        self.nested_with(|contents| contents.put(&variant_index))
    }
    fn serialize_newtype_struct<T: Serialize + ?Sized>(
        self,
        _name: &'static str,
        value: &T,
    ) -> Result<(), EncodeError> {
        self.nested_with(|contents| value.serialize(contents))
    }
    fn serialize_newtype_variant<T: Serialize + ?Sized>(
        self,
        _name: &'static str,
        variant_index: u32,
        _variant: &'static str,
        value: &T,
    ) -> Result<(), EncodeError> {
        self.nested_with(|mut contents| {
            contents.nested().put(&variant_index)?;
            value.serialize(contents)
        })
    }
    fn serialize_seq(self, len: Option<usize>) -> Result<Self, EncodeError> {
        let len = Self::required_len(len)?;
        let this = self.enter()?;
        encode_len(this.encoder, len)?;
        Ok(this)
    }
    fn serialize_tuple(self, _len: usize) -> Result<Self, EncodeError> {
        self.enter()
    }
    fn serialize_tuple_struct(self, _name: &'static str, _len: usize) -> Result<Self, EncodeError> {
        self.enter()
    }
    fn serialize_tuple_variant(
        self,
        _name: &'static str,
        variant_index: u32,
        _variant: &'static str,
        _len: usize,
    ) -> Result<Self, EncodeError> {
        let mut this = self.enter()?;
        this.nested().put(&variant_index)?;
        Ok(this)
    }
    fn serialize_map(self, len: Option<usize>) -> Result<Self, EncodeError> {
        let len = Self::required_len(len)?;
        let this = self.enter()?;
        encode_len(this.encoder, len)?;
        Ok(this)
    }
    fn serialize_struct(self, _name: &'static str, _len: usize) -> Result<Self, EncodeError> {
        self.enter()
    }
    fn serialize_struct_variant(
        self,
        name: &'static str,
        variant_index: u32,
        variant: &'static str,
        len: usize,
    ) -> Result<Self, EncodeError> {
        self.serialize_tuple_variant(name, variant_index, variant, len)
    }
    fn is_human_readable(&self) -> bool {
        false
    }
}

/// The compound forms all write their elements one after the other. The
/// forms with named fields refuse to skip one: the reader expects every
/// field, so a field left out would shift the ones after it.
macro_rules! compound {
    ($($trait:ident :: $method:ident ($($key:ident),*)),* $(,)?) => {$(
        impl<'a, E: Encoder> sser::$trait for Serializer<'a, E> {
            type Ok = ();
            type Error = EncodeError;
            fn $method<T: Serialize + ?Sized>(
                &mut self,
                $($key: &'static str,)*
                value: &T,
            ) -> Result<(), EncodeError> {
                $(let _ = $key;)*
                value.serialize(self.nested())
            }
            $(fn skip_field(&mut self, $key: &'static str) -> Result<(), EncodeError> {
                Err(EncodeError::FieldSkipped { field: $key })
            })*
            fn end(self) -> Result<(), EncodeError> {
                self.encoder.leave_nested();
                Ok(())
            }
        }
    )*};
}

compound!(
    SerializeSeq::serialize_element(),
    SerializeTuple::serialize_element(),
    SerializeTupleStruct::serialize_field(),
    SerializeTupleVariant::serialize_field(),
    SerializeStruct::serialize_field(key),
    SerializeStructVariant::serialize_field(key),
);

impl<'a, E: Encoder> sser::SerializeMap for Serializer<'a, E> {
    type Ok = ();
    type Error = EncodeError;
    fn serialize_key<T: Serialize + ?Sized>(&mut self, key: &T) -> Result<(), EncodeError> {
        key.serialize(self.nested())
    }
    fn serialize_value<T: Serialize + ?Sized>(&mut self, value: &T) -> Result<(), EncodeError> {
        value.serialize(self.nested())
    }
    fn end(self) -> Result<(), EncodeError> {
        self.encoder.leave_nested();
        Ok(())
    }
}

// ---------------------------------------------------------------------------
// Reading

/// Where the deserializer's bytes come from: an owning decoder hands strings
/// and bytes over as new buffers, a borrowing one as slices of the input.
trait Input<'de> {
    type Decoder: Decoder + ?Sized;
    fn decoder(&mut self) -> &mut Self::Decoder;
    fn visit_str<V: Visitor<'de>>(
        &mut self,
        len: usize,
        visitor: V,
    ) -> Result<V::Value, DecodeError>;
    fn visit_bytes<V: Visitor<'de>>(
        &mut self,
        len: usize,
        visitor: V,
    ) -> Result<V::Value, DecodeError>;
}

struct Owned<'a, D: ?Sized>(&'a mut D);

struct Borrowed<'a, D: ?Sized>(&'a mut D);

/// The string of `len` bytes just read, or the error placed at its start.
fn utf8<D: Decoder + ?Sized>(decoder: &D, bytes: Vec<u8>) -> Result<String, DecodeError> {
    let len = bytes.len();
    String::from_utf8(bytes)
        .map_err(|error| error_at(decoder, len, DecodeError::Utf8(error.utf8_error())))
}

impl<'de, 'a, D: Decoder + ?Sized> Input<'de> for Owned<'a, D> {
    type Decoder = D;
    fn decoder(&mut self) -> &mut D {
        self.0
    }
    fn visit_str<V: Visitor<'de>>(
        &mut self,
        len: usize,
        visitor: V,
    ) -> Result<V::Value, DecodeError> {
        let bytes = self.0.read_vec(len)?;
        visitor.visit_string(utf8(self.0, bytes)?)
    }
    fn visit_bytes<V: Visitor<'de>>(
        &mut self,
        len: usize,
        visitor: V,
    ) -> Result<V::Value, DecodeError> {
        visitor.visit_byte_buf(self.0.read_vec(len)?)
    }
}

impl<'de, 'a, D: BorrowDecoder<'de> + ?Sized> Input<'de> for Borrowed<'a, D> {
    type Decoder = D;
    fn decoder(&mut self) -> &mut D {
        self.0
    }
    fn visit_str<V: Visitor<'de>>(
        &mut self,
        len: usize,
        visitor: V,
    ) -> Result<V::Value, DecodeError> {
        let bytes = self.0.take_borrowed(len)?;
        let text = core::str::from_utf8(bytes)
            .map_err(|error| error_at(self.0, len, DecodeError::Utf8(error)))?;
        visitor.visit_borrowed_str(text)
    }
    fn visit_bytes<V: Visitor<'de>>(
        &mut self,
        len: usize,
        visitor: V,
    ) -> Result<V::Value, DecodeError> {
        visitor.visit_borrowed_bytes(self.0.take_borrowed(len)?)
    }
}

/// A serde deserializer reading the kestrum format.
struct Deserializer<I>(I);

impl<'de, I: Input<'de>> Deserializer<I> {
    fn read<T: Decode<<I::Decoder as Decoder>::Context>>(&mut self) -> Result<T, DecodeError> {
        T::decode(&mut self.0.decoder())
    }

    fn read_len(&mut self) -> Result<usize, DecodeError> {
        self.0.decoder().read_len()
    }

    /// Reads the length of a sequence or map and hands back its elements,
    /// whose types serde does not tell: they may take no bytes of input, as
    /// far as the decoder's budget for such elements allows.
    fn counted_elements(&mut self) -> Result<Elements<'_, I>, DecodeError> {
        let len = self.0.decoder().read_len_of_empty_elements()?;
        Ok(Elements {
            deserializer: self,
            left: len,
            counted: true,
        })
    }

    /// Runs `decode_contents` one level of nesting deeper. Every method that
    /// hands this deserializer back to the type being read (options,
    /// newtypes, sequences, tuples, structs, maps, enums) goes through here,
    /// so a recursive serde type meets the decoder's depth limit.
    fn nested<T>(
        &mut self,
        decode_contents: impl FnOnce(&mut Self) -> Result<T, DecodeError>,
    ) -> Result<T, DecodeError> {
        self.0.decoder().enter_nested()?;
        let contents = decode_contents(self);
        self.0.decoder().leave_nested();
        contents
    }

    /// Hands `len` fields to `visitor`, in the level its caller entered.
    fn visit_fields<V: Visitor<'de>>(
        &mut self,
        len: usize,
        visitor: V,
    ) -> Result<V::Value, DecodeError> {
        visitor.visit_seq(Elements {
            deserializer: self,
            left: len,
            counted: false,
        })
    }
}

/// The deserializer's scalar methods: decode the native type, hand it over.
macro_rules! scalar {
    ($($method:ident => $visit:ident($ty:ty)),* $(,)?) => {$(
        fn $method<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, DecodeError> {
            let value: $ty = self.read()?;
            visitor.$visit(value)
        }
    )*};
}

impl<'de, I: Input<'de>> sde::Deserializer<'de> for &mut Deserializer<I> {
    type Error = DecodeError;

    scalar!(
        deserialize_bool => visit_bool(bool),
        deserialize_i8 => visit_i8(i8),
        deserialize_i16 => visit_i16(i16),
        deserialize_i32 => visit_i32(i32),
        deserialize_i64 => visit_i64(i64),
        deserialize_i128 => visit_i128(i128),
        deserialize_u8 => visit_u8(u8),
        deserialize_u16 => visit_u16(u16),
        deserialize_u32 => visit_u32(u32),
        deserialize_u64 => visit_u64(u64),
        deserialize_u128 => visit_u128(u128),
        deserialize_f32 => visit_f32(f32),
        deserialize_f64 => visit_f64(f64),
        deserialize_char => visit_char(char),
        deserialize_identifier => visit_u32(u32),
    );

    fn deserialize_any<V: Visitor<'de>>(self, _visitor: V) -> Result<V::Value, DecodeError> {
        Err(DecodeError::SelfDescribingNotSupported)
    }
    fn deserialize_ignored_any<V: Visitor<'de>>(
        self,
        _visitor: V,
    ) -> Result<V::Value, DecodeError> {
        Err(DecodeError::SelfDescribingNotSupported)
    }
    fn deserialize_str<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, DecodeError> {
        let len = self.read_len()?;
        self.0.visit_str(len, visitor)
    }
    fn deserialize_string<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, DecodeError> {
        self.deserialize_str(visitor)
    }
    fn deserialize_bytes<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, DecodeError> {
        let len = self.read_len()?;
        self.0.visit_bytes(len, visitor)
    }
    fn deserialize_byte_buf<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, DecodeError> {
        self.deserialize_bytes(visitor)
    }
    fn deserialize_option<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, DecodeError> {
        match self.read::<u8>()? {
            0 => visitor.visit_none(),
            1 => self.nested(|contents| visitor.visit_some(contents)),
            tag => Err(error_at(
                self.0.decoder(),
                1,
                DecodeError::InvalidOptionTag(tag),
            )),
        }
    }
    fn deserialize_unit<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, DecodeError> {
        visitor.visit_unit()
    }
    fn deserialize_unit_struct<V: Visitor<'de>>(
        self,
        _name: &'static str,
        visitor: V,
    ) -> Result<V::Value, DecodeError> {
        visitor.visit_unit()
    }
    fn deserialize_newtype_struct<V: Visitor<'de>>(
        self,
        _name: &'static str,
        visitor: V,
    ) -> Result<V::Value, DecodeError> {
        self.nested(|contents| visitor.visit_newtype_struct(contents))
    }
    fn deserialize_seq<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, DecodeError> {
        self.nested(|contents| visitor.visit_seq(contents.counted_elements()?))
    }
    fn deserialize_tuple<V: Visitor<'de>>(
        self,
        len: usize,
        visitor: V,
    ) -> Result<V::Value, DecodeError> {
        self.nested(|contents| contents.visit_fields(len, visitor))
    }
    fn deserialize_tuple_struct<V: Visitor<'de>>(
        self,
        _name: &'static str,
        len: usize,
        visitor: V,
    ) -> Result<V::Value, DecodeError> {
        self.deserialize_tuple(len, visitor)
    }
    fn deserialize_map<V: Visitor<'de>>(self, visitor: V) -> Result<V::Value, DecodeError> {
        self.nested(|contents| visitor.visit_map(contents.counted_elements()?))
    }
    fn deserialize_struct<V: Visitor<'de>>(
        self,
        _name: &'static str,
        fields: &'static [&'static str],
        visitor: V,
    ) -> Result<V::Value, DecodeError> {
        self.deserialize_tuple(fields.len(), visitor)
    }
    fn deserialize_enum<V: Visitor<'de>>(
        self,
        _name: &'static str,
        _variants: &'static [&'static str],
        visitor: V,
    ) -> Result<V::Value, DecodeError> {
        self.nested(|contents| visitor.visit_enum(contents))
    }
    fn is_human_readable(&self) -> bool {
        false
    }
}

/// The elements of a sequence, tuple, struct or map, `left` of them still
/// unread. The elements of a sequence or map are `counted`: its length came
/// from the input, so those that take no bytes are claimed from the
/// decoder's budget for them (a tuple's or struct's length is its type's).
///
/// No size hint is given: `left` is checked against the bytes of input, not
/// against the memory each element takes, so reserving for it up front could
/// multiply a short input into a large allocation.
struct Elements<'b, I> {
    deserializer: &'b mut Deserializer<I>,
    left: usize,
    counted: bool,
}

impl<'de, 'b, I: Input<'de>> Elements<'b, I> {
    fn claim_one(&mut self) -> bool {
        let more = self.left > 0;
        if more {
            self.left -= 1;
        }
        more
    }

    /// Reads one element (a key or a value of a map), claiming it from the
    /// decoder's budget for elements that take no bytes of input if it took
    /// none, so that a length cannot spin decoding on such elements.
    fn read<S: sde::DeserializeSeed<'de>>(&mut self, seed: S) -> Result<S::Value, DecodeError> {
        let before = self.deserializer.0.decoder().remaining();
        let element = seed.deserialize(&mut *self.deserializer)?;
        if self.counted && self.deserializer.0.decoder().remaining() == before {
            self.deserializer.0.decoder().claim_empty_element()?;
        }
        Ok(element)
    }
}

impl<'de, 'b, I: Input<'de>> sde::SeqAccess<'de> for Elements<'b, I> {
    type Error = DecodeError;
    fn next_element_seed<S: sde::DeserializeSeed<'de>>(
        &mut self,
        seed: S,
    ) -> Result<Option<S::Value>, DecodeError> {
        if !self.claim_one() {
            return Ok(None);
        }
        self.read(seed).map(Some)
    }
}

impl<'de, 'b, I: Input<'de>> sde::MapAccess<'de> for Elements<'b, I> {
    type Error = DecodeError;
    fn next_key_seed<S: sde::DeserializeSeed<'de>>(
        &mut self,
        seed: S,
    ) -> Result<Option<S::Value>, DecodeError> {
        if !self.claim_one() {
            return Ok(None);
        }
        self.read(seed).map(Some)
    }
    fn next_value_seed<S: sde::DeserializeSeed<'de>>(
        &mut self,
        seed: S,
    ) -> Result<S::Value, DecodeError> {
        self.read(seed)
    }
}

impl<'de, I: Input<'de>> sde::EnumAccess<'de> for &mut Deserializer<I> {
    type Error = DecodeError;
    type Variant = Self;
    fn variant_seed<S: sde::DeserializeSeed<'de>>(
        self,
        seed: S,
    ) -> Result<(S::Value, Self), DecodeError> {
        let index: u32 = self.read()?;
        let variant = seed.deserialize(IntoDeserializer::<'de, DecodeError>::into_deserializer(
            index,
        ))?;
        Ok((variant, self))
    }
}

impl<'de, I: Input<'de>> sde::VariantAccess<'de> for &mut Deserializer<I> {
    type Error = DecodeError;
    fn unit_variant(self) -> Result<(), DecodeError> {
        Ok(())
    }
    fn newtype_variant_seed<S: sde::DeserializeSeed<'de>>(
        self,
        seed: S,
    ) -> Result<S::Value, DecodeError> {
        seed.deserialize(self)
    }
    fn tuple_variant<V: Visitor<'de>>(
        self,
        len: usize,
        visitor: V,
    ) -> Result<V::Value, DecodeError> {
        // The variant's fields are read in the level the enum entered.
        self.visit_fields(len, visitor)
    }
    fn struct_variant<V: Visitor<'de>>(
        self,
        fields: &'static [&'static str],
        visitor: V,
    ) -> Result<V::Value, DecodeError> {
        self.visit_fields(fields.len(), visitor)
    }
}
