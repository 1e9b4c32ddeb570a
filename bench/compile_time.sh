#!/usr/bin/env bash
# What the derive costs a user's build, beside its peers, in one run:
#
#  1. Macro expansion (`expand_crate` of rustc's -Z time-passes) and
#     the whole `cargo check` (hyperfine) of a generated crate of 2,000
#     structs with 10 mixed fields and 500 enums with 8 variants, with
#     (a) no derive, a derive that returns nothing, (b) one that walks its
#     input, (c) rustc's built-in Debug, Clone, PartialEq, (d) this crate's
#     Encode, Decode, (f) the floor of (d): a derive that hands the compiler
#     the text (d) exported for each type with one `TokenStream::from_str`,
#     (e) serde's Serialize, Deserialize.
#  2. The clean build (`cargo build`, CARGO_INCREMENTAL=0) at 2 and 8 jobs
#     of an empty crate that depends on (i) a bare proc-macro crate,
#     (ii) kestrum_derive, (iii) serde_derive with syn, quote and
#     proc-macro2, (iv) rkyv_derive with the same chain, and with
#     --against TREE (v) the plug-in of another tree of this repository
#     (`git archive REV | tar -x -C TREE` for an earlier commit): the
#     plug-ins taking turns, round by round, the minimum of the rounds, and
#     kestrum_derive's critical path from cargo's --timings.
#  3. What the C++ core costs to compile, per file and as one unity file.
#
# The tables, with the ratios and this command, go to docs/benchmarks.md
# between its generated-section markers; the rest of that file is kept.
#
#   bench/compile_time.sh [--runs N] [--clean-runs N] [--jobs "2 8"] [--against TREE]
#                         [--structs N] [--enums N] [--skip-check] [--skip-clean]
#                         [--skip-core] [--out FILE]
#
# Needs hyperfine (Debian's package), python3 and the crates of Debian's
# directory registry (scripts/setup.sh). -Z time-passes is a nightly flag;
# it is given to the same rustc as `cargo check` through RUSTC_BOOTSTRAP=1,
# because a current nightly refuses the unstable features that Debian's
# proc-macro2 (a serde_derive dependency) turns on when it sees a nightly. The
# crates are generated under target/compile-bench (KESTRUM_BENCH_DIR).
# About 12 minutes with the defaults (serde's cargo check alone takes half a
# minute a run, a round of clean builds about 40 s); `--runs 1 --clean-runs 1`
# takes about 5, `--skip-check --skip-core` only the clean builds. The
# machine may be shared: read the ratios of one run, not single figures.
# Not part of CI.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
work=${KESTRUM_BENCH_DIR:-$repo/target/compile-bench}
runs=3
clean_runs=3
jobs_list="2 8"
against=
skip_check=0
structs=2000
enums=500
skip_clean=0
skip_core=0
out=$repo/docs/benchmarks.md
command_line="bench/compile_time.sh $*"

while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --clean-runs) clean_runs=$2; shift 2 ;;
    --structs) structs=$2; shift 2 ;;
    --enums) enums=$2; shift 2 ;;
    --jobs) jobs_list=$2; shift 2 ;;
    --against) against=$(cd "$2" && pwd); shift 2 ;;
    --skip-check) skip_check=1; shift ;;
    --skip-clean) skip_clean=1; shift ;;
    --skip-core) skip_core=1; shift ;;
    --out) out=$2; shift 2 ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 64 ;;
  esac
done

for tool in hyperfine python3 cargo bc; do
  command -v "$tool" > /dev/null || { echo "compile_time.sh: $tool is missing" >&2; exit 1; }
done

# floor reads the files that kestrum's derives export: it comes after it.
check_modes=(none nothing walk builtin kestrum floor serde)
clean_plugins=(bare kestrum_derive serde_derive rkyv_derive)
results=$work/results
mkdir -p "$results"
rm -f "$results"/*

echo "== generating the crates under $work"
python3 "$repo/bench/gen_crate.py" "$work" "$repo" --structs "$structs" --enums "$enums" \
  ${against:+--against "$against"}
[ -z "$against" ] || clean_plugins+=(kestrum_derive_against)

# The toolchains at hand, for the report.
{
  rustc --version
  c++ --version | head -n 1
  hyperfine --version
  echo "$(nproc) cores"
} > "$results/versions.txt"

# ---- 1. Expansion and cargo check ------------------------------------------

if [ "$skip_check" = 0 ]; then

# Builds every dependency once, so that each measured run compiles the
# generated crate alone.
for mode in "${check_modes[@]}"; do
  echo "== preparing check_$mode"
  (cd "$work/check_$mode" && cargo check -q && RUSTC_BOOTSTRAP=1 cargo rustc -q --profile check)
done

# Round by round, every mode in each, so that a busy spell of the machine
# falls on all modes alike rather than on one.
echo "== expansion time, $runs runs a mode"
for _ in $(seq "$runs"); do
  for mode in "${check_modes[@]}"; do
    touch "$work/check_$mode/src/lib.rs"
    (cd "$work/check_$mode" &&
      RUSTC_BOOTSTRAP=1 cargo rustc -q --profile check -- -Z time-passes 2>&1 |
      awk '$NF == "expand_crate" { sub(";", "", $2); print $2 }') >> "$results/expand_$mode.txt"
  done
done
for mode in "${check_modes[@]}"; do
  echo "   $mode: $(tr '\n' ' ' < "$results/expand_$mode.txt")"
done

echo "== cargo check, $runs runs a mode"
hyperfine_args=()
for mode in "${check_modes[@]}"; do
  hyperfine_args+=(--prepare "touch $work/check_$mode/src/lib.rs")
done
for mode in "${check_modes[@]}"; do
  hyperfine_args+=(-n "$mode" "cargo check -q --manifest-path $work/check_$mode/Cargo.toml")
done
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$results/check.json" \
  "${hyperfine_args[@]}"
fi

# ---- 2. Clean builds ---------------------------------------------------------

# Round by round, every job count and plug-in in each, so that a busy spell
# of the machine falls on all of them alike; the report takes the minimum of
# the rounds. cargo's --timings page of each build gives the parts of the
# critical path.
if [ "$skip_clean" = 0 ]; then
  echo "== clean builds, jobs $jobs_list, $clean_runs rounds"
  for plugin in "${clean_plugins[@]}"; do
    (cd "$work/clean_$plugin" && cargo build -q)  # fetches and locks once
  done
  for round in $(seq "$clean_runs"); do
    for jobs in $jobs_list; do
      for plugin in "${clean_plugins[@]}"; do
        crate=$work/clean_$plugin
        cargo clean -q --manifest-path "$crate/Cargo.toml"
        start=$(date +%s.%N)
        CARGO_INCREMENTAL=0 cargo build -q -j "$jobs" --timings --manifest-path "$crate/Cargo.toml"
        end=$(date +%s.%N)
        took=$(echo "$end - $start" | bc)
        echo "$jobs	$plugin	$round	$took" >> "$results/clean.tsv"
        cp "$crate/target/cargo-timings/cargo-timing.html" "$results/timing_${jobs}_${plugin}_$round.html"
        echo "   round $round, -j $jobs, $plugin: $took s"
      done
    done
  done
fi

# ---- 3. The C++ core's compile time -------------------------------------------

if [ "$skip_core" = 0 ]; then
  echo "== the C++ core's compile time, per file and as one unity file"
  "$repo/bench/core_compile_cost.sh" "$results/core.tsv"
fi

python3 "$repo/bench/compile_report.py" "$results" "$out" "$command_line" \
  --structs "$structs" --enums "$enums"
echo "== wrote $out"
