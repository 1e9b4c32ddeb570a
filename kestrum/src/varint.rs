//! The compact setting's integers: LEB128, 7 bits a byte, low group first,
//! the high bit of each byte set when another follows; signed integers are
//! zigzagged first (0, -1, 1, -2, ... as 0, 1, 2, 3, ...). Only the shortest
//! encoding of a value is read back, so that each value has one encoding.

use crate::error::DecodeError;

/// The most bytes a `u64` takes.
pub(crate) const MAX_U64_LEN: usize = 10;

/// The most bytes a `u128` takes.
pub(crate) const MAX_U128_LEN: usize = 19;

/// The functions of one width: zigzag and back, and writing a value, the
/// same text for 64 and 128 bits.
macro_rules! width {
    ($unsigned:ty, $signed:ty, $max_len:ident: $zigzag:ident, $unzigzag:ident, $write:ident) => {
        #[inline]
        pub(crate) fn $zigzag(value: $signed) -> $unsigned {
            ((value << 1) ^ (value >> (<$signed>::BITS - 1))) as $unsigned
        }

        #[inline]
        pub(crate) fn $unzigzag(value: $unsigned) -> $signed {
            ((value >> 1) as $signed) ^ -((value & 1) as $signed)
        }

        /// Writes `value` at the start of `out` and returns the number of
        /// bytes.
        #[inline]
        pub(crate) fn $write(mut value: $unsigned, out: &mut [u8; $max_len]) -> usize {
            let mut len = 0;
            while value >= 0x80 {
                out[len] = (value as u8) | 0x80;
                value >>= 7;
                len += 1;
            }
            out[len] = value as u8;
            len + 1
        }
    };
}

width!(u64, i64, MAX_U64_LEN: zigzag64, unzigzag64, write_u64);
width!(u128, i128, MAX_U128_LEN: zigzag, unzigzag, write_u128);

/// The number of bytes `value` takes.
pub(crate) fn len_u64(value: u64) -> usize {
    let bits = 64 - (value | 1).leading_zeros() as usize;
    (bits + 6) / 7
}

/// The error for bytes that are not the shortest encoding of a value of
/// `type_name`.
fn invalid(type_name: &'static str) -> DecodeError {
    DecodeError::InvalidVarint { type_name }
}

/// Reads one value of at most `bits` bits from the start of `input`: the
/// value and the bytes it took, or `None` when `input` ends inside it.
#[inline]
pub(crate) fn parse_u64(
    input: &[u8],
    bits: u32,
    type_name: &'static str,
) -> Result<Option<(u64, usize)>, DecodeError> {
    match input.first() {
        Some(&byte) if byte < 0x80 => return Ok(Some((u64::from(byte), 1))),
        None => return Ok(None),
        _ => {}
    }
    let mut value = 0u128;
    for (index, &byte) in input.iter().enumerate() {
        if fold_u128(&mut value, index, byte, bits, type_name)? {
            return Ok(Some((value as u64, index + 1)));
        }
    }
    Ok(None)
}

/// Folds the byte at `index` of a varint into `value`, for decoders that
/// read one byte at a time: `Ok(true)` when it was the last.
#[inline]
pub(crate) fn fold_u128(
    value: &mut u128,
    index: usize,
    byte: u8,
    bits: u32,
    type_name: &'static str,
) -> Result<bool, DecodeError> {
    let shift = 7 * index as u32;
    if shift >= bits {
        return Err(invalid(type_name));
    }
    let group = u128::from(byte & 0x7f);
    if bits - shift < 7 && group >> (bits - shift) != 0 {
        return Err(invalid(type_name));
    }
    *value |= group << shift;
    if byte < 0x80 {
        if byte == 0 && index > 0 {
            return Err(invalid(type_name));
        }
        return Ok(true);
    }
    Ok(false)
}
