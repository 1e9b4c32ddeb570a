#[kestrum(crate = "my::path")]
enum Op<T> { Push(#[kestrum(with_serde)] T), Pop }
