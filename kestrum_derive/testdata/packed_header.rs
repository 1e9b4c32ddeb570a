#[derive(Clone, Copy)]
#[repr(C, packed)]
pub struct Header { tag: u8, len: u32, #[kestrum(with_serde)] crc: u16 }
