#!/usr/bin/env bash
# Builds the C++ core and runs its unit tests, as C++17: with GCC, with Clang,
# with Clang under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, and for Windows with mingw-w64, run under Wine. Warnings are
# errors here (never in a user's cargo build).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

run_suite() {  # name, cmake args...
  local name=$1; shift
  local dir="build/$name"
  echo "== C++ suite: $name"
  cmake -S . -B "$dir" -DKESTRUM_WERROR=ON "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs"
  if [ "${compile_only:-0}" = 1 ]; then return 0; fi
  (cd "$dir" && ctest --output-on-failure -j "$jobs" ${ctest_repeat:+--repeat "$ctest_repeat"})
}

# build.rs compiles the core as unity files, so no two sources may define
# the same internal name: check them as one translation unit.
check_single_unit() {
  local unit=build/core_as_one_unit.cpp
  echo "== C++ core as one translation unit"
  local sources
  sources=$(scripts/core-sources.sh)
  for source in $sources; do echo "#include \"$source\""; done > "$unit"
  for compiler in g++ clang++; do
    "$compiler" -std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -I. "$unit"
  done
}

# The Windows build: GoogleTest from Debian's sources, the tests under Wine
# when it is installed.
run_windows_suite() {
  if ! command -v x86_64-w64-mingw32-g++-posix > /dev/null || [ ! -d /usr/src/googletest ]; then
    echo "== C++ suite: mingw-w64 skipped: g++-mingw-w64-x86-64 or googletest missing (scripts/setup.sh installs them)"
    return 0
  fi
  local compile_only=0
  if ! command -v wine64 > /dev/null && [ ! -x /usr/lib/wine/wine64 ]; then
    echo "== C++ suite: mingw-w64 compiled only, not run: Wine is missing (scripts/setup.sh installs wine64)"
    compile_only=1
  fi
  # A Wine prefix of its own, outside the repository: its drive Z: links to
  # /, a loop for anything that walks the tree.
  local prefix
  prefix=$(mktemp -d)
  if [ "$compile_only" = 0 ]; then
    # Wine fills a new prefix on first use; a test started meanwhile can fail
    # before it runs (seen on a loaded machine), so fill it before the tests.
    local wine
    wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
    WINEPREFIX="$prefix" WINEDEBUG=-all "$wine" wineboot --init > /dev/null 2>&1 || true
    WINEPREFIX="$prefix" /usr/lib/wine/wineserver -w 2> /dev/null || true
  fi
  # On a loaded machine Wine now and then fails to start a test process at
  # all (the test fails at once, printing nothing); such a test is run again,
  # up to three times in all. A test that fails for the code fails each time.
  compile_only=$compile_only ctest_repeat=until-pass:3 WINEPREFIX="$prefix" WINEDEBUG=-all \
    run_suite mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Debug \
    -DKESTRUM_GTEST_SOURCE=/usr/src/googletest
  if [ "$compile_only" = 0 ]; then
    WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2> /dev/null || true
  fi
  rm -rf "$prefix"
}

scripts/check-layers.sh
mkdir -p build
check_single_unit
run_suite gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Debug
run_suite clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DKESTRUM_SANITIZE=ON
run_windows_suite
