#!/usr/bin/env bash
# Checks that the package ships what build.rs compiles: every source, header,
# list and table of the folders in core_folders.txt, the Rust side of the
# boundary, and the list itself; and none of the unit tests or their support
# headers, nor anything of the playground in web/, which a user's cargo build
# must not reach. Cargo.toml's `include` cannot read the list, so this holds
# them together.
set -euo pipefail
cd "$(dirname "$0")/.."

packaged=$(cargo package --list --allow-dirty --quiet)
status=0
for folder in $(grep -v '^#' core_folders.txt); do
  for file in "$folder"/*; do
    [ -f "$file" ] || continue
    case "$file" in
      *_test.cpp | *_test_support.h) want=no ;;
      *.cpp | *.h | *.def | *.inc | *.rs) want=yes ;;
      *) continue ;;
    esac
    if grep -qxF "$file" <<< "$packaged"; then has=yes; else has=no; fi
    if [ "$want" != "$has" ]; then
      if [ "$want" = yes ]; then echo "$file: not in the package" >&2; else echo "$file: in the package" >&2; fi
      status=1
    fi
  done
done
if ! grep -qxF core_folders.txt <<< "$packaged"; then
  echo "core_folders.txt: not in the package" >&2
  status=1
fi
if grep '^web/' <<< "$packaged" >&2; then
  echo "web/: the files above are in the package: Cargo.toml's include must not reach web/" >&2
  status=1
fi
if [ "$status" -eq 0 ]; then echo "== package: ships the core's folders, without their tests or the playground"; fi
exit "$status"
