//! Errors reported while encoding and decoding.

#[cfg(feature = "alloc")]
use alloc::boxed::Box;
#[cfg(feature = "alloc")]
use alloc::string::String;
use core::fmt;

/// An error that stopped [`Encode::encode`](crate::Encode::encode).
#[derive(Debug, Clone, PartialEq, Eq)]
#[non_exhaustive]
pub enum EncodeError {
    /// A serde sequence or map did not announce its length up front; the
    /// format writes the length before the elements.
    SequenceMustHaveLength,
    /// A serde `Serialize` left a struct field out
    /// (`SerializeStruct::skip_field`, which
    /// `#[serde(skip_serializing_if = "...")]` calls when its test holds). The
    /// format writes no field names, so the fields after it would be read in
    /// its place; nothing that could read back wrong is written.
    FieldSkipped {
        /// The name of the field.
        field: &'static str,
    },
    /// The slice handed to [`encode_into_slice`](crate::encode_into_slice)
    /// is too small for the value. Bytes up to its end may have been
    /// written; none of them should be read as a value.
    BufferTooSmall {
        /// How many bytes the value needs (from `encode_into_slice`: the
        /// whole encoding; from [`SliceEncoder`](crate::enc::SliceEncoder)
        /// alone: at least this many).
        needed: usize,
        /// The length of the slice.
        capacity: usize,
    },
    /// A `RefCell` was mutably borrowed while it was being encoded.
    AlreadyBorrowed {
        /// The type that could not be read.
        type_name: &'static str,
    },
    /// A `Mutex` or `RwLock` was poisoned: a thread panicked while it held
    /// the lock, so the value behind it may be half-written.
    LockPoisoned {
        /// The type of the lock.
        type_name: &'static str,
    },
    /// A `SystemTime` before the Unix epoch, which the format cannot hold.
    TimeBeforeEpoch,
    /// Containers were nested deeper than the setting's depth limit, which
    /// decoding under the same setting would refuse; nothing that encodes
    /// fails to decode for its depth.
    DepthLimitExceeded {
        /// The deepest nesting the setting allows.
        limit: u32,
    },
    /// A path or OS string that is not Unicode, on a platform where the
    /// format can only carry it as UTF-8 (every platform but Unix).
    NotUnicode {
        /// The type of the value.
        type_name: &'static str,
    },
    /// Writing to the `io::Write` of
    /// [`encode_into_std_write`](crate::encode_into_std_write) failed.
    #[cfg(feature = "std")]
    Io {
        /// The kind of the I/O error.
        kind: std::io::ErrorKind,
        /// The I/O error's message.
        message: String,
    },
    /// A fixed message from a custom [`Encode`](crate::Encode)
    /// implementation; available without an allocator.
    Message(&'static str),
    /// A message from a serde `Serialize` implementation or from a custom
    /// [`Encode`](crate::Encode) implementation.
    #[cfg(feature = "alloc")]
    Other(String),
}

impl fmt::Display for EncodeError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            EncodeError::SequenceMustHaveLength => {
                f.write_str("a sequence or map must report its length before it is encoded")
            }
            EncodeError::FieldSkipped { field } => write!(
                f,
                "field `{}` is skipped by skip_serializing_if: kestrum's format cannot leave \
                 a field out; remove the attribute for this format, or use Option without it",
                field
            ),
            EncodeError::BufferTooSmall { needed, capacity } => write!(
                f,
                "the value needs {} bytes, but the buffer holds {}",
                needed, capacity
            ),
            EncodeError::AlreadyBorrowed { type_name } => {
                write!(f, "cannot encode a {} that is mutably borrowed", type_name)
            }
            EncodeError::LockPoisoned { type_name } => {
                write!(f, "cannot encode a poisoned {}", type_name)
            }
            EncodeError::TimeBeforeEpoch => {
                f.write_str("cannot encode a SystemTime before the Unix epoch")
            }
            EncodeError::DepthLimitExceeded { limit } => write!(
                f,
                "containers are nested deeper than the limit of {}, which decoding would refuse",
                limit
            ),
            EncodeError::NotUnicode { type_name } => write!(
                f,
                "cannot encode a {} that is not Unicode on this platform",
                type_name
            ),
            #[cfg(feature = "std")]
            EncodeError::Io { message, .. } => write!(f, "writing failed: {}", message),
            EncodeError::Message(message) => f.write_str(message),
            #[cfg(feature = "alloc")]
            EncodeError::Other(message) => f.write_str(message),
        }
    }
}

#[cfg(feature = "std")]
impl std::error::Error for EncodeError {}

#[cfg(feature = "std")]
impl From<std::io::Error> for EncodeError {
    fn from(error: std::io::Error) -> Self {
        EncodeError::Io {
            kind: error.kind(),
            message: std::string::ToString::to_string(&error),
        }
    }
}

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
///
/// The entry points (`decode_from_slice` and the others) return every error
/// as [`DecodeError::At`]: where in the input it happened and, where the
/// runtime knows it, the type being read, around the error itself.
/// [`kind`](DecodeError::kind) gives the error inside, to match on;
/// [`offset`](DecodeError::offset) and [`type_name`](DecodeError::type_name)
/// the rest. Implementations return the other variants, which the decoders
/// and entry points place.
#[derive(Debug, Clone, PartialEq, Eq)]
#[non_exhaustive]
pub enum DecodeError {
    /// `error` happened in the read that starts `offset` bytes from the
    /// start of the input, while reading a `type_name`.
    #[cfg(feature = "alloc")]
    At {
        /// The offset of the first byte of the read that failed, from the
        /// start of the input (for a length checked against the input, the
        /// offset where what it announces would start).
        offset: usize,
        /// The type being read, where the runtime knows it.
        type_name: Option<&'static str>,
        /// What went wrong; never itself an `At`.
        error: Box<DecodeError>,
    },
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
    /// Under the compact setting, bytes that are not the shortest
    /// variable-length encoding of a `type_name`: longer than needed, or a
    /// value wider than the type.
    InvalidVarint {
        /// The integer type being read, or `"length"`.
        type_name: &'static str,
    },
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
    /// The collections of a value hold more elements that take no bytes of
    /// input (of `()`, unit structs, `PhantomData`, ...) than the decoder
    /// allows ([`EMPTY_ELEMENT_LIMIT`](crate::de::EMPTY_ELEMENT_LIMIT) for the
    /// decoders of this crate).
    EmptyElementLimitExceeded {
        /// How many such elements the decoder allows in one value.
        limit: usize,
    },
    /// The format does not describe its own types, so serde's
    /// `deserialize_any` and `deserialize_ignored_any` cannot be served.
    SelfDescribingNotSupported,
    /// A map or set holds the same key twice. The encoder never writes one
    /// (a map cannot hold it), so such input was not written by it; it is
    /// refused rather than letting one value silently replace another.
    DuplicateKey {
        /// The map or set type.
        type_name: &'static str,
    },
    /// Exact decoding (`decode_from_slice_exact` and its forms) read a
    /// whole value and found `count` bytes after it; the error is placed
    /// where the value ended.
    TrailingBytes {
        /// How many bytes were left.
        count: usize,
    },
    /// The bytes of a `CString` hold a nul byte.
    InteriorNul {
        /// The position of the first nul byte.
        position: usize,
    },
    /// Decoding from an `io::Read` would read past the decoder's byte limit,
    /// or a length prefix announces more than the limit leaves
    /// ([`DEFAULT_READ_LIMIT`](crate::de::DEFAULT_READ_LIMIT) unless set with
    /// [`decode_from_std_read_with_limit`](crate::decode_from_std_read_with_limit)).
    ReadLimitExceeded {
        /// The decoder's limit, in bytes.
        limit: usize,
    },
    /// Reading from the `io::Read` of
    /// [`decode_from_std_read`](crate::decode_from_std_read) failed.
    #[cfg(feature = "std")]
    Io {
        /// The kind of the I/O error.
        kind: std::io::ErrorKind,
        /// The I/O error's message.
        message: String,
    },
    /// A fixed message from a custom [`Decode`](crate::Decode)
    /// implementation; available without an allocator.
    Message(&'static str),
    /// A message from a serde `Deserialize` implementation or from a custom
    /// [`Decode`](crate::Decode) implementation.
    #[cfg(feature = "alloc")]
    Other(String),
}

impl fmt::Display for DecodeError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            #[cfg(feature = "alloc")]
            DecodeError::At {
                offset,
                type_name,
                error,
            } => match type_name {
                Some(type_name) => {
                    write!(f, "at byte {}, reading {}: {}", offset, type_name, error)
                }
                None => write!(f, "at byte {}: {}", offset, error),
            },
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
            DecodeError::InvalidVarint { type_name } => write!(
                f,
                "not the shortest variable-length encoding of a {}",
                type_name
            ),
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
            DecodeError::EmptyElementLimitExceeded { limit } => write!(
                f,
                "the value holds more than {} elements that take no bytes of input",
                limit
            ),
            DecodeError::SelfDescribingNotSupported => f.write_str(
                "the format is not self-describing; the serde type must name what it reads",
            ),
            DecodeError::DuplicateKey { type_name } => {
                write!(f, "a key appears twice in a {}", type_name)
            }
            DecodeError::TrailingBytes { count } => {
                write!(f, "{} bytes are left after the value", count)
            }
            DecodeError::InteriorNul { position } => {
                write!(f, "a CString holds a nul byte at {}", position)
            }
            DecodeError::ReadLimitExceeded { limit } => write!(
                f,
                "the input needs more than the read limit of {} bytes",
                limit
            ),
            #[cfg(feature = "std")]
            DecodeError::Io { message, .. } => write!(f, "reading failed: {}", message),
            DecodeError::Message(message) => f.write_str(message),
            #[cfg(feature = "alloc")]
            DecodeError::Other(message) => f.write_str(message),
        }
    }
}

#[cfg(feature = "std")]
impl From<std::io::Error> for DecodeError {
    fn from(error: std::io::Error) -> Self {
        DecodeError::Io {
            kind: error.kind(),
            message: std::string::ToString::to_string(&error),
        }
    }
}

#[cfg(feature = "std")]
impl std::error::Error for DecodeError {
    fn source(&self) -> Option<&(dyn std::error::Error + 'static)> {
        match self {
            DecodeError::At { error, .. } => Some(&**error),
            DecodeError::Utf8(inner) => Some(inner),
            _ => None,
        }
    }
}

impl DecodeError {
    /// The error itself, without where it happened: what to match on.
    pub fn kind(&self) -> &DecodeError {
        match self {
            #[cfg(feature = "alloc")]
            DecodeError::At { error, .. } => error,
            other => other,
        }
    }

    /// The offset from the start of the input of the read that failed, once
    /// the decoder has placed the error.
    pub fn offset(&self) -> Option<usize> {
        match self {
            #[cfg(feature = "alloc")]
            DecodeError::At { offset, .. } => Some(*offset),
            _ => None,
        }
    }

    /// The type being read when the error happened, where the runtime
    /// knows it.
    pub fn type_name(&self) -> Option<&'static str> {
        match self {
            #[cfg(feature = "alloc")]
            DecodeError::At { type_name, .. } => *type_name,
            DecodeError::OutOfRange { type_name }
            | DecodeError::InvalidVarint { type_name }
            | DecodeError::UnexpectedVariant { type_name, .. }
            | DecodeError::EmptyEnum { type_name }
            | DecodeError::DuplicateKey { type_name } => Some(type_name),
            DecodeError::InvalidBool(_) => Some("bool"),
            DecodeError::InvalidChar(_) => Some("char"),
            DecodeError::InvalidOptionTag(_) => Some("Option"),
            DecodeError::InteriorNul { .. } => Some("CString"),
            _ => None,
        }
    }

    /// This error placed at `offset`, unless it is placed already. Without
    /// an allocator errors stay unplaced.
    #[cold]
    #[inline(never)]
    pub fn at(self, offset: usize) -> DecodeError {
        match self {
            #[cfg(feature = "alloc")]
            DecodeError::At { .. } => self,
            #[cfg(feature = "alloc")]
            error => DecodeError::At {
                offset,
                type_name: error.type_name(),
                error: Box::new(error),
            },
            #[cfg(not(feature = "alloc"))]
            error => {
                let _ = offset;
                error
            }
        }
    }

    /// This error, noted as met while reading a `type_name` if it is placed
    /// and no inner type was noted first.
    #[cold]
    #[inline(never)]
    pub fn reading(self, type_name: &'static str) -> DecodeError {
        match self {
            #[cfg(feature = "alloc")]
            DecodeError::At {
                offset,
                type_name: None,
                error,
            } => DecodeError::At {
                offset,
                type_name: Some(type_name),
                error,
            },
            other => {
                let _ = type_name;
                other
            }
        }
    }
}
