#!/usr/bin/env bash
# Runs the Rust suite: the whole workspace on the current stable toolchain
# (unit, integration, compile-fail and doc tests), the runtime's builds
# without its default features and the no_std crate's tests, then the
# plug-in, the runtime and the no_std crate with Debian's Rust 1.63, the
# oldest version the crates declare. The compile-fail snapshots follow the
# stable compiler's wording, so they run on stable only.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/check-package.sh
echo "== Rust suite: $(cargo --version)"
cargo test --workspace
# Lints gate the crates' own code (the plug-in, the runtime, the example);
# test code is not held to them. Where clippy is not installed the lints are
# skipped with a line saying so, but not under CI (CI=true): there a missing
# clippy fails the suite.
lint() {  # cargo clippy arguments, before `--`
  if cargo clippy --version > /dev/null 2>&1; then
    cargo clippy "$@" -- -D warnings
  elif [ "${CI:-}" = true ]; then
    echo "test-rust: clippy is missing, and CI runs the lints" >&2
    exit 1
  else
    echo "== clippy missing: lints skipped (cargo clippy $*)"
  fi
}
lint --workspace

# The runtime short of its default features: without std (and without an
# allocator), with alloc alone, and with the serde bridge over alloc. The
# workspace build above unifies the features of every member, so none of
# these is built there.
runtime_features=("" alloc serde)
for features in "${runtime_features[@]}"; do
  echo "== runtime with --no-default-features --features '$features'"
  cargo build -p kestrum --no-default-features --features "$features"
  lint -p kestrum --no-default-features --features "$features"
done
# The no_std crate derives on its own types and round-trips them, against a
# runtime without std, then with alloc; alone, so that the runtime has only
# the features the crate asks for.
no_std_check() {
  "$@" test -p kestrum-no-std-check
  "$@" test -p kestrum-no-std-check --features alloc
}
no_std_check cargo

debian_cargo=/usr/bin/cargo
debian_rustc=/usr/bin/rustc
debian_rustdoc=/usr/bin/rustdoc
if [ ! -x "$debian_cargo" ] || [ ! -x "$debian_rustc" ] || [ ! -x "$debian_rustdoc" ]; then
  echo "== Rust 1.63 suite skipped: Debian's cargo, rustc or rustdoc missing (scripts/setup.sh installs them)"
  exit 0
fi
echo "== Rust suite: $("$debian_rustc" --version)"
# Cargo.lock is not committed: the crates are libraries, and a lock written
# by a new cargo (format 4) cannot be read by Debian's. The old toolchain
# gets a lock of its own, kept in its own target directory between runs and
# swapped in only for this step; the working lock is put back on any exit.
msrv_target=target/msrv
mkdir -p "$msrv_target"
if [ -f Cargo.lock ]; then
  mv Cargo.lock Cargo.lock.bak
fi
restore_lock() {
  if [ -f Cargo.lock ]; then
    mv Cargo.lock "$msrv_target/Cargo.lock"
  fi
  if [ -f Cargo.lock.bak ]; then
    mv Cargo.lock.bak Cargo.lock
  fi
}
trap restore_lock EXIT
if [ -f "$msrv_target/Cargo.lock" ]; then
  cp "$msrv_target/Cargo.lock" Cargo.lock
fi
old_cargo() {
  RUSTC="$debian_rustc" RUSTDOC="$debian_rustdoc" CARGO_TARGET_DIR="$msrv_target" \
    "$debian_cargo" "$@"
}
old_cargo test -p kestrum_derive --test round_trip --test macro_input --test export
old_cargo test -p kestrum
no_std_check old_cargo
old_cargo run -p kestrum-example
