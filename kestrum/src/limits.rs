//! The default limits of a setting: how deep a value may nest, and how many
//! bytes it may take from a reader. `de` re-exports them.

/// How many containers [`SliceDecoder`](crate::de::SliceDecoder) lets
/// decoding nest inside one another: boxes, vectors and boxed slices, and
/// the sequences, maps, tuples, structs, enums, options and newtypes of the
/// serde bridge. Past it decoding fails with
/// [`DecodeError::DepthLimitExceeded`](crate::error::DecodeError::DepthLimitExceeded).
///
/// A Rust type can only contain itself through one of these, so the limit
/// bounds the recursion of decoding whatever the input says. One level of a
/// small recursive type takes up to about 2.5 KiB of stack in an
/// unoptimized build (300 bytes optimized), derived or through serde, so
/// the deepest allowed value of such a type needs some 300 KiB: well inside
/// the 2 MiB stack of a spawned thread, or the 1 MiB main thread of some
/// platforms, with room left for larger types and for the caller's frames.
pub const DEPTH_LIMIT: u32 = 128;

/// How many bytes [`decode_from_std_read`](crate::decode_from_std_read)
/// lets one value take: 16 MiB. An input cannot prove that the bytes a
/// length prefix announces will follow, so decoding from a reader is bounded
/// by this budget instead: every byte read and every length announced is
/// counted against it, and what would pass it fails with
/// [`DecodeError::ReadLimitExceeded`](crate::error::DecodeError::ReadLimitExceeded).
/// [`decode_from_std_read_with_limit`](crate::decode_from_std_read_with_limit)
/// sets another.
pub const DEFAULT_READ_LIMIT: usize = 16 << 20;
