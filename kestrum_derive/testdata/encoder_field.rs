enum Msg { Send { encoder: u8, field_0: u16, #[kestrum(with_serde)] rest: u32 } }
