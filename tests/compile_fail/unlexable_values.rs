use kestrum::{Decode, Encode};

#[derive(Encode)]
#[kestrum(bounds = "T: (")]
struct Bounds<T>(T);

#[derive(Decode)]
#[kestrum(decode_bounds = "T: Clone", borrow_decode_bounds = "T: '")]
struct BorrowBounds<T>(T);

#[derive(Encode)]
#[kestrum(crate = "kestrum {")]
struct CratePath(u8);

#[derive(Decode)]
#[kestrum(decode_context = "Context)")]
struct Context(u8);

fn main() {}
