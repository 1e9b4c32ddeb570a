//! Implementations for the standard types: the primitives, slices, arrays,
//! options and tuples in `primitives`; the other types of `core`, and those
//! that need an allocator or the standard library, in the other modules. The
//! bytes of each type are in the crate page's format table (README.md), the
//! one place the layout is described; a test keeps every type with an impl
//! there.

#[cfg(feature = "alloc")]
mod alloc_types;
#[cfg(feature = "alloc")]
mod collections;
mod core_types;
mod primitives;
#[cfg(feature = "std")]
mod std_types;
