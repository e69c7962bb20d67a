#!/bin/bash
# Runs a picture generator on a copy of itself and compares every picture it draws with the
# checked-in one, byte for byte.
# Usage: pictures-reproduce.sh <source folder> <resources folder inside it>
set -euo pipefail
resources="$1/$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Only the generator scripts, in their folders: every picture must come from them.
(cd "$resources" && find . -name '*.py' -exec cp --parents {} "$work/" \;)
# The copies find the shared drawing kit through PYTHONPATH.
PYTHONPATH="$1/scripts" python3 "$work/make-pictures.py"
count=0
while IFS= read -r picture; do
  cmp "$work/$picture" "$resources/$picture"
  count=$((count + 1))
done < <(cd "$work" && find . -name '*.png' | sort)
[ "$count" -gt 0 ] || { echo "the generator drew nothing"; exit 1; }
echo "$count pictures reproduced"
