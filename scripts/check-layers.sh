#!/usr/bin/env bash
# Checks that each layer of the C++ core includes only itself and the layers
# below it. The layers are the top folders of core_folders.txt, bottom first:
# host/, loomkit/, kestrum_derive/, bridge/. Tests and test support count as
# part of their folder.
set -euo pipefail
cd "$(dirname "$0")/.."

folders=$(scripts/core-sources.sh --folders)
layers=()
for folder in $folders; do
  top=${folder%%/*}
  case " ${layers[*]} " in *" $top "*) ;; *) layers+=("$top") ;; esac
done

rank_of() {  # path -> the rank of its top folder among the layers, or nothing
  local top=${1%%/*} i
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$top" ]; then echo "$i"; return; fi
  done
}

status=0
for folder in $folders; do
  own=$(rank_of "$folder")
  while IFS= read -r file; do
    while IFS= read -r included; do
      rank=$(rank_of "$included")
      if [ -z "$rank" ] || [ "$rank" -gt "$own" ]; then
        echo "$file: includes \"$included\", outside the layers ${layers[*]:0:$((own + 1))}" >&2
        status=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done < <(find "$folder" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.def' -o -name '*.inc' \) | sort)
done
if [ "$status" -eq 0 ]; then echo "== layers: each folder includes only the layers below it"; fi
exit "$status"
