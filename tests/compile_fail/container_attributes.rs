use kestrum::{Decode, Encode};

#[derive(Encode)]
#[kestrum(Crate = "kestrum")]
struct KeyIsCaseSensitive;

#[derive(Decode)]
#[kestrum(decode_context)]
struct KeyWithoutValue;

#[derive(Encode)]
#[kestrum(crate = 5)]
struct NumberValue;

#[derive(Encode)]
#[kestrum(bounds = r"T: Clone")]
struct RawStringValue<T>(T);

// Only the first `kestrum` attribute of a container is read.
#[derive(Encode)]
#[kestrum(bogus = "x")]
#[kestrum(crate = "kestrum")]
struct FirstAttributeCounts;

#[derive(Encode)]
#[kestrum(crate = "")]
struct EmptyCratePath;

#[derive(Decode)]
#[kestrum(decode_context = "  ")]
struct BlankContext;

fn main() {}
