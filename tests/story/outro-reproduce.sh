#!/bin/bash
# Runs the story's outro script on a copy of itself and compares the movie it makes with the
# checked-in one, byte for byte.
set -euo pipefail
story="$1/src/morvel/resources/story"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/story" "$work/fonts"
cp "$story/make-outro.sh" "$work/story/"
cp "$1/src/morvel/resources/fonts/Montserrat-Bold.ttf" "$work/fonts/"
bash "$work/story/make-outro.sh"
cmp "$work/story/outro_ostrelbranding_1080.mp4" "$story/outro_ostrelbranding_1080.mp4"
cmp "$work/story/ic_mystory_outro_ostrel_small.png" "$story/ic_mystory_outro_ostrel_small.png"
echo "outro reproduced: $(stat -c %s "$story/outro_ostrelbranding_1080.mp4") bytes"
