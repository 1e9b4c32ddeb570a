pub enum Kind { A, #[deprecated] B(u8), #[deprecated(note = "send A")] C { x: u16 } }
