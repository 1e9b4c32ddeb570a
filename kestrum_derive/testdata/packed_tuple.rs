#[repr(align(4))]
#[repr(packed(2))]
pub struct Pair(pub u8, pub u64);
