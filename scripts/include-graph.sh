#!/usr/bin/env bash
# Prints which folders of src/ each folder's code includes headers from, in layer order, and
# fails when a folder includes a header of a folder above it in that order, or of a folder
# whose library its CMakeLists.txt does not name as a dependency.
set -euo pipefail
cd "$(dirname "$0")/../src"
layers=(platform base vfs config picture display text effects ui aua audio graphics3d screens app)
status=0
for i in "${!layers[@]}"; do
  dir=${layers[$i]}
  [ -d "$dir" ] || { echo "$dir: missing folder" >&2; status=1; continue; }
  used=$(grep -rhoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z0-9_]+/' "$dir" \
         | sed -E 's/.*"([a-z0-9_]+)\/$/\1/' | sort -u | grep -vx "$dir" || true)
  line="$dir:"
  for u in $used; do
    rank=-1
    for j in "${!layers[@]}"; do [ "${layers[$j]}" = "$u" ] && rank=$j; done
    if [ "$rank" -lt 0 ]; then
      line+=" $u(not a layer!)"; status=1
    elif [ "$rank" -gt "$i" ]; then
      line+=" $u(above!)"; status=1
    elif ! grep -qw "kova_$u" "$dir/CMakeLists.txt"; then
      line+=" $u(not a dependency in $dir/CMakeLists.txt!)"; status=1
    else
      line+=" $u"
    fi
  done
  echo "$line"
done
for dir in *; do
  [ -d "$dir" ] || continue
  case " ${layers[*]} " in *" $dir "*) ;; *) echo "$dir: folder not in the layer order" >&2; status=1 ;; esac
done
exit $status
