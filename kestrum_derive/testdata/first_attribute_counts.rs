#[doc = "only the first kestrum attribute is read"]
#[kestrum(crate = "a")]
#[kestrum(crate = "b")]
#[kestrum(bogus)]
struct S { #[kestrum(with_serde)] #[kestrum(skip)] x: u8 }
