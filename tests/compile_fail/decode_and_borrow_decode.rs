use kestrum::{BorrowDecode, Decode};

// `Decode` writes the `BorrowDecode` impl as well.
#[derive(Decode, BorrowDecode)]
struct Twice {
    value: u8,
}

fn main() {}
