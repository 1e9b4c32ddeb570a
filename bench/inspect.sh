#!/usr/bin/env bash
# kestrum-inspect decode on the mesh (6 MB) and minecraft_savedata sets,
# beside what a user writes without it: a Rust program that decodes the same
# bytes and prints the value with `{:#?}` (bench/datasets/src/bin/inspect_peer.rs).
# Both single-threaded, pinned to one core, best of three runs each.
#
#   bench/inspect.sh
#
# Builds kestrum-inspect in release into build/inspect and the peer in
# bench/datasets/target (Debian's crates, as bench/datasets.sh needs).
# minecraft.rs wraps its definitions in macros that add their derives
# (`owned! { ... }`), whose bodies a reader of items does not open: the
# inspector reads a copy without the wrappers.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/inspect -DCMAKE_BUILD_TYPE=Release -DKESTRUM_TESTS=OFF > /dev/null
cmake --build build/inspect --target kestrum-inspect -j 4 > /dev/null
inspect=build/inspect/kestrum-inspect
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
(cd bench/datasets && cargo build --quiet --release --bin inspect_peer)
peer_lines=$(taskset -c 0 bench/datasets/target/release/inspect_peer "$data")

best_of_three() {  # command...: the best wall time in seconds
  local best="" start end elapsed
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    elapsed=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$elapsed < $best" | bc)" = 1 ]; then best=$elapsed; fi
  done
  printf '%.3f' "$best"
}

printf '| set | bytes | kestrum-inspect decode (s) | decode + {:#?} in Rust (s) | ratio |\n'
printf '|---|---:|---:|---:|---:|\n'
while read -r name file peer; do
  case "$name" in
    mesh) type=Mesh source=bench/datasets/src/mesh.rs ;;
    minecraft_savedata)
      type=Players source=$data/minecraft.rs
      awk '/^(owned|borrowed)! \{$/ { inside = 1; next } inside && /^\}$/ { inside = 0; next } { print }' \
        bench/datasets/src/minecraft.rs > "$source"
      ;;
  esac
  ours=$(best_of_three taskset -c 0 "$inspect" decode --type "$type" "$source" "$file")
  printf '| %s | %s | %s | %s | %.2f |\n' "$name" "$(stat -c %s "$file")" "$ours" "$peer" \
    "$(echo "$ours / $peer" | bc -l)"
done <<< "$peer_lines"
