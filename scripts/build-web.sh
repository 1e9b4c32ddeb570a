#!/usr/bin/env bash
# Builds the playground's WebAssembly module with Emscripten from the core's
# sources: web/kestrum_web.js and web/kestrum_web.wasm, beside web/index.html.
# The build tree is build/web; arguments go to CMake (the tests add
# -DKESTRUM_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v emcmake > /dev/null; then
  echo "build-web: emcmake not found; install Emscripten (Debian: apt-get install emscripten)" >&2
  exit 1
fi
# Debian's emscripten runs its JavaScript tools with the Node.js on PATH, which
# may not search the directory where Debian installs their acorn module.
if [ -d /usr/share/nodejs ]; then
  export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
fi

jobs=${JOBS:-$(nproc)}
mkdir -p build
emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=Release -DKESTRUM_TESTS=OFF \
  -DCMAKE_UNITY_BUILD=ON -DKESTRUM_WERROR=OFF "$@" > build/web.configure.log 2>&1 || { cat build/web.configure.log; exit 1; }
cmake --build build/web --target kestrum_web -j "$jobs"
echo "build-web: $(wc -c < web/kestrum_web.wasm) bytes in web/kestrum_web.wasm"
