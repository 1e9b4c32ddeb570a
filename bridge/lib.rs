// The crate documentation's examples use the runtime, which depends on this
// crate and so cannot be a dependency of it: they run as doc tests of the
// workspace's example crate (example/src/lib.rs). The example below needs nothing else.
#![cfg_attr(not(doctest), doc = include_str!("../docs/derive.md"))]
// The one foreign call is the only `unsafe`; `bridge::ffi` alone allows it.
#![deny(unsafe_code)]
//!
//! # Without the runtime
//!
//! The generated code names the runtime's items and nothing more, so any
//! module that offers them will do. Here one holds what `Encode` names for a
//! struct of `u16` fields:
//!
//! ```
//! mod wire {
//!     pub trait Encode {
//!         fn encode<E: enc::Encoder>(&self, encoder: &mut E) -> Result<(), error::EncodeError>;
//!     }
//!     pub mod enc {
//!         pub trait Encoder {
//!             fn write(&mut self, bytes: &[u8]);
//!         }
//!     }
//!     pub mod error {
//!         #[derive(Debug)]
//!         pub struct EncodeError;
//!     }
//!     impl Encode for u16 {
//!         fn encode<E: enc::Encoder>(&self, encoder: &mut E) -> Result<(), error::EncodeError> {
//!             encoder.write(&self.to_le_bytes());
//!             Ok(())
//!         }
//!     }
//! }
//!
//! #[derive(kestrum_derive::Encode)]
//! #[kestrum(crate = "wire")]
//! struct Point {
//!     x: u16,
//!     y: u16,
//! }
//!
//! struct Bytes(Vec<u8>);
//! impl wire::enc::Encoder for Bytes {
//!     fn write(&mut self, bytes: &[u8]) {
//!         self.0.extend_from_slice(bytes);
//!     }
//! }
//!
//! let mut bytes = Bytes(Vec::new());
//! wire::Encode::encode(&Point { x: 1, y: 0x0302 }, &mut bytes).unwrap();
//! assert_eq!(bytes.0, [1, 0, 2, 3]);
//! ```

mod bridge;

use proc_macro::TokenStream;

/// Derives `kestrum::Encode`: the fields in declaration order; for an enum,
/// the variant's position as `u32` first (as LEB128 under the compact
/// setting).
///
/// The `#[kestrum(...)]` attributes (on the type: `crate`, `bounds`,
/// `encode_bounds`, `decode_bounds`, `borrow_decode_bounds`,
/// `decode_context`; on a field: `with_serde`) are described in the
/// documentation of the `kestrum_derive` crate (`cargo doc -p
/// kestrum_derive --open`); the bytes each type writes, in the format table
/// of the `kestrum` crate's documentation.
#[proc_macro_derive(Encode, attributes(kestrum))]
pub fn derive_encode(input: TokenStream) -> TokenStream {
    bridge::expand(bridge::Derive::Encode, input)
}

/// Derives `kestrum::Decode` and `kestrum::BorrowDecode`, reading what
/// `Encode` writes.
///
/// The `#[kestrum(...)]` attributes (on the type: `crate`, `bounds`,
/// `encode_bounds`, `decode_bounds`, `borrow_decode_bounds`,
/// `decode_context`; on a field: `with_serde`) are described in the
/// documentation of the `kestrum_derive` crate (`cargo doc -p
/// kestrum_derive --open`); the bytes each type writes, in the format table
/// of the `kestrum` crate's documentation.
#[proc_macro_derive(Decode, attributes(kestrum))]
pub fn derive_decode(input: TokenStream) -> TokenStream {
    bridge::expand(bridge::Derive::Decode, input)
}

/// Derives `kestrum::BorrowDecode` alone, for types that borrow from the
/// input.
///
/// The `#[kestrum(...)]` attributes (on the type: `crate`, `bounds`,
/// `encode_bounds`, `decode_bounds`, `borrow_decode_bounds`,
/// `decode_context`; on a field: `with_serde`) are described in the
/// documentation of the `kestrum_derive` crate (`cargo doc -p
/// kestrum_derive --open`); the bytes each type writes, in the format table
/// of the `kestrum` crate's documentation.
#[proc_macro_derive(BorrowDecode, attributes(kestrum))]
pub fn derive_borrow_decode(input: TokenStream) -> TokenStream {
    bridge::expand(bridge::Derive::BorrowDecode, input)
}
