#!/usr/bin/env bash
# Instructions one whole crossing (`kestrum_derive_expand`) executes, counted
# by callgrind, which the load of a shared machine does not disturb: the
# figure to compare two builds of the core by, run after run.
#
#   bench/core_instructions.sh [--keep DIR] KESTRUM_BENCH [BENCHMARK_REGEX...]
#
# KESTRUM_BENCH is a kestrum_bench binary (bench/CMakeLists.txt); build the
# two cores to compare with the same flags (the plug-in's are -O1). Without
# a regex it counts the crossings of bench/crossings.txt. Prints one line a
# benchmark: its name, the calls counted and the instructions a call (the
# callee's inclusive count over the calls, so the iterations Google
# Benchmark chooses do not matter). --keep DIR keeps the profile of the
# N-th benchmark as DIR/crossing_N.out (bench/hot_files.py reads them).
# MIN_TIME sets --benchmark_min_time (default 0.01). Needs valgrind.
set -euo pipefail

keep=""
if [ "${1:-}" = --keep ]; then
  keep=$2
  shift 2
fi
bench=$1
shift
filters=("$@")
if [ ${#filters[@]} -eq 0 ]; then
  mapfile -t filters < <(sed 's/#.*//; s/[[:space:]]*$//; /^$/d' "$(dirname "$0")/crossings.txt")
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

index=0
for filter in "${filters[@]}"; do
  index=$((index + 1))
  out=${keep:-$tmp}/crossing_$index.out
  # Collected inside the benchmark's loop only; every call edge from there
  # records its callee's inclusive cost.
  env -u CARGO_MANIFEST_DIR valgrind --tool=callgrind --callgrind-out-file="$out" \
    --toggle-collect='*run_abi*' "$bench" --benchmark_filter="$filter" \
    --benchmark_min_time="${MIN_TIME:-0.01}" > /dev/null 2>&1
  awk -v name="$filter" -v fn=kestrum_derive_expand '
    /^c?fn=\([0-9]+\) / {
      id = substr($1, index($1, "("))
      if (substr($0, index($0, " ") + 1) == fn) want = id
    }
    /^cfn=/ { target = want != "" && substr($1, index($1, "(")) == want; next }
    /^calls=/ { if (target) { split($1, count, "="); calls += count[2]; take = 1 } next }
    take { cost += $2; take = 0; target = 0 }
    END {
      # A filter that matched no benchmark measured nothing: no figure.
      if (!calls) { printf "%s: no crossing measured\n", name > "/dev/stderr"; exit 1 }
      printf "%-28s %4d calls %12d instructions a call\n", name, calls, cost / calls
    }
  ' "$out"
done
