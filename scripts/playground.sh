#!/usr/bin/env bash
# Builds the playground's WebAssembly module and serves web/ on
# http://127.0.0.1:PORT/ (default 8000) until interrupted. The page runs the
# derive in the browser and sends nothing anywhere; the server only hands it
# its files, on the loopback interface.
#
#   scripts/playground.sh [PORT]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-web.sh
exec node web/serve.mjs "${1:-8000}"
