//! Settings: how a value's integers, lengths and variant indices are written,
//! and the limits that encoding and decoding hold to.
//!
//! [`standard()`] is the format of the crate's table: integers at fixed
//! width, lengths as `u64`, variant indices as `u32`. [`compact()`] writes
//! every integer wider than a byte, every length and every variant index as a
//! variable-length integer (LEB128: 7 bits a byte, low group first; signed
//! integers through zigzag), and `u8`, `i8`, `bool`, the floats and `char`
//! as the standard setting does. Both take a depth limit (counted by
//! encoding and decoding alike, so that what encodes under a setting decodes
//! under it) and a read limit (the bytes one value may take from a reader).
//!
//! ```
//! use kestrum::config;
//!
//! let value = (5u64, 300u32, "x");
//! assert_eq!(kestrum::encode_to_vec_with(&value, config::compact()).unwrap(), [5, 0xac, 0x02, 1, b'x']);
//! assert_eq!(kestrum::encoded_size_with(&value, config::standard()).unwrap(), 8 + 4 + 8 + 1);
//!
//! let deep = config::standard().with_depth_limit(512).with_read_limit(1 << 10);
//! assert_eq!((deep.depth_limit(), deep.read_limit()), (512, 1024));
//! ```
//!
//! The setting is part of the encoder's and decoder's type
//! ([`Encoder::INTEGERS`](crate::enc::Encoder::INTEGERS),
//! [`Decoder::INTEGERS`](crate::de::Decoder::INTEGERS)), so derived and
//! hand-written implementations follow it without a branch at run time.

use core::marker::PhantomData;

use crate::de::{DEFAULT_READ_LIMIT, DEPTH_LIMIT};

/// How a setting writes integers wider than a byte, lengths and variant
/// indices.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum Integers {
    /// Fixed width, little-endian; lengths as `u64`, variant indices as `u32`.
    Fixed,
    /// LEB128, signed integers zigzagged first.
    Varint,
}

mod sealed {
    pub trait Sealed {}
}

/// The type-level half of a setting: which [`Integers`] it writes. Only
/// [`StandardFormat`] and [`CompactFormat`] implement it.
pub trait Format: sealed::Sealed + Copy + Default + core::fmt::Debug {
    /// How integers, lengths and variant indices are written.
    const INTEGERS: Integers;
}

/// The bytes of [`standard()`].
#[derive(Debug, Default, Clone, Copy, PartialEq, Eq)]
pub struct StandardFormat;

/// The bytes of [`compact()`].
#[derive(Debug, Default, Clone, Copy, PartialEq, Eq)]
pub struct CompactFormat;

impl sealed::Sealed for StandardFormat {}
impl sealed::Sealed for CompactFormat {}

impl Format for StandardFormat {
    const INTEGERS: Integers = Integers::Fixed;
}

impl Format for CompactFormat {
    const INTEGERS: Integers = Integers::Varint;
}

/// A setting: the bytes (`F`) and the limits. Made by [`standard()`] or
/// [`compact()`] and changed with [`with_depth_limit`](Config::with_depth_limit)
/// and [`with_read_limit`](Config::with_read_limit).
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub struct Config<F: Format = StandardFormat> {
    depth_limit: u32,
    read_limit: usize,
    format: PhantomData<F>,
}

/// The standard setting's type.
pub type Standard = Config<StandardFormat>;

/// The compact setting's type.
pub type Compact = Config<CompactFormat>;

/// Today's bytes: the format table's standard column, with a depth limit of
/// [`DEPTH_LIMIT`] and a read limit of [`DEFAULT_READ_LIMIT`].
pub const fn standard() -> Standard {
    Config::with_format()
}

/// The format table's compact column: variable-length integers, lengths and
/// variant indices; the same limits as [`standard()`].
pub const fn compact() -> Compact {
    Config::with_format()
}

impl<F: Format> Default for Config<F> {
    fn default() -> Self {
        Self::with_format()
    }
}

impl<F: Format> Config<F> {
    const fn with_format() -> Self {
        Self {
            depth_limit: DEPTH_LIMIT,
            read_limit: DEFAULT_READ_LIMIT,
            format: PhantomData,
        }
    }

    /// The same setting, letting containers nest `levels` deep when encoding
    /// and when decoding. Each level of a recursive type takes stack on the
    /// way down: raise it only as far as the thread's stack allows.
    #[must_use]
    pub const fn with_depth_limit(mut self, levels: u32) -> Self {
        self.depth_limit = levels;
        self
    }

    /// The same setting, letting one value take at most `bytes` from a
    /// reader (`decode_from_std_read_with` and the stream iterator).
    #[must_use]
    pub const fn with_read_limit(mut self, bytes: usize) -> Self {
        self.read_limit = bytes;
        self
    }

    /// How deep containers may nest.
    pub const fn depth_limit(&self) -> u32 {
        self.depth_limit
    }

    /// How many bytes one value may take from a reader.
    pub const fn read_limit(&self) -> usize {
        self.read_limit
    }
}
