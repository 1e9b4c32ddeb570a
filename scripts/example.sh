#!/usr/bin/env bash
# The main job on a fresh machine: sets up what is missing (scripts/setup.sh,
# which does nothing when all is in place), then runs the example crate,
# which derives the traits on a few types, encodes them, prints the bytes and
# decodes them back. Arguments go to the example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cargo run -p kestrum-example -- "$@"
