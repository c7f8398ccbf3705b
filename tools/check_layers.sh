#!/usr/bin/env bash
# Fails when a subsystem folder includes a header of a folder above it.
# Layers, lowest first: core data script render objects shell. Every
# spelling counts: "layer/x.h", <layer/x.h> and "../layer/x.h".
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
layers=(core data script render objects shell)
status=0
for ((i = 0; i < ${#layers[@]}; i++)); do
  dir="$root/${layers[$i]}"
  [ -d "$dir" ] || continue
  for ((j = i + 1; j < ${#layers[@]}; j++)); do
    hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](\.\./)*${layers[$j]}/" "$dir" \
             --include='*.h' --include='*.cpp' || true)
    if [ -n "$hits" ]; then
      echo "${layers[$i]}/ includes ${layers[$j]}/:"
      echo "$hits"
      status=1
    fi
  done
done
exit $status
