#!/usr/bin/env bash
# Builds the plug-in as users do, where the other suites do not look:
#  - the packaged crate, unpacked on its own: build and tests, with Debian's
#    cc and with newer cc releases (scripts/setup.sh fetches them);
#  - the packaged runtime, unpacked on its own and built against the packaged
#    plug-in served from a registry: its tests (the crate page's examples
#    among them) and a no_std build;
#  - the build script's answer to a compiler that cannot do the job (one
#    short message), and its rerun when the compiler's flags change; its
#    units (hot and cold apart, every source once, a unit a job);
#  - a build against libc++ selected by CXXFLAGS alone.
# The Windows build of the core is a suite of scripts/test-cpp.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
work=$repo/target/build-checks
mkdir -p "$work"
jobs=(-j "$(nproc)")

fail() {
  echo "test-build: $*" >&2
  exit 1
}

# ---- The packaged crate ------------------------------------------------------

echo "== packaged crate: cargo package, then build and test the unpacked crate"
cargo package -q -p kestrum_derive --no-verify --allow-dirty --target-dir "$work/package"
crate_file=$(ls "$work"/package/package/kestrum_derive-*.crate)
# Outside the repository, which would take it for a member of its workspace.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
tar -xzf "$crate_file" -C "$unpacked"
crate=$(ls -d "$unpacked"/kestrum_derive-*)
# The plug-in from clean each time (its dependencies stay built): the crate
# moves with every run, which cargo's fingerprints do not all see.
export CARGO_TARGET_DIR=$work/unpacked-target
(cd "$crate" && cargo clean -q -p kestrum_derive && cargo build "${jobs[@]}" -q &&
  cargo test "${jobs[@]}" -q)

# The newer cc releases that setup.sh fetched, a directory registry each.
newer_cc=$repo/build/newer-cc/registry
if [ -d "$newer_cc" ]; then
  for registry in "$newer_cc"/*; do
    version=${registry##*/}
    echo "== packaged crate with cc $version"
    with_registry=(
      --config 'source.crates-io.replace-with="kestrum-newer-cc"'
      --config "source.kestrum-newer-cc.directory=\"$registry\""
    )
    (cd "$crate" && rm -f Cargo.lock && cargo "${with_registry[@]}" clean -q -p kestrum_derive &&
      cargo "${with_registry[@]}" build "${jobs[@]}" -q &&
      grep -A 1 '^name = "cc"$' Cargo.lock | grep -qx "version = \"$version\"") ||
      fail "the packaged crate does not build with cc $version"
  done
elif [ -n "${CI:-}" ]; then
  fail "$newer_cc is missing: scripts/setup.sh fetches the newer cc releases CI builds with"
else
  echo "== newer cc releases skipped: $newer_cc is missing (scripts/setup.sh makes it)"
fi

# ---- The packaged runtime -----------------------------------------------------

# The runtime depends on the plug-in at exactly its version, from the registry.
# The packaged plug-in is served from a directory registry beside Debian's
# crates, so that the runtime is packaged, resolved and tested as a user gets
# it: from the two packages alone, none of the workspace's paths.
echo "== packaged runtime: cargo package against the packaged plug-in, then test the unpacked crate"
debian_registry=/usr/share/cargo/registry
[ -d "$debian_registry" ] || fail "$debian_registry is missing: scripts/setup.sh installs Debian's crates"
registry=$work/registry
rm -rf "$registry"
mkdir -p "$registry"
ln -s "$debian_registry"/* "$registry/"
tar -xzf "$crate_file" -C "$registry"
derive_sum=$(sha256sum "$crate_file" | cut -d ' ' -f 1)
derive_version=${crate_file##*/kestrum_derive-}
derive_version=${derive_version%.crate}
printf '{"files":{},"package":"%s"}\n' "$derive_sum" \
  > "$registry/kestrum_derive-$derive_version/.cargo-checksum.json"
with_packages=(
  --config 'source.crates-io.replace-with="kestrum-packages"'
  --config "source.kestrum-packages.directory=\"$registry\""
)
unset CARGO_TARGET_DIR
cargo "${with_packages[@]}" package -q -p kestrum --no-verify --allow-dirty --target-dir "$work/package"
runtime_file=$(ls "$work"/package/package/kestrum-*.crate)
tar -xzf "$runtime_file" -C "$unpacked"
runtime=$(ls -d "$unpacked"/kestrum-*)
# The lock cargo package wrote takes the plug-in from the registry, and the
# one packaged above (a stale build of another would pass unnoticed).
grep -A 3 '^name = "kestrum_derive"$' "$runtime/Cargo.lock" |
  grep -qx "checksum = \"$derive_sum\"" ||
  fail "the packaged runtime's Cargo.lock does not take the packaged plug-in"
export CARGO_TARGET_DIR=$work/unpacked-runtime-target
(cd "$runtime" && cargo "${with_packages[@]}" clean -q -p kestrum_derive -p kestrum &&
  cargo "${with_packages[@]}" test "${jobs[@]}" -q &&
  cargo "${with_packages[@]}" build "${jobs[@]}" -q --no-default-features) ||
  fail "the packaged runtime does not build or pass its tests against the packaged plug-in"

# ---- The build script's messages and reruns ----------------------------------

unset CARGO_TARGET_DIR
checks_target=(--target-dir "$work/target")
build_plugin() {  # cargo build of the plug-in, its output in $work/build.log
  cargo build "${jobs[@]}" -p kestrum_derive "${checks_target[@]}" "$@" > "$work/build.log" 2>&1
}

# A hot file renamed or split away would turn cold without a word: every line
# of the hot list names one of the sources build.rs compiles.
echo "== the units: the hot list names only sources; each source in one unit of its kind, a unit a job"
sources=$(scripts/core-sources.sh)
hot_list=$(scripts/core-sources.sh --hot)
for hot in $hot_list; do
  grep -qxF "$hot" <<< "$sources" ||
    fail "core_hot_files.txt names $hot, which is not a core source (scripts/core-sources.sh)"
done
# check_units TARGET_DIR JOBS: the unity files of the build in TARGET_DIR.
check_units() {
  local out want units included unit source kind
  out=$(ls -td "$1"/debug/build/kestrum_derive-*/out | head -n 1)
  want=$(($2 < 2 ? 2 : $2 > 8 ? 8 : $2))
  units=$(ls "$out"/kestrum_core_*.cpp)
  [ "$(wc -l <<< "$units")" -eq "$want" ] || fail "$2 jobs: not $want units in $out"
  included=$(sed -n 's/^#include "\(.*\)"$/\1/p' $units | sort)
  [ "$included" = "$(sort <<< "$sources")" ] ||
    fail "$2 jobs: the units of $out do not include every source once"
  for unit in $units; do
    for source in $(sed -n 's/^#include "\(.*\)"$/\1/p' "$unit"); do
      if grep -qxF "$source" <<< "$hot_list"; then kind=hot; else kind=cold; fi
      case "${unit##*/}" in
        kestrum_core_${kind}_*) ;;
        *) fail "$unit includes $source, a $kind file" ;;
      esac
    done
  done
}
# From clean each time: NUM_JOBS is no reason for cargo to rerun the build
# script, whose units would stay those of an earlier job count.
for units_jobs in 3 8; do
  cargo clean -q -p kestrum_derive --target-dir "$work/units-target"
  cargo build -q -j "$units_jobs" -p kestrum_derive --target-dir "$work/units-target" ||
    fail "the plug-in does not build on $units_jobs jobs"
  check_units "$work/units-target" "$units_jobs"
done

echo "== a compiler that cannot do the job stops the build with one short message"
build_plugin || { cat "$work/build.log"; fail "the plug-in does not build"; }
if CXX=/bin/false build_plugin; then
  fail "CXX=/bin/false built the plug-in"
fi
grep -q "kestrum_derive: the C++ compiler cannot build this crate, which needs C++17" "$work/build.log" &&
  grep -q "compiler: /bin/false" "$work/build.log" &&
  grep -q "Set CXX to a C++17 compiler" "$work/build.log" ||
  { cat "$work/build.log"; fail "CXX=/bin/false: the message is missing"; }
lines=$(wc -l < "$work/build.log")
[ "$lines" -le 15 ] || { cat "$work/build.log"; fail "CXX=/bin/false: $lines lines of output"; }

echo "== a changed CXXFLAGS reruns the build script"
build_plugin || { cat "$work/build.log"; fail "the plug-in does not build"; }
if CXXFLAGS=-fkestrum-no-such-flag build_plugin; then
  fail "a build with a bogus CXXFLAGS passed: the build script did not rerun"
fi
grep -q "it said:.*kestrum-no-such-flag" "$work/build.log" ||
  { cat "$work/build.log"; fail "a bogus CXXFLAGS: the compiler's complaint is missing"; }
build_plugin || { cat "$work/build.log"; fail "the plug-in does not build"; }
CXXFLAGS=-DKESTRUM_RERUN_CHECK build_plugin -v ||
  { cat "$work/build.log"; fail "the plug-in does not build with a changed CXXFLAGS"; }
grep -q "Compiling kestrum_derive" "$work/build.log" ||
  { cat "$work/build.log"; fail "a changed CXXFLAGS left the plug-in fresh"; }

# ---- libc++ --------------------------------------------------------------------

if echo '#include <string_view>' |
  clang++ -stdlib=libc++ -x c++ -std=c++17 -fsyntax-only - > /dev/null 2>&1; then
  echo "== libc++ selected by CXXFLAGS alone: the round trips"
  CXX=clang++ CXXFLAGS=-stdlib=libc++ \
    cargo test "${jobs[@]}" -q -p kestrum_derive --test round_trip --target-dir "$work/libcxx"
  plugin=$(ls "$work"/libcxx/debug/deps/libkestrum_derive-*.so | head -n 1)
  readelf -d "$plugin" | grep -q 'NEEDED.*libc++' || fail "the libc++ build does not link libc++"
else
  echo "== libc++ build skipped: clang++ or libc++-dev missing (scripts/setup.sh installs them)"
fi
