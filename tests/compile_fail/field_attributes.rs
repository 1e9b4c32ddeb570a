use kestrum::{Decode, Encode};

#[derive(Encode)]
struct UnknownFlag {
    #[kestrum(skip)]
    cache: u8,
}

#[derive(Decode)]
struct FlagWithValue(#[kestrum(with_serde = "yes")] u8);

#[derive(Encode)]
enum InVariant {
    Ok(u8),
    Bad {
        fine: u8,
        #[kestrum(default)]
        missing: u8,
    },
}

fn main() {}
