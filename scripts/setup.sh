#!/usr/bin/env bash
# Installs what the builds and tests need on a fresh Debian 12 machine:
# compilers, CMake, GoogleTest, Google Benchmark, the sanitizer and libFuzzer
# runtimes, hyperfine, libc++, mingw-w64 and Wine for the Windows build,
# Debian's Rust toolchain and the Rust crates the workspace uses, and newer
# releases of the cc crate for the build checks. Where the crate registry
# cannot be reached, cargo is pointed at Debian's crate directory through
# source replacement in cargo's home configuration.
#
# Safe to run again, and quick when there is nothing to do: a finished run
# leaves build/setup.stamp, which names this script's own text (its package
# lists with it), the playground's lock file, the machine and cargo's
# configuration as they were then. When all of these are unchanged and the
# tools are still on the machine, a run stops there, without a call to the
# package manager or the network. A fresh clone has no stamp, so CI's clean
# checkout always sets up in full.
#
#   scripts/setup.sh           set up what is missing, else nothing
#   scripts/setup.sh --force   set up in full, whatever the stamp says
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
repo=$(cd "$(dirname "$0")/.." && pwd)
force=0
case "${1:-}" in
  --force) force=1 ;;
  "") ;;
  *) echo "usage: scripts/setup.sh [--force]" >&2; exit 2 ;;
esac

sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd=sudo

# C++ side: compilers, build, unit tests, benchmarks, sanitizers, fuzzing.
cpp_packages=(
  g++ clang clang-format cmake make python3
  libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev
  hyperfine
  libc++-dev libc++abi-dev
  g++-mingw-w64-x86-64 wine64
)
# Rust side: Debian's toolchain (Rust 1.63, also used to check the declared
# minimum version), the crates of the workspace with their dependencies, and
# the peers of the data-set benchmark (bench/datasets).
rust_packages=(
  rustc cargo rustfmt
  librust-cc-dev librust-jobserver-dev
  librust-serde-dev librust-serde+serde-derive-dev librust-serde-derive-dev
  librust-trybuild-dev librust-serde-json-dev
  librust-proptest-dev librust-proptest+std-dev
  librust-criterion-dev librust-rkyv-dev librust-rmp-serde-dev
)

# Other helpers (or a user's updates) may hold apt's locks: wait for them
# rather than fail.
apt_get() {
  $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 "$@"
}

install_packages() {
  apt_get update -q
  apt_get install -y -q --no-install-recommends "${cpp_packages[@]}" "${rust_packages[@]}"
  # The playground (web/): Emscripten builds the core as WebAssembly, and its
  # browser test drives Debian's Chromium with playwright-core from the npm
  # registry, at the version web/package-lock.json pins.
  apt_get install -y -q --no-install-recommends emscripten chromium
  command -v npm > /dev/null || apt_get install -y -q --no-install-recommends npm
  (cd "$repo/web" && npm ci --no-audit --no-fund)
}

debian_registry=/usr/share/cargo/registry
cargo_home=${CARGO_HOME:-$HOME/.cargo}
begin_marker="# kestrum setup: crates from Debian's packages (begin)"
end_marker="# kestrum setup: crates from Debian's packages (end)"

# cargo reads "config" in preference to "config.toml" when both exist.
cargo_config() {
  if [ -f "$cargo_home/config" ]; then
    echo "$cargo_home/config"
  else
    echo "$cargo_home/config.toml"
  fi
}

# True when cargo's default registry answers within a few seconds. The probe
# runs with an empty cargo home so that an earlier replacement does not hide
# the registry.
registry_reachable() {
  local probe_home
  probe_home=$(mktemp -d)
  local status=0
  CARGO_HOME="$probe_home" CARGO_HTTP_TIMEOUT=5 CARGO_NET_RETRY=0 \
    timeout 15 cargo search --limit 1 serde > /dev/null 2>&1 || status=$?
  rm -rf "$probe_home"
  return "$status"
}

# Removes the block this script wrote earlier, leaving the rest untouched.
remove_replacement() {
  local config=$1
  [ -f "$config" ] || return 0
  local kept
  kept=$(mktemp)
  awk -v begin="$begin_marker" -v end="$end_marker" '
    $0 == begin { skipping = 1; next }
    $0 == end { skipping = 0; next }
    !skipping { print }
  ' "$config" > "$kept"
  cat "$kept" > "$config"
  rm -f "$kept"
}

write_replacement() {
  local config=$1
  remove_replacement "$config"
  if [ -f "$config" ] && grep -q '^\[source\.crates-io\]' "$config"; then
    echo "setup: $config already replaces the default registry; left as it is" >&2
    return 0
  fi
  mkdir -p "$cargo_home"
  # Start on a line of its own if the file does not end with a newline.
  if [ -s "$config" ] && [ -n "$(tail -c 1 "$config")" ]; then
    echo >> "$config"
  fi
  {
    echo "$begin_marker"
    echo "[source.crates-io]"
    echo "replace-with = \"debian-packages\""
    echo ""
    echo "[source.debian-packages]"
    echo "directory = \"$debian_registry\""
    echo "$end_marker"
  } >> "$config"
  echo "setup: crate registry unreachable; cargo uses $debian_registry ($config)"
}

# Newer releases of the cc crate than bookworm's 1.0.73, which is what a
# user's registry resolves: Debian's own packages of them from trixie and sid,
# fetched through apt (which checks them against the suites' signed indices)
# into a directory registry beside Debian's crates, for scripts/test-build.sh.
# Nothing is installed on the system.

# The Debian archive this machine's apt already uses: the first URI of a
# source that carries the release's main suite, in either the deb822 form
# (sources.list.d/*.sources) or the one-line form (sources.list).
debian_archive() {
  local codename uri
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk -v suite="$codename" '
    /^URIs:/ { uris = $2 }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) { print uris; exit } }
  ')
  if [ -z "$uri" ]; then
    uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | awk -v suite="$codename" '
      $1 == "deb" { for (i = 2; i < NF; i++) if ($i ~ /^[a-z]+:/ && $(i + 1) == suite) { print $i; exit } }
    ')
  fi
  [ -n "$uri" ] || { echo "setup: no apt source for $codename found in /etc/apt" >&2; return 1; }
  echo "$uri"
}

fetch_newer_cc() {
  local dir=$repo/build/newer-cc
  local apt_dir=$dir/apt
  local archive
  archive=$(debian_archive)
  rm -rf "$dir"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$dir/debs" "$dir/registry"
  {
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive trixie main"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive sid main"
  } > "$apt_dir/sources.list"
  local apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o Dir::State::Status=/dev/null -o APT::Sandbox::User=root
  )
  apt-get "${apt_options[@]}" update -q > /dev/null
  # cc 1.2.19 is trixie's, 1.2.60 sid's; shlex and find-msvc-tools are what
  # they need beyond bookworm's crates.
  (cd "$dir/debs" && apt-get "${apt_options[@]}" download -q \
    librust-cc-dev=1.2.19-1 librust-cc-dev=1.2.60-1 librust-shlex-dev=1.3.0-1 \
    librust-find-msvc-tools-dev=0.1.15-1)
  for deb in "$dir"/debs/*.deb; do
    dpkg-deb -x "$deb" "$dir/unpacked"
  done
  # One registry a cc release, Debian's crates beside it, so that each one
  # is what cargo resolves there.
  local crate version
  for crate in "$dir"/unpacked/usr/share/cargo/registry/cc-*; do
    version=${crate##*/cc-}
    mkdir -p "$dir/registry/$version"
    ln -s "$debian_registry"/* "$dir"/unpacked/usr/share/cargo/registry/* "$dir/registry/$version/"
    find "$dir/registry/$version" -maxdepth 1 -name 'cc-*' ! -name "cc-$version" -delete
  done
  echo "setup: directory registries of cc $(ls "$dir/registry" | tr '\n' ' ')in $dir/registry"
}
# ---- The stamp ------------------------------------------------------------------

stamp=$repo/build/setup.stamp

# What a finished run depends on, one line each: a change to any of them
# means setting up again. The playground's packages are those its lock file
# pins; the machine is told by its id (a machine handed over with the work
# tree keeps it; a new one has another); cargo's configuration is taken as
# this script left it, so that an edit or a removal of the replacement is
# seen.
stamp_key() {
  local machine
  machine=$(cat /etc/machine-id 2> /dev/null || hostname)
  echo "script $(sha256sum < "$repo/scripts/setup.sh" | cut -d ' ' -f 1)"
  echo "playground $(sha256sum < "$repo/web/package-lock.json" | cut -d ' ' -f 1)"
  echo "machine $machine"
  echo "cargo config $(cat "$(cargo_config)" 2> /dev/null | sha256sum | cut -d ' ' -f 1)"
}

# What the stamp cannot see: a tool removed since, or a folder of the
# checkout cleaned. Each check is a file test or a lookup on PATH.
tools_in_place() {
  local tool
  for tool in g++ clang++ clang-format cmake make python3 hyperfine x86_64-w64-mingw32-g++-posix \
    emcmake chromium node npm; do
    command -v "$tool" > /dev/null || { echo "setup: $tool is missing"; return 1; }
  done
  local path
  for path in /usr/bin/cargo /usr/bin/rustc /usr/bin/rustdoc /usr/src/googletest /usr/lib/wine/wine64 \
    "$debian_registry" "$repo/web/node_modules/playwright-core" "$repo/build/newer-cc/registry"; do
    [ -e "$path" ] || { echo "setup: $path is missing"; return 1; }
  done
}

if [ "$force" = 0 ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(stamp_key)" ] && tools_in_place; then
  echo "setup: everything in place ($stamp matches this script, the machine and cargo's configuration; scripts/setup.sh --force to set up again)"
  exit 0
fi

# ---- Setting up -------------------------------------------------------------------

rm -f "$stamp"
install_packages
fetch_newer_cc

config=$(cargo_config)
if registry_reachable; then
  remove_replacement "$config"
  echo "setup: crate registry reachable; cargo uses it directly"
else
  write_replacement "$config"
fi

echo "setup: cargo on PATH: $(command -v cargo) ($(cargo --version))"
echo "setup: Debian's toolchain: $(/usr/bin/cargo --version), $(/usr/bin/rustc --version)"
mkdir -p "$repo/build"
stamp_key > "$stamp"
echo "setup: done; $stamp written"
