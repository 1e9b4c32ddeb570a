// A packed struct's fields are encoded from copies, since a reference to an
// unaligned field is refused: a field that is not Copy is reported at that
// field, by the compiler, as a move out of the shared `self`.
use kestrum::Encode;

#[derive(Encode)]
#[repr(packed)]
struct Packed {
    id: u8,
    name: String,
}

fn main() {}
