#[kestrum(bounds = "T: X", decode_bounds = "T: D", borrow_decode_bounds = "T: Foo")]
enum E<'a, T> { A(&'a T) }
