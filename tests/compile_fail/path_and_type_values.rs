// `crate` must be a path and `decode_context` a type: values that lex but
// are neither are refused at their string, before any code is written.
use kestrum::{Decode, Encode};

#[derive(Encode)]
#[kestrum(crate = "a b c")]
struct CrateNotAPath;

#[derive(Decode)]
#[kestrum(decode_context = "not a type!!")]
struct ContextNotAType;

#[derive(Decode)]
#[kestrum(decode_context = "Vec<u8")]
enum UnclosedArguments {
    A,
}

// Values that are a path and a type pass.
#[derive(Encode, Decode)]
#[kestrum(crate = "::kestrum", decode_context = "Option<(u8, &'static str)>")]
struct Accepted;

fn main() {}
