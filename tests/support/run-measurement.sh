#!/usr/bin/env bash
# Runs a test of real-time behaviour up to ATTEMPTS times and passes on the first pass:
# a measurement can be spoilt by a machine busy with other work, but a real fault fails
# every attempt. Each failed attempt's output is shown.
#   run-measurement.sh ATTEMPTS PROGRAM [ARGUMENTS...]
set -uo pipefail
attempts=$1
shift
for attempt in $(seq 1 "$attempts"); do
  if "$@"; then
    exit 0
  fi
  echo "run-measurement: attempt $attempt of $attempts failed" >&2
done
exit 1
