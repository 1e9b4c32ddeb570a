#!/usr/bin/env bash
# Runs every test: the C++ suite (GCC, Clang, sanitizers) and the Rust suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/test-cpp.sh
if [ -f Cargo.toml ]; then
  scripts/test-rust.sh
fi
