#!/usr/bin/env bash
# Sets up what is missing (scripts/setup.sh, which does nothing when all is
# in place), checks the formatting of the sources (scripts/check-format.sh),
# then runs every test: the C++ suite (GCC, Clang, sanitizers, mingw-w64
# under Wine), the playground in headless Chromium, the bounded fuzz runs
# (FUZZ_SECONDS per target), the Rust suite with its lints and the build
# checks (the packaged crate, newer cc releases, the build script's messages
# and reruns, libc++), and the data-set benchmark once, untimed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/check-format.sh
scripts/test-cpp.sh
scripts/test-web.sh
scripts/fuzz.sh
scripts/test-rust.sh
bench/datasets.sh --smoke
scripts/test-build.sh
