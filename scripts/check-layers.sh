#!/usr/bin/env bash
# Checks that each layer of the C++ core includes only itself and the layers
# below it. The layers are the top folders of core_folders.txt, bottom first:
# host/, loomkit/, kestrum_derive/, bridge/. Tests and test support count as
# part of their folder. The tools' folders outside the derive sit on a layer
# of the core too: format_model/ includes itself, loomkit/ and host/.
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

# A tool folder and the core layer it sits on.
tool_layers=("format_model:loomkit")

status=0
check_folder() {  # folder, the rank it may include up to, its own top folder
  local folder=$1 own=$2 top=$3 file included rank
  while IFS= read -r file; do
    while IFS= read -r included; do
      [ "${included%%/*}" = "$top" ] && continue
      rank=$(rank_of "$included")
      if [ -z "$rank" ] || [ "$rank" -gt "$own" ]; then
        echo "$file: includes \"$included\", outside the layers ${layers[*]:0:$((own + 1))}" >&2
        status=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done < <(find "$folder" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.def' -o -name '*.inc' \) | sort)
}

for folder in $folders; do
  check_folder "$folder" "$(rank_of "$folder")" "${folder%%/*}"
done
for entry in "${tool_layers[@]}"; do
  check_folder "${entry%%:*}" "$(rank_of "${entry#*:}")" "${entry%%:*}"
done
if [ "$status" -eq 0 ]; then echo "== layers: each folder includes only the layers below it"; fi
exit "$status"
