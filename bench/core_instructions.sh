#!/usr/bin/env bash
# Instructions one whole crossing (`kestrum_derive_expand`) executes, counted
# by callgrind, which the load of a shared machine does not disturb: the
# figure to compare two builds of the core by, run after run.
#
#   bench/core_instructions.sh KESTRUM_BENCH [BENCHMARK_REGEX...]
#
# KESTRUM_BENCH is a kestrum_bench binary (bench/CMakeLists.txt); build the
# two cores to compare with the same flags (the plug-in's are -O1). Without
# a regex it counts the typical types and the 1,000-item ones. Prints one
# line a benchmark: its name, the calls counted and the instructions a call
# (the callee's inclusive count over the calls, so the iterations Google
# Benchmark chooses do not matter). Needs valgrind.
set -euo pipefail

bench=$1
shift
filters=("$@")
if [ ${#filters[@]} -eq 0 ]; then
  filters=('BM_AbiStructEncode/10$' 'BM_AbiStructDecode/10$' 'BM_AbiEnumEncode/8$'
    'BM_AbiEnumDecode/8$' 'BM_AbiStructDecode/1000$' 'BM_AbiEnumDecode/1000$')
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for filter in "${filters[@]}"; do
  out=$tmp/callgrind.out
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
