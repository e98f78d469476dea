#!/usr/bin/env bash
# The layer rule of src/: a folder may include its own headers and those of the folders below
# it, never one above. Every quoted include names its folder. Prints each offending include
# and exits with 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# Bottom to top; app and cli are both on top and never include each other.
LAYERS=(util model files stats print config server update desktop app cli)

rank() {
  local i
  for i in "${!LAYERS[@]}"; do
    if [ "${LAYERS[$i]}" = "$1" ]; then
      echo "$i"
      return
    fi
  done
  echo -1
}

status=0
while IFS= read -r -d '' file; do
  folder=${file#src/}
  folder=${folder%%/*}
  own=$(rank "$folder")
  if [ "$own" -lt 0 ]; then
    echo "$file: Ordner '$folder' steht in keiner Schicht von scripts/check-layers.sh" >&2
    status=1
    continue
  fi
  while IFS= read -r line; do
    number=${line%%:*}
    target=${line#*:}
    target=${target#*\"}
    target=${target%%\"*}
    if [[ "$target" != */* ]]; then
      echo "$file:$number: #include \"$target\" nennt keinen Ordner" >&2
      status=1
      continue
    fi
    layer=${target%%/*}
    other=$(rank "$layer")
    if [ "$other" -lt 0 ]; then
      echo "$file:$number: #include \"$target\" führt in keinen Ordner von src/" >&2
      status=1
    elif [ "$other" -gt "$own" ] || { [ "$folder" = cli ] && [ "$layer" = app ]; }; then
      echo "$file:$number: $folder darf $layer nicht einbinden (#include \"$target\")" >&2
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find src \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) -print0 | sort -z)

if [ "$status" -eq 0 ]; then
  echo "check-layers: jede Einbindung zeigt auf die eigene oder eine tiefere Schicht."
fi
exit "$status"
