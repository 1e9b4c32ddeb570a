// A field whose type lacks a trait is reported at that type, in every shape
// of field, not at the derive.
use kestrum::{Decode, Encode};

struct NotEncodable;

#[derive(Encode, Decode)]
struct Named {
    pub id: u8,
    pub thing: NotEncodable,
}

#[derive(Encode)]
struct Tuple(u8, NotEncodable);

#[derive(Decode)]
enum StructVariant {
    Only { id: u8, thing: NotEncodable },
}

#[derive(Encode)]
enum TupleVariant {
    Only(u8, NotEncodable),
}

#[derive(Encode, Decode)]
struct Serde {
    #[kestrum(with_serde)]
    thing: NotEncodable,
}

#[derive(Encode)]
#[kestrum(bounds = "")]
struct MissingBound<T> {
    value: T,
}

fn main() {}
