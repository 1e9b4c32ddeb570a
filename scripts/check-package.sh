#!/usr/bin/env bash
# Checks that the package ships what build.rs compiles: every source, header,
# list and table of the folders in core_folders.txt, the Rust side of the
# boundary, and the list itself; and none of the unit tests or their support
# headers, nor anything of the playground in web/, which a user's cargo build
# must not reach. Cargo.toml's `include` cannot read the list, so this holds
# them together.
# Then that the runtime's package ships its sources, manifest, crate page and
# licences (copies of the root's) and nothing else of the folder.
set -euo pipefail
cd "$(dirname "$0")/.."

packaged=$(cargo package --list --allow-dirty --quiet)
status=0
for folder in $(scripts/core-sources.sh --folders); do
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

runtime_status=0
runtime_packaged=$(cargo package -p kestrum --list --allow-dirty --quiet)
for file in Cargo.toml README.md LICENSE-MIT LICENSE-APACHE $(cd kestrum && find src -type f); do
  if ! grep -qxF "$file" <<< "$runtime_packaged"; then
    echo "kestrum/$file: not in the runtime's package" >&2
    runtime_status=1
  fi
done
# Beside those, only what cargo writes into every package.
if grep -vxE 'src/.*|Cargo\.toml|README\.md|LICENSE-MIT|LICENSE-APACHE|Cargo\.toml\.orig|Cargo\.lock|\.cargo_vcs_info\.json' \
  <<< "$runtime_packaged" >&2; then
  echo "kestrum/: the files above are in the runtime's package: its Cargo.toml's include ships src/, the crate page and the licences alone" >&2
  runtime_status=1
fi
for licence in LICENSE-MIT LICENSE-APACHE; do
  if ! cmp -s "$licence" "kestrum/$licence"; then
    echo "kestrum/$licence: not a copy of $licence" >&2
    runtime_status=1
  fi
done
if [ "$runtime_status" -eq 0 ]; then
  echo "== runtime package: ships src/, Cargo.toml, README.md and the licences alone"
else
  status=1
fi
exit "$status"
