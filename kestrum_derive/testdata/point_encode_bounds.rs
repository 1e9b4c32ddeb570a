#[kestrum(encode_bounds = "T: Copy", bounds = "T: Clone")]
struct Point<'a, T: Clone> where T: Default { x: T, #[kestrum(with_serde)] label: &'a str }
