struct Buf<const N: usize> { bytes: [u8; N] }
