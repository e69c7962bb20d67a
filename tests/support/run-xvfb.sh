#!/bin/sh
# Runs a test command under an X server of its own (Xvfb, 1920 x 1080, 24 bits). The server
# takes a free display number itself (-displayfd) and tells it here, so that tests started at
# the same moment never pick one number twice, and a lock left by a dead server costs nothing.
# The server does not reset when its last client goes (-noreset): a test starts and ends
# programs one after the other, and one that connects during a reset is refused.
# The command's exit code is this script's; the server ends with it.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/run-xvfb.XXXXXX") || exit 1
mkfifo "$dir/display" || exit 1
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1920x1080x24 3>"$dir/display" 2>"$dir/server.log" &
server=$!
display=$(head -n 1 "$dir/display")
if [ -z "$display" ]; then
  echo "run-xvfb: the X server did not start:" >&2
  cat "$dir/server.log" >&2
  rm -rf "$dir"
  exit 1
fi
DISPLAY=":$display" "$@"
result=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit "$result"
