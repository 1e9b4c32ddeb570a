//! Nothing but the tests: `tests/runtime.rs` runs `kestrum-inspect` on what
//! the runtime writes, and the runtime on what it writes back.
