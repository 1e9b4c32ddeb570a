#[kestrum(crate = "kestrum")]
struct Wrap<T>(T, #[kestrum(with_serde)] u8);
