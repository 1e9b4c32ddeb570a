//! The other types of `core`. The bytes of each type are in the crate page's
//! format table (README.md), the one place the layout is described; a test
//! keeps every type with an impl there.

use core::cell::{Cell, RefCell};
use core::cmp::Reverse;
use core::num::{
    NonZeroI128, NonZeroI16, NonZeroI32, NonZeroI64, NonZeroI8, NonZeroIsize, NonZeroU128,
    NonZeroU16, NonZeroU32, NonZeroU64, NonZeroU8, NonZeroUsize, Wrapping,
};
use core::ops::{Bound, Range, RangeFrom, RangeFull, RangeInclusive, RangeTo, RangeToInclusive};
use core::time::Duration;

use crate::de::{place_at, BorrowDecode, BorrowDecoder, Decoder};
use crate::enc::Encoder;
use crate::error::{AllowedEnumVariants, DecodeError, EncodeError};
use crate::{Decode, Encode};

/// Writes the index of an enum's variant, as a derived enum does.
pub(super) fn encode_variant<E: Encoder>(encoder: &mut E, index: u32) -> Result<(), EncodeError> {
    index.encode(encoder)
}

/// Reads the index of an enum's variant; the caller matches it and reports
/// the others with [`unexpected_variant`].
pub(super) fn read_variant<D: Decoder>(decoder: &mut D) -> Result<u32, DecodeError> {
    <u32 as Decode<D::Context>>::decode(decoder)
}

/// The error for a variant index that `type_name` does not have.
pub(super) fn unexpected_variant(
    found: u32,
    type_name: &'static str,
    allowed: &'static AllowedEnumVariants,
) -> DecodeError {
    DecodeError::UnexpectedVariant {
        found,
        type_name,
        allowed,
    }
}

/// The variant indices of an enum with two variants, such as `Result`.
pub(super) const TWO_VARIANTS: AllowedEnumVariants = AllowedEnumVariants::Range { min: 0, max: 1 };

impl<T: Encode, E: Encode> Encode for Result<T, E> {
    fn encode<En: Encoder>(&self, encoder: &mut En) -> Result<(), EncodeError> {
        match self {
            Ok(value) => {
                encode_variant(encoder, 0)?;
                value.encode(encoder)
            }
            Err(error) => {
                encode_variant(encoder, 1)?;
                error.encode(encoder)
            }
        }
    }
}

impl<C, T: Decode<C>, E: Decode<C>> Decode<C> for Result<T, E> {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        match read_variant(decoder)? {
            0 => T::decode(decoder).map(Ok),
            1 => E::decode(decoder).map(Err),
            found => Err(unexpected_variant(found, "Result", &TWO_VARIANTS)),
        }
    }
}

impl<'de, C, T: BorrowDecode<'de, C>, E: BorrowDecode<'de, C>> BorrowDecode<'de, C>
    for Result<T, E>
{
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        match read_variant(decoder)? {
            0 => T::borrow_decode(decoder).map(Ok),
            1 => E::borrow_decode(decoder).map(Err),
            found => Err(unexpected_variant(found, "Result", &TWO_VARIANTS)),
        }
    }
}

const BOUND_VARIANTS: AllowedEnumVariants = AllowedEnumVariants::Range { min: 0, max: 2 };

impl<T: Encode> Encode for Bound<T> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        match self {
            Bound::Included(bound) => {
                encode_variant(encoder, 0)?;
                bound.encode(encoder)
            }
            Bound::Excluded(bound) => {
                encode_variant(encoder, 1)?;
                bound.encode(encoder)
            }
            Bound::Unbounded => encode_variant(encoder, 2),
        }
    }
}

/// Reads a `Bound`, its value (if any) with `read_bound`.
fn decode_bound<T, D: Decoder>(
    decoder: &mut D,
    read_bound: impl FnOnce(&mut D) -> Result<T, DecodeError>,
) -> Result<Bound<T>, DecodeError> {
    match read_variant(decoder)? {
        0 => read_bound(decoder).map(Bound::Included),
        1 => read_bound(decoder).map(Bound::Excluded),
        2 => Ok(Bound::Unbounded),
        found => Err(unexpected_variant(found, "Bound", &BOUND_VARIANTS)),
    }
}

impl<C, T: Decode<C>> Decode<C> for Bound<T> {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        decode_bound(decoder, T::decode)
    }
}

impl<'de, C, T: BorrowDecode<'de, C>> BorrowDecode<'de, C> for Bound<T> {
    fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
        decoder: &mut D,
    ) -> Result<Self, DecodeError> {
        decode_bound(decoder, T::borrow_decode)
    }
}

/// Ranges are their ends, in the order the type names them. A
/// `RangeInclusive` that an iteration has exhausted keeps its ends but not
/// that it is exhausted, so it decodes as the range of its last element.
macro_rules! range {
    ($ty:ident: |$range:ident| $($end:expr),* ; |$($var:ident),*| $build:expr) => {
        impl<T: Encode> Encode for $ty<T> {
            fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
                let $range = self;
                $($end.encode(encoder)?;)*
                Ok(())
            }
        }

        impl<C, T: Decode<C>> Decode<C> for $ty<T> {
            fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
                $(let $var = T::decode(decoder)?;)*
                Ok($build)
            }
        }

        impl<'de, C, T: BorrowDecode<'de, C>> BorrowDecode<'de, C> for $ty<T> {
            fn borrow_decode<D: BorrowDecoder<'de, Context = C>>(
                decoder: &mut D,
            ) -> Result<Self, DecodeError> {
                $(let $var = T::borrow_decode(decoder)?;)*
                Ok($build)
            }
        }
    };
}

range!(Range: |range| range.start, range.end; |start, end| start..end);
range!(RangeInclusive: |range| range.start(), range.end(); |start, end| start..=end);
range!(RangeFrom: |range| range.start; |start| start..);
range!(RangeTo: |range| range.end; |end| ..end);
range!(RangeToInclusive: |range| range.end; |end| ..=end);

impl Encode for RangeFull {
    fn encode<E: Encoder>(&self, _encoder: &mut E) -> Result<(), EncodeError> {
        Ok(())
    }
}

impl<C> Decode<C> for RangeFull {
    fn decode<D: Decoder<Context = C>>(_decoder: &mut D) -> Result<Self, DecodeError> {
        Ok(..)
    }
}

impl Encode for Duration {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        self.as_secs().encode(encoder)?;
        self.subsec_nanos().encode(encoder)
    }
}

impl<C> Decode<C> for Duration {
    fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
        let secs = <u64 as Decode<C>>::decode(decoder)?;
        let start = decoder.offset();
        let nanos = <u32 as Decode<C>>::decode(decoder)?;
        // Checked here because `Duration::new` carries whole seconds out of
        // the nanoseconds and panics when that overflows the seconds; below
        // 10^9 nothing carries, and the format never writes more.
        if nanos >= 1_000_000_000 {
            let error = DecodeError::OutOfRange {
                type_name: "Duration",
            };
            return Err(place_at(start, error));
        }
        Ok(Duration::new(secs, nanos))
    }
}

borrow_decode_as_decode!(RangeFull, Duration);

/// The non-zero integers are their integer; zero does not decode.
macro_rules! non_zero {
    ($($ty:ident => $int:ty),* $(,)?) => {$(
        impl Encode for $ty {
            fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
                self.get().encode(encoder)
            }
        }

        impl<C> Decode<C> for $ty {
            fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
                let start = decoder.offset();
                let value = <$int as Decode<C>>::decode(decoder)?;
                $ty::new(value).ok_or_else(|| {
                    place_at(start, DecodeError::OutOfRange {
                        type_name: stringify!($ty),
                    })
                })
            }
        }

        borrow_decode_as_decode!($ty);
    )*};
}

non_zero!(
    NonZeroU8 => u8,
    NonZeroU16 => u16,
    NonZeroU32 => u32,
    NonZeroU64 => u64,
    NonZeroU128 => u128,
    NonZeroUsize => usize,
    NonZeroI8 => i8,
    NonZeroI16 => i16,
    NonZeroI32 => i32,
    NonZeroI64 => i64,
    NonZeroI128 => i128,
    NonZeroIsize => isize,
);

/// Wrappers that hold one public value are that value.
macro_rules! transparent {
    ($($ty:ident),* $(,)?) => {$(
        impl<T: Encode> Encode for $ty<T> {
            fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
                self.0.encode(encoder)
            }
        }

        decode_as_wrapped!($ty => $ty);
    )*};
}

transparent!(Wrapping, Reverse);

// Cells hold their value inline, so a type cannot contain itself through
// one: they decode at the level they are at.
impl<T: Copy + Encode> Encode for Cell<T> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        self.get().encode(encoder)
    }
}

decode_as_wrapped!(Cell => Cell::new);

/// A `RefCell` that is mutably borrowed cannot be read: encoding it fails
/// with [`EncodeError::AlreadyBorrowed`] rather than panicking.
impl<T: Encode + ?Sized> Encode for RefCell<T> {
    fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
        let value = self
            .try_borrow()
            .map_err(|_| EncodeError::AlreadyBorrowed {
                type_name: "RefCell",
            })?;
        (*value).encode(encoder)
    }
}

decode_as_wrapped!(RefCell => RefCell::new);

/// Atomics are the value they hold, loaded with `SeqCst`; `AtomicUsize` and
/// `AtomicIsize` are 64-bit like `usize` and `isize`.
macro_rules! atomic {
    ($width:literal: $($ty:ident => $plain:ty),* $(,)?) => {$(
        #[cfg(target_has_atomic = $width)]
        impl Encode for core::sync::atomic::$ty {
            fn encode<E: Encoder>(&self, encoder: &mut E) -> Result<(), EncodeError> {
                self.load(core::sync::atomic::Ordering::SeqCst).encode(encoder)
            }
        }

        #[cfg(target_has_atomic = $width)]
        impl<C> Decode<C> for core::sync::atomic::$ty {
            fn decode<D: Decoder<Context = C>>(decoder: &mut D) -> Result<Self, DecodeError> {
                <$plain as Decode<C>>::decode(decoder).map(Self::new)
            }
        }

        #[cfg(target_has_atomic = $width)]
        borrow_decode_as_decode!(core::sync::atomic::$ty);
    )*};
}

atomic!("8": AtomicBool => bool, AtomicU8 => u8, AtomicI8 => i8);
atomic!("16": AtomicU16 => u16, AtomicI16 => i16);
atomic!("32": AtomicU32 => u32, AtomicI32 => i32);
atomic!("64": AtomicU64 => u64, AtomicI64 => i64);
atomic!("ptr": AtomicUsize => usize, AtomicIsize => isize);
