#!/usr/bin/env bash
# Prints the C++ core's sources, one a line, relative to the repository: the
# .cpp files of the folders in core_folders.txt but the unit tests, the files
# build.rs compiles.
set -euo pipefail
cd "$(dirname "$0")/.."
for folder in $(grep -v '^#' core_folders.txt); do
  for source in "$folder"/*.cpp; do
    case "$source" in *_test.cpp) ;; *) echo "$source" ;; esac
  done
done
