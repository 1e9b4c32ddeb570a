use kestrum::Encode;

#[derive(Encode)]
union Bits {
    int: u32,
    float: f32,
}

fn main() {}
