#!/usr/bin/env bash
# Builds the playground's WebAssembly module and drives the page in a headless
# Chromium, checking it against kestrum-expand (built here if missing).
set -euo pipefail
cd "$(dirname "$0")/.."
# That the page stays out of the published crate is checked with the rest of
# what the package ships, by scripts/check-package.sh.
echo "== playground: WebAssembly build"
scripts/build-web.sh -DKESTRUM_WERROR=ON
# The C++ suite's kestrum-expand, else one built on its own.
expand=${KESTRUM_EXPAND:-build/gcc/kestrum-expand}
if [ ! -x "$expand" ]; then
  expand=build/expand/kestrum-expand
  cmake -S . -B build/expand -DCMAKE_BUILD_TYPE=Release -DKESTRUM_TESTS=OFF > /dev/null
  cmake --build build/expand --target kestrum-expand -j "$(nproc)"
fi
[ -d web/node_modules/playwright-core ] || (cd web && npm ci --no-audit --no-fund)
echo "== playground: headless Chromium"
case $expand in /*) ;; *) expand=$PWD/$expand ;; esac
KESTRUM_EXPAND="$expand" node --test web/test/highlight.test.mjs web/test/playground.test.mjs
