#!/usr/bin/env bash
# Runs every test: the C++ suite (GCC, Clang, sanitizers), the bounded fuzz
# runs (FUZZ_SECONDS per target) and the Rust suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/test-cpp.sh
scripts/fuzz.sh
if [ -f Cargo.toml ]; then
  scripts/test-rust.sh
fi
