#!/usr/bin/env bash
# The main job on a fresh machine: sets up what is missing (scripts/setup.sh,
# which does nothing when all is in place), then runs the example crate,
# which derives the traits on a few types, encodes them, prints the bytes and
# decodes them back; then reads the order's bytes again with kestrum-inspect,
# from the types' definitions in the example's source alone. Arguments go to
# the example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
output=$(cargo run -p kestrum-example -- "$@")
printf '%s\n' "$output"

hex=$(printf '%s\n' "$output" | sed -n 's/^order ([0-9]* bytes): //p' | tr -d ' ')
# The build's own output only when it fails.
log=build/tools-build.log
mkdir -p build
{ cmake -S . -B build/tools -DKESTRUM_TESTS=OFF -DCMAKE_BUILD_TYPE=Release &&
  cmake --build build/tools --target kestrum-inspect -j "$(nproc)"; } > "$log" 2>&1 ||
  { cat "$log" >&2; exit 1; }
echo
echo "the order's bytes, read back by kestrum-inspect from example/src/main.rs:"
build/tools/kestrum-inspect decode --type Order --offsets --hex "$hex" example/src/main.rs
