//! Errors reported while encoding and decoding.

use core::fmt;

/// An error that stopped [`Encode::encode`](crate::Encode::encode).
#[derive(Debug, Clone, PartialEq, Eq)]
#[non_exhaustive]
pub enum EncodeError {
    /// A serde sequence or map did not announce its length up front; the
    /// format writes the length before the elements.
    SequenceMustHaveLength,
    /// A message from a serde `Serialize` implementation or from a custom
    /// [`Encode`](crate::Encode) implementation.
    Other(String),
}

impl fmt::Display for EncodeError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            EncodeError::SequenceMustHaveLength => {
                f.write_str("a sequence or map must report its length before it is encoded")
            }
            EncodeError::Other(message) => f.write_str(message),
        }
    }
}

impl std::error::Error for EncodeError {}

/// The variant indices an enum accepts, carried by
/// [`DecodeError::UnexpectedVariant`].
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum AllowedEnumVariants {
    /// Every index from `min` to `max`, both included.
    Range {
        /// The smallest accepted index.
        min: u32,
        /// The largest accepted index.
        max: u32,
    },
    /// Exactly these indices.
    Allowed(&'static [u32]),
}

impl fmt::Display for AllowedEnumVariants {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            AllowedEnumVariants::Range { min, max } => write!(f, "{}..={}", min, max),
            AllowedEnumVariants::Allowed(indices) => {
                f.write_str("one of [")?;
                for (position, index) in indices.iter().enumerate() {
                    if position > 0 {
                        f.write_str(", ")?;
                    }
                    write!(f, "{}", index)?;
                }
                f.write_str("]")
            }
        }
    }
}

/// An error that stopped decoding. Decoding never panics: every malformed,
/// truncated or hostile input ends in one of these.
#[derive(Debug, Clone, PartialEq, Eq)]
#[non_exhaustive]
pub enum DecodeError {
    /// The input ended while `additional` more bytes were needed.
    UnexpectedEnd {
        /// How many bytes were missing.
        additional: usize,
    },
    /// A length prefix announced more elements or bytes than the input has
    /// left; it is refused before anything is allocated.
    LengthExceedsInput {
        /// The length read from the input.
        length: u64,
        /// The bytes that were left after the prefix.
        remaining: usize,
    },
    /// A value does not fit the target type (a `usize` on a narrower
    /// platform, for one).
    OutOfRange {
        /// The type that could not hold the value.
        type_name: &'static str,
    },
    /// A `bool` byte other than 0 or 1.
    InvalidBool(u8),
    /// A `char` that is not a Unicode scalar value.
    InvalidChar(u32),
    /// An `Option` tag other than 0 (`None`) or 1 (`Some`).
    InvalidOptionTag(u8),
    /// The bytes of a string are not UTF-8.
    Utf8(core::str::Utf8Error),
    /// An enum index that names no variant of `type_name`.
    UnexpectedVariant {
        /// The index read from the input.
        found: u32,
        /// The name of the enum.
        type_name: &'static str,
        /// The indices the enum accepts.
        allowed: &'static AllowedEnumVariants,
    },
    /// An enum without variants cannot be decoded from any input.
    EmptyEnum {
        /// The name of the enum.
        type_name: &'static str,
    },
    /// Containers were nested deeper than the decoder allows
    /// ([`DEPTH_LIMIT`](crate::de::DEPTH_LIMIT) for the decoders of this
    /// crate); decoding stops there rather than recursing without bound.
    DepthLimitExceeded {
        /// The deepest nesting the decoder allows.
        limit: u32,
    },
    /// The format does not describe its own types, so serde's
    /// `deserialize_any` and `deserialize_ignored_any` cannot be served.
    SelfDescribingNotSupported,
    /// A message from a serde `Deserialize` implementation or from a custom
    /// [`Decode`](crate::Decode) implementation.
    Other(String),
}

impl fmt::Display for DecodeError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            DecodeError::UnexpectedEnd { additional } => {
                write!(f, "input ended; {} more bytes were needed", additional)
            }
            DecodeError::LengthExceedsInput { length, remaining } => write!(
                f,
                "length {} exceeds the {} bytes left in the input",
                length, remaining
            ),
            DecodeError::OutOfRange { type_name } => {
                write!(f, "value out of range for {}", type_name)
            }
            DecodeError::InvalidBool(byte) => write!(f, "invalid bool byte {}", byte),
            DecodeError::InvalidChar(code) => write!(f, "invalid char {:#x}", code),
            DecodeError::InvalidOptionTag(tag) => write!(f, "invalid Option tag {}", tag),
            DecodeError::Utf8(inner) => write!(f, "string is not UTF-8: {}", inner),
            DecodeError::UnexpectedVariant {
                found,
                type_name,
                allowed,
            } => write!(
                f,
                "unexpected variant index {} for {}; allowed: {}",
                found, type_name, allowed
            ),
            DecodeError::EmptyEnum { type_name } => {
                write!(f, "{} has no variants and cannot be decoded", type_name)
            }
            DecodeError::DepthLimitExceeded { limit } => {
                write!(
                    f,
                    "containers are nested deeper than the limit of {}",
                    limit
                )
            }
            DecodeError::SelfDescribingNotSupported => f.write_str(
                "the format is not self-describing; the serde type must name what it reads",
            ),
            DecodeError::Other(message) => f.write_str(message),
        }
    }
}

impl std::error::Error for DecodeError {
    fn source(&self) -> Option<&(dyn std::error::Error + 'static)> {
        match self {
            DecodeError::Utf8(inner) => Some(inner),
            _ => None,
        }
    }
}
