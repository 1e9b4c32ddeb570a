#!/usr/bin/env bash
# Instructions the derives of a generated crate execute inside the
# compiler, counted by callgrind, which the load of a shared machine does
# not disturb: everything under the bridge's `expand` (flattening the input,
# the C++ core's crossing, rebuilding the answer), the compiler's service of
# the bridge's calls included, since rustc serves a proc-macro on the thread
# that runs it. The plug-in is the one cargo built for the crate, so at the
# opt-level a user's build gives it (0 unless their profile says otherwise).
#
#   bench/derive_instructions.sh CRATE_DIR
#
# CRATE_DIR is a check_kestrum crate of bench/gen_crate.py, checked once
# with `cargo check` so that its dependencies are built. Prints the whole
# count and its three parts. Needs valgrind; about a minute and a half for
# 100 structs and 25 enums (`gen_crate.py DIR REPO --structs 100 --enums 25`).
set -euo pipefail

dir=$(cd "$1" && pwd)
deps=$dir/target/debug/deps
rmeta=$(ls -t "$deps"/libkestrum-*.rmeta | head -n 1)
# The toolchain's own binary: valgrind does not follow rustup's proxy.
rustc_bin="$(rustc --print sysroot)/bin/rustc"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if ! (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$tmp/callgrind.out" \
  --toggle-collect='*bridge::expand*' "$rustc_bin" --crate-name check_kestrum --edition=2021 \
  src/lib.rs --crate-type lib --emit=metadata --out-dir "$tmp" -L "dependency=$deps" \
  --extern "kestrum=$rmeta" > "$tmp/log" 2>&1); then
  cat "$tmp/log" >&2
  exit 1
fi

callgrind_annotate --inclusive=yes "$tmp/callgrind.out" | awk '
  function part(name, label) {
    if (index($0, "???:" name " ") == 0) return
    gsub(",", "", $1)
    printf "%-44s %12d\n", label, $1
    found++
  }
  {
    part("kestrum_derive::bridge::expand", "derives in all (bridge::expand)")
    part("kestrum_derive::bridge::flatten", "  flattening the input (bridge::flatten)")
    part("kestrum_derive_expand", "  the core'"'"'s crossing (kestrum_derive_expand)")
    part("kestrum_derive::bridge::rebuild", "  rebuilding the answer (bridge::rebuild)")
  }
  # A part missing from the profile (a renamed function, no derive run) is
  # no figure of zero.
  END { if (found != 4) { print "derive_instructions: not every part was found in the profile" > "/dev/stderr"; exit 1 } }'
