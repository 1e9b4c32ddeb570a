#!/usr/bin/env bash
# The C++ core as core_folders.txt lists it, read here for every script (as
# build.rs and CMakeLists.txt read it: a line a folder, blanks trimmed, `#`
# lines and empty ones skipped), one path a line, relative to the repository:
#
#   scripts/core-sources.sh            the .cpp files of those folders but the
#                                      unit tests: the files build.rs compiles
#   scripts/core-sources.sh --folders  the folders, bottom layer first
set -euo pipefail
cd "$(dirname "$0")/.."
folders=$(sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' -e '/^#/d' -e '/^$/d' core_folders.txt)
case "${1:-}" in
  --folders) echo "$folders"; exit 0 ;;
  "") ;;
  *) echo "usage: scripts/core-sources.sh [--folders]" >&2; exit 2 ;;
esac
for folder in $folders; do
  for source in "$folder"/*.cpp; do
    case "$source" in *_test.cpp) ;; *) echo "$source" ;; esac
  done
done
