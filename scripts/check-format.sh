#!/usr/bin/env bash
# Checks that the tracked sources are formatted: the Rust crates with rustfmt
# (`cargo fmt`: the workspace, and bench/datasets, a crate of its own), the
# C++ with clang-format and the repository's .clang-format (Debian 12's
# clang-format 14, which scripts/setup.sh installs; other releases may lay
# out a few constructs otherwise). The compile-fail cases under
# tests/compile_fail are not formatted: their snapshots quote them by line.
# A missing formatter fails the check under CI (CI=true) and is skipped, with
# a line saying so, elsewhere.
#
#   scripts/check-format.sh         check, and list what is not formatted
#   scripts/check-format.sh --fix   format those files in place
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
case "${1:-}" in
  --fix) fix=1 ;;
  "") ;;
  *) echo "usage: scripts/check-format.sh [--fix]" >&2; exit 2 ;;
esac

# missing TOOL: fails under CI, else says what is skipped.
missing() {
  if [ "${CI:-}" = true ]; then
    echo "check-format: $1 is missing, and CI checks formatting (scripts/setup.sh installs it)" >&2
    exit 1
  fi
  echo "== format: $1 missing, skipped (scripts/setup.sh installs it)"
}

status=0
rust_manifests=(Cargo.toml bench/datasets/Cargo.toml)
if cargo fmt --version > /dev/null 2>&1; then
  for manifest in "${rust_manifests[@]}"; do
    if [ "$fix" = 1 ]; then
      cargo fmt --all --manifest-path "$manifest"
    elif ! cargo fmt --all --check --manifest-path "$manifest"; then
      echo "check-format: the Rust above is not formatted (scripts/check-format.sh --fix)" >&2
      status=1
    fi
  done
  [ "$status" -ne 0 ] || echo "== format: Rust, rustfmt"
else
  missing rustfmt
fi

if command -v clang-format > /dev/null; then
  mapfile -t cpp_files < <(git ls-files '*.cpp' '*.h')
  if [ "$fix" = 1 ]; then
    clang-format -i "${cpp_files[@]}"
  elif ! clang-format --dry-run -Werror "${cpp_files[@]}"; then
    echo "check-format: the C++ above is not formatted (scripts/check-format.sh --fix)" >&2
    status=1
  else
    echo "== format: C++, $(clang-format --version | sed 's/^.*version/clang-format/')"
  fi
else
  missing clang-format
fi
exit "$status"
