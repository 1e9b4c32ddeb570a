#!/usr/bin/env bash
# The C++ core as core_folders.txt lists it, read here for every script by
# the rule build.rs and CMakeLists.txt read it by: `#` starts a comment,
# blanks around a name are trimmed, lines left empty are skipped. One path a
# line, relative to the repository:
#
#   scripts/core-sources.sh            the .cpp files of those folders but the
#                                      unit tests: the files build.rs compiles
#   scripts/core-sources.sh --folders  the folders, bottom layer first
#   scripts/core-sources.sh --hot      the hot files of core_hot_files.txt,
#                                      read by the same rule
set -euo pipefail
cd "$(dirname "$0")/.."
list_lines() {  # FILE
  sed -e 's/#.*//' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$1"
}
folders=$(list_lines core_folders.txt)
case "${1:-}" in
  --folders) echo "$folders"; exit 0 ;;
  --hot) list_lines core_hot_files.txt; exit 0 ;;
  "") ;;
  *) echo "usage: scripts/core-sources.sh [--folders | --hot]" >&2; exit 2 ;;
esac
for folder in $folders; do
  for source in "$folder"/*.cpp; do
    case "$source" in *_test.cpp) ;; *) echo "$source" ;; esac
  done
done
