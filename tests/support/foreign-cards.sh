#!/usr/bin/env bash
# Camera cards that belong to no test, for checking by hand that the test suite leaves them
# alone: two exFAT card images written by the card-fixture tool, attached to loop devices and
# mounted through exfat-fuse on this machine (outside every test), one labelled KV_CAM and one
# without a label, as a card in the reader or another job's card images would be.
#
#   foreign-cards.sh mount FOLDER     make and mount both cards below FOLDER, note their state
#   foreign-cards.sh check FOLDER     both still mounted, labels and every file unchanged
#   foreign-cards.sh unmount FOLDER   unmount and detach both (run it whatever check said)
#
# Needs root, loop devices, mkfs.exfat, blkid and mount.exfat-fuse; the card-fixture tool
# is taken from BUILD_DIR (default build). A typical run:
#   bash tests/support/foreign-cards.sh mount /tmp/foreign
#   bash scripts/test.sh
#   bash tests/support/foreign-cards.sh check /tmp/foreign
#   bash tests/support/foreign-cards.sh unmount /tmp/foreign
set -euo pipefail
cd "$(dirname "$0")/../.."
action=${1:-}
folder=${2:-}
if [ -z "$action" ] || [ -z "$folder" ]; then
  sed -n '2,16p' "$0" >&2
  exit 2
fi
fixture=${BUILD_DIR:-build}/bin/card-fixture
cards=(labelled unlabelled)

label_of() { [ "$1" = labelled ] && echo KV_CAM || echo ""; }

# The label the volume on a loop device carries now (empty when it has none).
read_label() { blkid -p -o value -s LABEL "$1" 2> /dev/null || true; }

# Every file below a folder with its checksum, in a stable order.
manifest() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }

is_mounted() { findmnt -rn -M "$1" > /dev/null; }

case "$action" in
mount)
  [ -x "$fixture" ] || { echo "no $fixture: build first (bash scripts/build.sh)" >&2; exit 1; }
  mkdir -p "$folder"
  for card in "${cards[@]}"; do
    image=$folder/$card.img
    point=$folder/$card
    truncate -s 64M "$image"
    if [ "$card" = labelled ]; then
      mkfs.exfat -L KV_CAM "$image" > /dev/null
    else
      mkfs.exfat "$image" > /dev/null
    fi
    loop=$(losetup --find --show "$image")
    echo "$loop" > "$folder/$card.loop"
    mkdir -p "$point"
    mount.exfat-fuse "$loop" "$point" > /dev/null
    "$fixture" "$point" --videos 2 --photos 2 --burst 1 --continuous 0 > /dev/null
    sync
    manifest "$point" > "$folder/$card.files"
    echo "$(read_label "$loop")" > "$folder/$card.label"
    echo "$card card: $loop on $point, label '$(cat "$folder/$card.label")', $(wc -l < "$folder/$card.files") files"
  done
  ;;
check)
  failed=0
  for card in "${cards[@]}"; do
    point=$folder/$card
    loop=$(cat "$folder/$card.loop")
    if ! is_mounted "$point"; then
      echo "FAIL: the $card card is no longer mounted on $point" >&2
      failed=1
      continue
    fi
    label=$(read_label "$loop")
    if [ "$label" != "$(label_of "$card")" ]; then
      echo "FAIL: the $card card's label is '$label', was '$(label_of "$card")'" >&2
      failed=1
    fi
    if ! diff <(manifest "$point") "$folder/$card.files" > /dev/null; then
      echo "FAIL: files of the $card card changed:" >&2
      diff <(manifest "$point") "$folder/$card.files" >&2 || true
      failed=1
    fi
  done
  [ "$failed" = 0 ] && echo "both cards still mounted, labels and files unchanged"
  exit "$failed"
  ;;
unmount)
  for card in "${cards[@]}"; do
    point=$folder/$card
    if is_mounted "$point"; then umount "$point"; fi
    if [ -f "$folder/$card.loop" ]; then
      loop=$(cat "$folder/$card.loop")
      losetup -d "$loop" 2> /dev/null || true
    fi
    rm -f "$folder/$card.img" "$folder/$card.loop" "$folder/$card.files" "$folder/$card.label"
    rmdir "$point" 2> /dev/null || true
  done
  rmdir "$folder" 2> /dev/null || true
  echo "both cards unmounted and detached"
  ;;
*)
  sed -n '2,16p' "$0" >&2
  exit 2
  ;;
esac
