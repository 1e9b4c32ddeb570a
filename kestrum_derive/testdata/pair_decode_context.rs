#[kestrum(decode_context = "Ctx")]
struct Pair<'a, T> { a: T, #[kestrum(with_serde)] b: Stamp, c: &'a str }
