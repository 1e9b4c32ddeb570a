#!/usr/bin/env bash
# What the C++ core costs to compile, and what each optimisation level then
# costs at run time, with the compiler cc uses by default (c++, or $CXX):
#
#   - every source alone at -O2 (one translation unit per file);
#   - all sources as one unity file at -O0, -O1, -O2, and the standard
#     headers alone;
#   - the derive benchmarks of bench/core_bench.cpp on the typical types,
#     linked against the unity object of each level.
#
#   bench/core_compile_cost.sh OUT.tsv
#
# Writes `section<TAB>name<TAB>value` lines (seconds, microseconds) to OUT.tsv.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
out=$1
cxx=${CXX:-c++}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
flags=(-std=c++17 -DNDEBUG -fPIC -ffunction-sections -fdata-sections "-I$repo")

cd "$repo"
folders=$(scripts/core-sources.sh --folders)
sources=$(scripts/core-sources.sh)
for source in $sources; do echo "#include \"$source\""; done > "$tmp/unity.cpp"
grep -ho '#include <[^>]*>' $sources $(for folder in $folders; do ls "$folder"/*.h; done) |
  grep -v 'direct.h\|io.h\|windows.h\|gtest' | sort -u > "$tmp/headers.cpp"

# Seconds of wall time that "$@" takes; a command that fails fails the
# assignment of its result, which stops the script (set -e) rather than
# recording the time it took to fail.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" || { echo "core_compile_cost.sh: failed: $*" >&2; return 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

: > "$out"
echo "compiler	$($cxx --version | head -n 1)" >> "$out"
echo "   standard headers alone"
took=$(seconds "$cxx" "${flags[@]}" -O2 -c "$tmp/headers.cpp" -o "$tmp/h.o")
echo "headers	-O2	$took" >> "$out"
echo "   one unit per file at -O2"
for source in $sources; do
  took=$(seconds "$cxx" "${flags[@]}" -O2 -c "$source" -o "$tmp/file.o")
  echo "file	$source	$took" >> "$out"
done

"$cxx" -std=c++17 -O2 -DNDEBUG "-I$repo" "-DKESTRUM_SOURCE_DIR=\"$repo\"" \
  -c bench/core_bench.cpp -o "$tmp/bench.o"
for level in 0 1 2; do
  echo "   unity at -O$level"
  took=$(seconds "$cxx" "${flags[@]}" "-O$level" -c "$tmp/unity.cpp" -o "$tmp/unity$level.o")
  echo "unity	-O$level	$took" >> "$out"
  "$cxx" "$tmp/bench.o" "$tmp/unity$level.o" -lbenchmark -lpthread -o "$tmp/bench$level"
  # Mean time per derive on the typical types, in microseconds.
  "$tmp/bench$level" --benchmark_filter='BM_(Struct|Enum)(Encode|Decode)/(8|10)$' \
    --benchmark_min_time=0.2 --benchmark_format=csv 2> /dev/null |
    awk -F, -v level="-O$level" '/^"BM_/ { gsub("\"", "", $1); print "run\t" level " " $1 "\t" $3 }' >> "$out"
done
