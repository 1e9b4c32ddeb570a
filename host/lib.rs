//! Derive macros for the kestrum binary serialization format.

mod bridge;

use proc_macro::TokenStream;

/// Derives `kestrum::Encode`.
#[proc_macro_derive(Encode, attributes(kestrum))]
pub fn derive_encode(input: TokenStream) -> TokenStream {
    bridge::expand(bridge::Derive::Encode, input)
}

/// Derives `kestrum::Decode` and `kestrum::BorrowDecode`.
#[proc_macro_derive(Decode, attributes(kestrum))]
pub fn derive_decode(input: TokenStream) -> TokenStream {
    bridge::expand(bridge::Derive::Decode, input)
}

/// Derives `kestrum::BorrowDecode`.
#[proc_macro_derive(BorrowDecode, attributes(kestrum))]
pub fn derive_borrow_decode(input: TokenStream) -> TokenStream {
    bridge::expand(bridge::Derive::BorrowDecode, input)
}
