#[allow(non_snake_case)]
enum Reply { Full { Ok: u8, None: u16, plain: u32, r#Some: u8 }, Empty }
