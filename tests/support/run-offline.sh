#!/bin/sh
# Runs a test command in a private network namespace that has only the loopback
# interface, so that nothing the program under test looks up or connects to can
# leave this machine. Local servers on 127.0.0.1 and Unix sockets keep working.
# Where no namespace can be made the command runs on the host network, except under CI
# (CI=true), where that fails the test: CI must never reach off the machine unnoticed.
if unshare -n true 2>/dev/null && command -v ip >/dev/null 2>&1; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' run-offline "$@"
fi
if [ "${CI:-}" = "true" ]; then
  echo "run-offline: no private network namespace here (unshare -n and ip needed); under CI this fails" >&2
  exit 1
fi
echo "run-offline: no private network namespace here; running on the host network" >&2
exec "$@"
