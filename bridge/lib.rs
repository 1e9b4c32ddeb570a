//! Derive macros for the `kestrum` binary serialization format.
//!
//! `#[derive(Encode)]`, `#[derive(Decode)]` and `#[derive(BorrowDecode)]`
//! write the `kestrum` trait implementations for structs and enums. The
//! `kestrum` crate re-exports them beside the traits, so one `use` brings in
//! both:
//!
//! ```
//! use kestrum::{Decode, Encode};
//!
//! #[derive(Encode, Decode, PartialEq, Debug)]
//! struct Point {
//!     x: i16,
//!     y: i16,
//! }
//!
//! let bytes = kestrum::encode_to_vec(&Point { x: 1, y: -2 }).unwrap();
//! assert_eq!(bytes, [1, 0, 0xfe, 0xff]);
//! let (point, read): (Point, usize) = kestrum::decode_from_slice(&bytes, ()).unwrap();
//! assert_eq!((point, read), (Point { x: 1, y: -2 }, 4));
//! ```
//!
//! # What each derive writes
//!
//! | derive | implementations |
//! |---|---|
//! | `Encode` | `kestrum::Encode` |
//! | `Decode` | `kestrum::Decode<C>`, and `kestrum::BorrowDecode<'de, C>` as well |
//! | `BorrowDecode` | `kestrum::BorrowDecode<'de, C>` alone |
//!
//! Because `Decode` also writes `BorrowDecode`, derive one of the two, never
//! both: the second `BorrowDecode` implementation would conflict with the
//! first. Derive `BorrowDecode` alone for types that borrow from the input,
//! such as `&'a str` or `&'a [u8]` fields, which have no owned `Decode`:
//!
//! ```
//! use kestrum::{BorrowDecode, Encode};
//!
//! #[derive(Encode, BorrowDecode, PartialEq, Debug)]
//! struct Record<'a> {
//!     key: &'a str,
//!     value: &'a [u8],
//! }
//!
//! let bytes = kestrum::encode_to_vec(&Record { key: "k", value: &[7] }).unwrap();
//! let (record, _): (Record, usize) = kestrum::borrow_decode_from_slice(&bytes, ()).unwrap();
//! assert_eq!(record, Record { key: "k", value: &[7] });
//! assert_eq!(record.key.as_ptr(), bytes[8..].as_ptr()); // borrowed, not copied
//! ```
//!
//! Both decoding impls are generic over the decoding context `C` unless
//! `decode_context` fixes it (below). Generic types get one bound per type
//! parameter: `T: Encode`, `T: Decode<C>`, `T: BorrowDecode<'de, C>`, after
//! the type's own where-clause; `BorrowDecode` also requires `'de: 'a` for
//! each lifetime `'a` of the type. The bound keys below replace these.
//!
//! # Layout
//!
//! - A struct is its fields' encodings one after the other, in declaration
//!   order, with no tag, length or names. A unit struct and `struct S {}`
//!   encode to nothing.
//! - An enum is its variant's position in declaration order, counted from 0,
//!   as a `u32`, then that variant's fields in order. Explicit discriminants
//!   (`A = 10`, `B = -1`) do not change the position that is written.
//!
//! ```
//! use kestrum::{Decode, Encode};
//!
//! #[derive(Encode, Decode, PartialEq, Debug)]
//! enum Command {
//!     Stop,
//!     Move { dx: i8, dy: i8 },
//!     Say(String),
//! }
//!
//! assert_eq!(kestrum::encode_to_vec(&Command::Stop).unwrap(), [0, 0, 0, 0]);
//! assert_eq!(
//!     kestrum::encode_to_vec(&Command::Move { dx: 1, dy: -1 }).unwrap(),
//!     [1, 0, 0, 0, 1, 0xff]
//! );
//!
//! #[derive(Encode, Decode)]
//! enum Priority {
//!     Low = -1,
//!     High = 10,
//! }
//! assert_eq!(kestrum::encode_to_vec(&Priority::High).unwrap(), [1, 0, 0, 0]);
//! ```
//!
//! Decoding an index that names no variant fails with
//! `DecodeError::UnexpectedVariant`, which tells the indices the enum
//! accepts; decoding an enum without variants fails with
//! `DecodeError::EmptyEnum`:
//!
//! ```
//! use kestrum::error::{AllowedEnumVariants, DecodeError};
//! use kestrum::{Decode, Encode};
//!
//! #[derive(Encode, Decode, Debug)]
//! enum Light {
//!     Red,
//!     Green,
//! }
//!
//! let error = kestrum::decode_from_slice::<Light, _>(&[5, 0, 0, 0], ()).unwrap_err();
//! assert_eq!(
//!     error,
//!     DecodeError::UnexpectedVariant {
//!         found: 5,
//!         type_name: "Light",
//!         allowed: &AllowedEnumVariants::Range { min: 0, max: 1 },
//!     }
//! );
//!
//! #[derive(Encode, Decode, Debug)]
//! enum Void {}
//! let error = kestrum::decode_from_slice::<Void, _>(&[0, 0, 0, 0], ()).unwrap_err();
//! assert!(matches!(error, DecodeError::EmptyEnum { .. }));
//! ```
//!
//! # Attributes
//!
//! The derives read `#[kestrum(...)]` on the type and on its fields. Values
//! are string literals, taken as written (escapes are not processed). Only
//! the first `#[kestrum(...)]` attribute on a type or a field is read.
//!
//! ## `crate = "path"`
//!
//! The path of the runtime, `::kestrum` by default. Use it when the runtime
//! is reached through a re-export:
//!
//! ```
//! mod facade {
//!     pub use ::kestrum as codec;
//! }
//!
//! #[derive(facade::codec::Encode)]
//! #[kestrum(crate = "facade::codec")]
//! struct Id(u32);
//!
//! assert_eq!(kestrum::encode_to_vec(&Id(1)).unwrap(), [1, 0, 0, 0]);
//! ```
//!
//! ## `bounds`, `encode_bounds`, `decode_bounds`, `borrow_decode_bounds`
//!
//! Where-predicates that replace the derived bounds and the type's own
//! where-clause: `bounds` in all three impls, each other key in its own impl,
//! where it wins over `bounds`. They have no effect on a type without
//! generic parameters. Inside them, the decoding context is `__Context` and
//! the borrow lifetime `'__de`.
//!
//! ```
//! use std::marker::PhantomData;
//! use kestrum::{Decode, Encode};
//!
//! struct NotEncodable;
//!
//! // The default bounds would require `T: Encode`, which the field does not
//! // need.
//! #[derive(Encode, Decode)]
//! #[kestrum(bounds = "")]
//! struct Typed<T> {
//!     id: u64,
//!     kind: PhantomData<T>,
//! }
//!
//! let bytes = kestrum::encode_to_vec(&Typed::<NotEncodable> { id: 3, kind: PhantomData }).unwrap();
//! assert_eq!(bytes, [3, 0, 0, 0, 0, 0, 0, 0]);
//!
//! #[derive(Encode, Decode)]
//! #[kestrum(
//!     encode_bounds = "T: kestrum::Encode + Clone",
//!     decode_bounds = "T: kestrum::Decode<__Context> + Clone",
//!     borrow_decode_bounds = "T: kestrum::de::BorrowDecode<'__de, __Context> + Clone"
//! )]
//! struct Cached<T> {
//!     value: T,
//! }
//! ```
//!
//! ## `decode_context = "Type"`
//!
//! Fixes the decoding context of the `Decode` and `BorrowDecode` impls to
//! `Type`, for types whose fields decode with a context of their own. The
//! decoder hands the context to every field's impl:
//!
//! ```
//! use kestrum::de::Decoder;
//! use kestrum::error::DecodeError;
//! use kestrum::{BorrowDecode, Decode, Encode};
//!
//! /// Names are written as indices into a table that the reader holds.
//! struct Names(Vec<&'static str>);
//!
//! #[derive(Encode, PartialEq, Debug)]
//! struct Name(u32);
//!
//! impl Decode<Names> for Name {
//!     fn decode<D: Decoder<Context = Names>>(decoder: &mut D) -> Result<Self, DecodeError> {
//!         let index = u32::decode(decoder)?;
//!         if (index as usize) < decoder.context().0.len() {
//!             Ok(Name(index))
//!         } else {
//!             Err(DecodeError::Other(format!("no name {}", index)))
//!         }
//!     }
//! }
//!
//! impl<'de> BorrowDecode<'de, Names> for Name {
//!     fn borrow_decode<D: kestrum::de::BorrowDecoder<'de, Context = Names>>(
//!         decoder: &mut D,
//!     ) -> Result<Self, DecodeError> {
//!         Name::decode(decoder)
//!     }
//! }
//!
//! #[derive(Encode, Decode, PartialEq, Debug)]
//! #[kestrum(decode_context = "Names")]
//! struct Edge {
//!     from: Name,
//!     to: Name,
//! }
//!
//! let names = || Names(vec!["a", "b"]);
//! let (edge, _): (Edge, usize) = kestrum::decode_from_slice(&[0, 0, 0, 0, 1, 0, 0, 0], names()).unwrap();
//! assert_eq!(edge, Edge { from: Name(0), to: Name(1) });
//! assert!(kestrum::decode_from_slice::<Edge, _>(&[0, 0, 0, 0, 2, 0, 0, 0], names()).is_err());
//! ```
//!
//! ## `with_serde` (on a field)
//!
//! Encodes and decodes the field through its serde `Serialize` and
//! `Deserialize` impls (`kestrum::serde::Compat` and `BorrowCompat`), for
//! types that implement serde's traits but not kestrum's:
//!
//! ```
//! use kestrum::{Decode, Encode};
//!
//! #[derive(serde::Serialize, serde::Deserialize, PartialEq, Debug)]
//! struct Timestamp {
//!     secs: u64,
//! }
//!
//! #[derive(Encode, Decode, PartialEq, Debug)]
//! struct Event {
//!     #[kestrum(with_serde)]
//!     at: Timestamp,
//!     code: u8,
//! }
//!
//! let event = Event { at: Timestamp { secs: 1 }, code: 2 };
//! let bytes = kestrum::encode_to_vec(&event).unwrap();
//! assert_eq!(bytes, [1, 0, 0, 0, 0, 0, 0, 0, 2]);
//! let (back, _): (Event, usize) = kestrum::decode_from_slice(&bytes, ()).unwrap();
//! assert_eq!(back, event);
//! ```
//!
//! # Compile errors
//!
//! A derive that cannot do its work reports one error, at the token it is
//! about:
//!
//! | message | cause |
//! |---|---|
//! | `Unknown data type, only enum and struct are supported` | a derive on a `union` |
//! | `Unknown field attribute` | a key the derives do not know, on a type or a field (keys are case-sensitive; `decode_context` without a value counts too) |
//! | ``Should be a literal str`` | a value that is not a plain `"..."` string, such as `5` or `r"..."` |
//! | ``Expected `key` or `key = "val"` `` | an item of `#[kestrum(...)]` that is neither |
//! | ``Expected `,` `` | two items without a comma between them |
//! | ``Invalid code passed to `StreamBuilder::push_parsed` `` | a `crate`, `decode_context` or bound value that is not valid Rust tokens, such as `"T: ("` |
//!
//! Bound and type values that are valid tokens are pasted into the generated
//! code as they are, and the compiler judges them there.
//!
//! # Inspecting the generated code
//!
//! Each successful derive writes the code it generated to
//! `target/generated/kestrum/<Type>_<Derive>.rs`, under the nearest `target`
//! directory at or above the crate's manifest directory: `Point_Encode.rs`,
//! `Point_Decode.rs` (both impls), `Point_BorrowDecode.rs`.
//!
//! # How it is built
//!
//! The derives' logic is C++20, compiled by this crate's build script with
//! the system's C++ compiler (GCC 10 or Clang 12 and newer, or MSVC), always
//! optimised. No other dependency is needed.

mod bridge;

use proc_macro::TokenStream;

/// Derives `kestrum::Encode`: the fields in declaration order; for an enum,
/// the variant's position as `u32` first. See the [crate documentation](crate).
#[proc_macro_derive(Encode, attributes(kestrum))]
pub fn derive_encode(input: TokenStream) -> TokenStream {
    bridge::expand(bridge::Derive::Encode, input)
}

/// Derives `kestrum::Decode` and `kestrum::BorrowDecode`, reading what
/// `Encode` writes. See the [crate documentation](crate).
#[proc_macro_derive(Decode, attributes(kestrum))]
pub fn derive_decode(input: TokenStream) -> TokenStream {
    bridge::expand(bridge::Derive::Decode, input)
}

/// Derives `kestrum::BorrowDecode` alone, for types that borrow from the
/// input. See the [crate documentation](crate).
#[proc_macro_derive(BorrowDecode, attributes(kestrum))]
pub fn derive_borrow_decode(input: TokenStream) -> TokenStream {
    bridge::expand(bridge::Derive::BorrowDecode, input)
}
