#!/usr/bin/env bash
# Builds the playground's WebAssembly module and drives the page in a headless
# Chromium, checking it against kestrum-expand and kestrum-inspect (built here
# if missing).
set -euo pipefail
cd "$(dirname "$0")/.."
# That the page stays out of the published crate is checked with the rest of
# what the package ships, by scripts/check-package.sh.
echo "== playground: WebAssembly build"
scripts/build-web.sh -DKESTRUM_WERROR=ON
# The C++ suite's kestrum-expand and kestrum-inspect, else ones built on their own.
expand=${KESTRUM_EXPAND:-build/gcc/kestrum-expand}
inspect=${KESTRUM_INSPECT:-$(dirname "$expand")/kestrum-inspect}
if [ ! -x "$expand" ] || [ ! -x "$inspect" ]; then
  expand=build/expand/kestrum-expand
  inspect=build/expand/kestrum-inspect
  cmake -S . -B build/expand -DCMAKE_BUILD_TYPE=Release -DKESTRUM_TESTS=OFF > /dev/null
  cmake --build build/expand --target kestrum-expand kestrum-inspect -j "$(nproc)"
fi
[ -d web/node_modules/playwright-core ] || (cd web && npm ci --no-audit --no-fund)
echo "== playground: headless Chromium"
case $expand in /*) ;; *) expand=$PWD/$expand ;; esac
case $inspect in /*) ;; *) inspect=$PWD/$inspect ;; esac
KESTRUM_EXPAND="$expand" KESTRUM_INSPECT="$inspect" node --test web/test/highlight.test.mjs web/test/playground.test.mjs
