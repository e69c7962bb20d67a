#!/usr/bin/env bash
# Runs named cases of a video test of a sanitizer build (the playback engine's unless
# --program names another) (build/tsan or
# build/asan, both made by scripts/build.sh). thread: ThreadSanitizer, any race fails;
# address: AddressSanitizer and UndefinedBehaviorSanitizer with LeakSanitizer, any bad
# access, undefined operation or leak fails.
#   run-sanitized.sh [--program TEST] BUILD_DIR thread|address CASE...
set -euo pipefail
program=tst_playbackengine
if [ "${1:-}" = "--program" ]; then
  program=$2
  shift 2
fi
build_dir=$1
sanitizer=$2
shift 2
test_program="$build_dir/tests-bin/$program"
if [ ! -x "$test_program" ]; then
  echo "run-sanitized: $test_program is missing; scripts/build.sh builds the $sanitizer build" >&2
  exit 1
fi
here=$(cd "$(dirname "$0")" && pwd)
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$here/tsan.supp"
export ASAN_OPTIONS="detect_leaks=1 halt_on_error=1 exitcode=66 fast_unwind_on_malloc=0"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp"
# A sanitizer build runs several times slower: the tests' deadlines are three times theirs.
VARNESK_TEST_TIME_SCALE=$(awk -v scale="${VARNESK_TEST_TIME_SCALE:-1}" 'BEGIN { if (scale + 0 <= 0) scale = 1; print scale * 3 }')
export VARNESK_TEST_TIME_SCALE
status=0
for case in "$@"; do
  # Without address randomisation: the sanitizer runtime of this compiler cannot always map
  # its shadow memory next to the high-entropy layouts of current kernels.
  setarch "$(uname -m)" -R "$test_program" "$case" || status=$?
  [ "$status" -eq 0 ] || break
done
exit "$status"
