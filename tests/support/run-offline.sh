#!/bin/sh
# Runs a test command in a private network namespace that has only the loopback
# interface, so that nothing the program under test looks up or connects to can
# leave this machine. Local servers on 127.0.0.1 and Unix sockets keep working.
if unshare -n true 2>/dev/null && command -v ip >/dev/null 2>&1; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' run-offline "$@"
fi
echo "run-offline: no private network namespace here; running on the host network" >&2
exec "$@"
