#!/usr/bin/env bash
# Installs what is missing, builds the two programs (not the tests) and starts the desktop program
# (under a virtual X server when no display is available). Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
VARNESK_SANITIZER_BUILDS=0 VARNESK_BUILD_TARGETS="korvane-ostrel-morvel korvane-ostrel-tandrel" \
  bash scripts/build.sh
PROGRAM="${BUILD_DIR:-build}/bin/korvane-ostrel-morvel"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$PROGRAM" "$@"
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$PROGRAM" "$@"
