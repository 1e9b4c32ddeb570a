//! Hand-written implementations in exactly the shape the derives write them,
//! so that every call form the generated code uses is known to compile and
//! to round-trip through this runtime.

// The derives build tuple variants as `Self::V { 0: .., 1: .. }` and match an
// empty enum with a lone `_` arm.
#![allow(clippy::init_numbered_fields, clippy::match_single_binding)]

use kestrum::de::{BorrowDecoder, Decoder};
use kestrum::error::{AllowedEnumVariants, DecodeError};

/// A serde-only type, reached through `with_serde`.
#[derive(Debug, Clone, PartialEq, serde::Serialize, serde::Deserialize)]
struct Stamp {
    seconds: u64,
    zone: String,
}

// struct Pair<T> { a: T, #[kestrum(with_serde)] b: Stamp }
#[derive(Debug, PartialEq)]
struct Pair<T> {
    a: T,
    b: Stamp,
}

impl<T> ::kestrum::Encode for Pair<T>
where
    T: ::kestrum::Encode,
{
    fn encode<__E: ::kestrum::enc::Encoder>(
        &self,
        encoder: &mut __E,
    ) -> core::result::Result<(), ::kestrum::error::EncodeError> {
        ::kestrum::Encode::encode(&self.a, encoder)?;
        ::kestrum::Encode::encode(&::kestrum::serde::Compat(&self.b), encoder)?;
        core::result::Result::Ok(())
    }
}

impl<T, __Context> ::kestrum::Decode<__Context> for Pair<T>
where
    T: ::kestrum::Decode<__Context>,
{
    fn decode<__D: ::kestrum::de::Decoder<Context = __Context>>(
        decoder: &mut __D,
    ) -> core::result::Result<Self, ::kestrum::error::DecodeError> {
        core::result::Result::Ok(Self {
            a: ::kestrum::Decode::decode(decoder)?,
            b: (<::kestrum::serde::Compat<_> as ::kestrum::Decode<__Context>>::decode(decoder)?).0,
        })
    }
}

impl<'__de, T, __Context> ::kestrum::BorrowDecode<'__de, __Context> for Pair<T>
where
    T: ::kestrum::de::BorrowDecode<'__de, __Context>,
{
    fn borrow_decode<__D: ::kestrum::de::BorrowDecoder<'__de, Context = __Context>>(
        decoder: &mut __D,
    ) -> core::result::Result<Self, ::kestrum::error::DecodeError> {
        core::result::Result::Ok(
            Self {
                a: ::kestrum::BorrowDecode::<'_, __Context>::borrow_decode(decoder)?,
                b: (<::kestrum::serde::BorrowCompat<_> as ::kestrum::BorrowDecode<
                    '_,
                    __Context,
                >>::borrow_decode(decoder)?)
                .0,
            },
        )
    }
}

// struct Borrowed<'a> { name: &'a str, raw: &'a [u8], #[kestrum(with_serde)] tag: &'a str }
// derives Encode and BorrowDecode only: `&str` has no owned Decode.
#[derive(Debug, PartialEq)]
struct Borrowed<'a> {
    name: &'a str,
    raw: &'a [u8],
    tag: &'a str,
}

impl<'a> ::kestrum::Encode for Borrowed<'a> {
    fn encode<__E: ::kestrum::enc::Encoder>(
        &self,
        encoder: &mut __E,
    ) -> core::result::Result<(), ::kestrum::error::EncodeError> {
        ::kestrum::Encode::encode(&self.name, encoder)?;
        ::kestrum::Encode::encode(&self.raw, encoder)?;
        ::kestrum::Encode::encode(&::kestrum::serde::Compat(&self.tag), encoder)?;
        core::result::Result::Ok(())
    }
}

impl<'__de, 'a, __Context> ::kestrum::BorrowDecode<'__de, __Context> for Borrowed<'a>
where
    '__de: 'a,
{
    fn borrow_decode<__D: ::kestrum::de::BorrowDecoder<'__de, Context = __Context>>(
        decoder: &mut __D,
    ) -> core::result::Result<Self, ::kestrum::error::DecodeError> {
        core::result::Result::Ok(
            Self {
                name: ::kestrum::BorrowDecode::<'_, __Context>::borrow_decode(decoder)?,
                raw: ::kestrum::BorrowDecode::<'_, __Context>::borrow_decode(decoder)?,
                tag: (<::kestrum::serde::BorrowCompat<_> as ::kestrum::BorrowDecode<
                    '_,
                    __Context,
                >>::borrow_decode(decoder)?)
                .0,
            },
        )
    }
}

// enum Shape<T> { Empty, Circle(T, u32), Rect { w: T, #[kestrum(with_serde)] h: f64 } }
#[derive(Debug, PartialEq)]
enum Shape<T> {
    Empty,
    Circle(T, u32),
    Rect { w: T, h: f64 },
}

impl<T> ::kestrum::Encode for Shape<T>
where
    T: ::kestrum::Encode,
{
    fn encode<__E: ::kestrum::enc::Encoder>(
        &self,
        encoder: &mut __E,
    ) -> core::result::Result<(), ::kestrum::error::EncodeError> {
        match self {
            Self::Empty => {
                <u32 as ::kestrum::Encode>::encode(&(0u32), encoder)?;
                core::result::Result::Ok(())
            }
            Self::Circle(field_0, field_1) => {
                <u32 as ::kestrum::Encode>::encode(&(1u32), encoder)?;
                ::kestrum::Encode::encode(field_0, encoder)?;
                ::kestrum::Encode::encode(field_1, encoder)?;
                core::result::Result::Ok(())
            }
            Self::Rect { w, h } => {
                <u32 as ::kestrum::Encode>::encode(&(2u32), encoder)?;
                ::kestrum::Encode::encode(w, encoder)?;
                ::kestrum::Encode::encode(&::kestrum::serde::Compat(h), encoder)?;
                core::result::Result::Ok(())
            }
        }
    }
}

impl<T, __Context> ::kestrum::Decode<__Context> for Shape<T>
where
    T: ::kestrum::Decode<__Context>,
{
    fn decode<__D: ::kestrum::de::Decoder<Context = __Context>>(
        decoder: &mut __D,
    ) -> core::result::Result<Self, ::kestrum::error::DecodeError> {
        let variant_index = <u32 as ::kestrum::Decode<__D::Context>>::decode(decoder)?;
        match variant_index {
            0u32 => core::result::Result::Ok(Self::Empty {}),
            1u32 => core::result::Result::Ok(Self::Circle {
                0: ::kestrum::Decode::<__D::Context>::decode(decoder)?,
                1: ::kestrum::Decode::<__D::Context>::decode(decoder)?,
            }),
            2u32 => core::result::Result::Ok(Self::Rect {
                w: ::kestrum::Decode::<__D::Context>::decode(decoder)?,
                h: <::kestrum::serde::Compat<_> as ::kestrum::Decode<__D::Context>>::decode(
                    decoder,
                )?
                .0,
            }),
            variant => {
                core::result::Result::Err(::kestrum::error::DecodeError::UnexpectedVariant {
                    found: variant,
                    type_name: "Shape",
                    allowed: &::kestrum::error::AllowedEnumVariants::Range { min: 0, max: 2 },
                })
            }
        }
    }
}

impl<'__de, T, __Context> ::kestrum::BorrowDecode<'__de, __Context> for Shape<T>
where
    T: ::kestrum::de::BorrowDecode<'__de, __Context>,
{
    fn borrow_decode<__D: ::kestrum::de::BorrowDecoder<'__de, Context = __Context>>(
        decoder: &mut __D,
    ) -> core::result::Result<Self, ::kestrum::error::DecodeError> {
        let variant_index = <u32 as ::kestrum::Decode<__D::Context>>::decode(decoder)?;
        match variant_index {
            0u32 => core::result::Result::Ok(Self::Empty {}),
            1u32 => core::result::Result::Ok(Self::Circle {
                0: ::kestrum::BorrowDecode::<__D::Context>::borrow_decode(decoder)?,
                1: ::kestrum::BorrowDecode::<__D::Context>::borrow_decode(decoder)?,
            }),
            2u32 => {
                core::result::Result::Ok(Self::Rect {
                    w: ::kestrum::BorrowDecode::<__D::Context>::borrow_decode(decoder)?,
                    h: <::kestrum::serde::BorrowCompat<_> as ::kestrum::BorrowDecode<
                        __D::Context,
                    >>::borrow_decode(decoder)?
                    .0,
                })
            }
            variant => {
                core::result::Result::Err(::kestrum::error::DecodeError::UnexpectedVariant {
                    found: variant,
                    type_name: "Shape",
                    allowed: &::kestrum::error::AllowedEnumVariants::Range { min: 0, max: 2 },
                })
            }
        }
    }
}

// enum Level { Low = 3, High = -1 }: explicit discriminants switch the
// fallback to the `Allowed` list of positions.
#[derive(Debug, PartialEq)]
enum Level {
    Low = 3,
    High = -1,
}

impl<__Context> ::kestrum::Decode<__Context> for Level {
    fn decode<__D: ::kestrum::de::Decoder<Context = __Context>>(
        decoder: &mut __D,
    ) -> core::result::Result<Self, ::kestrum::error::DecodeError> {
        let variant_index = <u32 as ::kestrum::Decode<__D::Context>>::decode(decoder)?;
        match variant_index {
            0u32 => core::result::Result::Ok(Self::Low {}),
            1u32 => core::result::Result::Ok(Self::High {}),
            variant => {
                core::result::Result::Err(::kestrum::error::DecodeError::UnexpectedVariant {
                    found: variant,
                    type_name: "Level",
                    allowed: &::kestrum::error::AllowedEnumVariants::Allowed(&[0u32, 1u32]),
                })
            }
        }
    }
}

// enum Never {}
#[derive(Debug)]
enum Never {}

impl ::kestrum::Encode for Never {
    fn encode<__E: ::kestrum::enc::Encoder>(
        &self,
        encoder: &mut __E,
    ) -> core::result::Result<(), ::kestrum::error::EncodeError> {
        let _ = encoder;
        match self {
            _ => core::unreachable!(),
        }
    }
}

impl<'__de, __Context> ::kestrum::BorrowDecode<'__de, __Context> for Never {
    fn borrow_decode<__D: ::kestrum::de::BorrowDecoder<'__de, Context = __Context>>(
        decoder: &mut __D,
    ) -> core::result::Result<Self, ::kestrum::error::DecodeError> {
        let _ = decoder;
        core::result::Result::Err(::kestrum::error::DecodeError::EmptyEnum {
            type_name: core::any::type_name::<Self>(),
        })
    }
}

// #[kestrum(decode_context = "Dictionary")] struct Entry { word: Word }
// where `Word` has a custom impl that looks its text up in the context.
struct Dictionary {
    words: Vec<&'static str>,
    lookups: usize,
}

#[derive(Debug, PartialEq)]
struct Word(&'static str);

impl kestrum::Decode<Dictionary> for Word {
    fn decode<D: Decoder<Context = Dictionary>>(decoder: &mut D) -> Result<Self, DecodeError> {
        let index = <u16 as kestrum::Decode<Dictionary>>::decode(decoder)?;
        let dictionary = decoder.context();
        dictionary.lookups += 1;
        match dictionary.words.get(usize::from(index)) {
            Some(word) => Ok(Word(word)),
            None => Err(DecodeError::Other(format!("no word {}", index))),
        }
    }
}

#[derive(Debug, PartialEq)]
struct Entry {
    word: Word,
    count: u8,
}

impl ::kestrum::Decode<Dictionary> for Entry {
    fn decode<__D: ::kestrum::de::Decoder<Context = Dictionary>>(
        decoder: &mut __D,
    ) -> core::result::Result<Self, ::kestrum::error::DecodeError> {
        core::result::Result::Ok(Self {
            word: ::kestrum::Decode::decode(decoder)?,
            count: ::kestrum::Decode::decode(decoder)?,
        })
    }
}

fn stamp() -> Stamp {
    Stamp {
        seconds: 1_700_000_000,
        zone: "UTC".to_string(),
    }
}

#[test]
fn struct_round_trips_with_a_serde_field() {
    let value = Pair {
        a: 0x0102u16,
        b: stamp(),
    };
    let bytes = kestrum::encode_to_vec(&value).unwrap();
    let mut expected = vec![0x02, 0x01];
    expected.extend_from_slice(&1_700_000_000u64.to_le_bytes());
    expected.extend_from_slice(&[3, 0, 0, 0, 0, 0, 0, 0, b'U', b'T', b'C']);
    assert_eq!(bytes, expected);

    let owned: (Pair<u16>, usize) = kestrum::decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(
        owned,
        (
            Pair {
                a: 0x0102,
                b: stamp()
            },
            bytes.len()
        )
    );
    let borrowed: (Pair<u16>, usize) = kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!(borrowed.0, value);
}

#[test]
fn borrowed_fields_point_into_the_input() {
    let value = Borrowed {
        name: "ann",
        raw: &[9, 8],
        tag: "t",
    };
    let bytes = kestrum::encode_to_vec(&value).unwrap();
    let (decoded, read): (Borrowed<'_>, usize) =
        kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
    assert_eq!((&decoded, read), (&value, bytes.len()));
    let input = bytes.as_ptr_range();
    assert!(input.contains(&decoded.name.as_ptr()));
    assert!(input.contains(&decoded.raw.as_ptr()));
    assert!(input.contains(&decoded.tag.as_ptr()));
}

#[test]
fn enum_writes_its_position_then_its_fields() {
    let cases: Vec<(Shape<i8>, Vec<u8>)> = vec![
        (Shape::Empty, vec![0, 0, 0, 0]),
        (Shape::Circle(-1, 7), vec![1, 0, 0, 0, 0xff, 7, 0, 0, 0]),
        (
            Shape::Rect { w: 2, h: 1.5 },
            [&[2, 0, 0, 0, 2][..], &1.5f64.to_le_bytes()].concat(),
        ),
    ];
    for (value, expected) in cases {
        let bytes = kestrum::encode_to_vec(&value).unwrap();
        assert_eq!(bytes, expected, "{:?}", value);
        let (owned, _): (Shape<i8>, usize) = kestrum::decode_from_slice(&bytes, ()).unwrap();
        assert_eq!(owned, value);
        let (borrowed, _): (Shape<i8>, usize) =
            kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
        assert_eq!(borrowed, value);
    }
}

#[test]
fn unknown_variant_reports_the_allowed_indices() {
    let shape = kestrum::decode_from_slice::<Shape<u8>, _>(&[3, 0, 0, 0], ()).unwrap_err();
    // Placed at the index's first byte, named by the derived enum.
    assert_eq!(
        shape,
        DecodeError::UnexpectedVariant {
            found: 3,
            type_name: "Shape",
            allowed: &AllowedEnumVariants::Range { min: 0, max: 2 },
        }
        .at(0)
    );
    assert_eq!(
        (shape.offset(), shape.type_name()),
        (Some(0), Some("Shape"))
    );
    let level = kestrum::decode_from_slice::<Level, _>(&[3, 0, 0, 0], ()).unwrap_err();
    assert_eq!(
        level.kind(),
        &DecodeError::UnexpectedVariant {
            found: 3,
            type_name: "Level",
            allowed: &AllowedEnumVariants::Allowed(&[0, 1]),
        }
    );
    assert_eq!(
        level.to_string(),
        "at byte 0, reading Level: unexpected variant index 3 for Level; allowed: one of [0, 1]"
    );
    let (high, _): (Level, usize) = kestrum::decode_from_slice(&[1, 0, 0, 0], ()).unwrap();
    assert_eq!(high, Level::High);
}

#[test]
fn empty_enum_never_decodes() {
    for input in [&[][..], &[0, 0, 0, 0]] {
        let error = kestrum::borrow_decode_from_slice::<Never, _>(input, ()).unwrap_err();
        match error.kind() {
            DecodeError::EmptyEnum { type_name } => assert!(type_name.ends_with("Never")),
            other => panic!("unexpected {:?}", other),
        }
    }
}

#[test]
fn custom_impl_reads_the_decode_context() {
    let dictionary = Dictionary {
        words: vec!["zero", "one", "two"],
        lookups: 0,
    };
    let bytes = [2, 0, 5, 1, 0, 6];
    let mut decoder = kestrum::de::SliceDecoder::new(&bytes, dictionary);
    let first = <Entry as kestrum::Decode<Dictionary>>::decode(&mut decoder).unwrap();
    let second = <Entry as kestrum::Decode<Dictionary>>::decode(&mut decoder).unwrap();
    assert_eq!(
        first,
        Entry {
            word: Word("two"),
            count: 5
        }
    );
    assert_eq!(
        second,
        Entry {
            word: Word("one"),
            count: 6
        }
    );
    assert_eq!(decoder.into_context().lookups, 2);

    let missing = Dictionary {
        words: vec![],
        lookups: 0,
    };
    let error = kestrum::decode_from_slice::<Entry, _>(&bytes, missing).unwrap_err();
    // A custom impl's error is placed where decoding stopped: after the
    // index it looked up.
    assert_eq!(error, DecodeError::Other("no word 2".to_string()).at(2));
}

/// `BorrowDecoder` extends `Decoder`: a generic caller reaches both the
/// borrowing reads and the context through one bound.
fn first_word<'de, D: BorrowDecoder<'de, Context = Vec<&'de str>>>(
    decoder: &mut D,
) -> Result<usize, DecodeError> {
    let word: &'de str = kestrum::BorrowDecode::<'de, D::Context>::borrow_decode(decoder)?;
    decoder.context().push(word);
    Ok(decoder.context().len())
}

#[test]
fn borrow_decoder_carries_the_context() {
    let bytes = kestrum::encode_to_vec(&("a", "bc")).unwrap();
    let mut decoder = kestrum::de::SliceDecoder::new(&bytes, Vec::new());
    assert_eq!(first_word(&mut decoder), Ok(1));
    assert_eq!(first_word(&mut decoder), Ok(2));
    assert_eq!(decoder.into_context(), vec!["a", "bc"]);
}
