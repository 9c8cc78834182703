#!/bin/bash
# Fails when a file of pelvane/library includes a header of a later layer, or when a module is missing from the
# layer list. The list is the one in the README's "Layout" section: each numbered item "N. **Name** (`module`, ...)".
# Usage: layers_test.sh SOURCE_DIR
set -u
root=${1:?usage: layers_test.sh SOURCE_DIR}
library="$root/pelvane/library"

# Pairs that still run upward, each with the move that ends it. An entry here is a debt, not a permission.
known_exceptions=()

declare -A layer_of
while IFS= read -r line; do
  number=${line%%.*}
  modules=$(sed -n 's/^[0-9]*\. \*\*[^*]*\*\* (\([^)]*\)).*/\1/p' <<<"$line" | grep -o '`[^`]*`' | tr -d '`')
  for module in $modules; do layer_of[$module]=$number; done
done < <(sed -n '/^## Layout/,/^## /p' "$root/README.md" | grep -E '^[0-9]+\. \*\*')

if [ ${#layer_of[@]} -eq 0 ]; then
  echo "no layer list found in $root/README.md" >&2
  exit 1
fi

failures=0
for file in "$library"/*.h "$library"/*.cpp; do
  name=$(basename "$file")
  module=${name%.*}
  module=${module%_detail}  # a module's detail header belongs to it
  own=${layer_of[$module]:-}
  if [ -z "$own" ]; then
    echo "pelvane/library/$name: module '$module' is in no layer of the README's list" >&2
    failures=$((failures + 1))
    continue
  fi
  for included in $(sed -n 's|^#include "pelvane/library/\([^"]*\)\.h".*|\1|p' "$file"); do
    included=${included%_detail}
    theirs=${layer_of[$included]:-}
    if [ -z "$theirs" ]; then
      echo "pelvane/library/$name includes $included.h, which is in no layer of the README's list" >&2
      failures=$((failures + 1))
    elif [ "$theirs" -gt "$own" ]; then
      known=no
      for exception in "${known_exceptions[@]}"; do [ "$exception" = "$name $included" ] && known=yes; done
      if [ $known = no ]; then
        echo "pelvane/library/$name (layer $own) includes $included.h of the later layer $theirs" >&2
        failures=$((failures + 1))
      fi
    fi
  done
done
[ $failures -eq 0 ] && echo "every include of pelvane/library runs down the layer list"
[ $failures -eq 0 ]
