#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded time
# on a copy of its committed seed corpus (the committed corpus never grows
# here). An input that once failed belongs in that corpus, which each run
# replays before it mutates. Exits nonzero on any crash, leak, sanitizer
# report, timeout or failed check.
#
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_TARGETS   targets to run (default: every fuzz/fuzz_*.cpp)
#   FUZZ_JOBS      build parallelism (default: nproc)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
dir=build/fuzz
if [ -z "${FUZZ_TARGETS:-}" ]; then
  FUZZ_TARGETS=$(for f in fuzz/fuzz_*.cpp; do basename "$f" .cpp; done | grep -v '^fuzz_support$')
fi

mkdir -p build
echo "== fuzz: build ($dir)"
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRUM_FUZZ=ON -DKESTRUM_TESTS=OFF -DKESTRUM_WERROR=ON > "$dir.configure.log" 2>&1 \
  || { cat "$dir.configure.log"; exit 1; }
# shellcheck disable=SC2086
cmake --build "$dir" -j "$jobs" --target $FUZZ_TARGETS

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
common=(-timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1)

for target in $FUZZ_TARGETS; do
  binary="$dir/fuzz/$target"
  echo "== fuzz: $target: ${seconds}s"
  corpus="$dir/corpus/$target"
  rm -rf "$corpus" && mkdir -p "$corpus" "$dir/artifacts/$target"
  cp -r "fuzz/corpus/$target/." "$corpus/"
  log="$dir/$target.log"
  dict=()
  if [ -f "fuzz/$target.dict" ]; then dict=(-dict="fuzz/$target.dict"); fi
  status=0
  "$binary" "${common[@]}" "${dict[@]}" -max_total_time="$seconds" \
    -artifact_prefix="$dir/artifacts/$target/" "$corpus" > "$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    # The progress lines and the derives' drop warnings are noise.
    grep -v -E -e '^#[0-9]+[[:space:]]+(INITED|NEW|REDUCE|pulse|RELOAD)' \
      -e '^WARNING: Generator dropped' "$log" | tail -n 80 || true
    echo "== fuzz: $target FAILED (exit $status); log $log, input in $dir/artifacts/$target/"
    exit "$status"
  fi
  # Executions, coverage (cov: edges, ft: features) and corpus size.
  grep -E '(DONE|Done [0-9]+ runs|^stat::)' "$log" || true
done
echo "== fuzz: all targets passed"
