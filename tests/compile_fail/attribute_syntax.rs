use kestrum::Encode;

#[derive(Encode)]
#[kestrum(crate "kestrum")]
struct MissingEquals;

#[derive(Encode)]
#[kestrum(crate = "kestrum" bounds = "")]
struct MissingComma;

#[derive(Encode)]
#[kestrum(, crate = "kestrum")]
struct LeadingComma;

fn main() {}
