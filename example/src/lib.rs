//! The derive crate's documentation, whose examples need the runtime beside
//! the derives and so run here, as doc tests of this workspace member.

#[cfg(doctest)]
#[doc = include_str!("../../docs/derive.md")]
pub struct DeriveDocumentation;
