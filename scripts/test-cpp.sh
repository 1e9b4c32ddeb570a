#!/usr/bin/env bash
# Builds the C++ core and runs its unit tests: with GCC, with Clang, and with
# Clang under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer.
# Warnings are errors here (never in a user's cargo build).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

run_suite() {  # name, cmake args...
  local name=$1; shift
  local dir="build/$name"
  echo "== C++ suite: $name"
  cmake -S . -B "$dir" -DKESTRUM_WERROR=ON "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

# build.rs compiles the core as unity files, so no two sources may define
# the same internal name: check them as one translation unit.
check_single_unit() {
  local unit=build/core_as_one_unit.cpp
  echo "== C++ core as one translation unit"
  : > "$unit"
  for source in host/*.cpp loomkit/*.cpp loomkit/parse/*.cpp loomkit/generate/*.cpp kestrum_derive/*.cpp bridge/*.cpp; do
    case "$source" in *_test.cpp) continue ;; esac
    echo "#include \"$source\"" >> "$unit"
  done
  for compiler in g++ clang++; do
    "$compiler" -std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -I. "$unit"
  done
}

scripts/check-layers.sh
mkdir -p build
check_single_unit
run_suite gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug
run_suite clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DKESTRUM_SANITIZE=ON
