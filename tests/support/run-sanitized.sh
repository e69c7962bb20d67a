#!/bin/sh
# Runs a test executable of the address build (AddressSanitizer and UndefinedBehaviorSanitizer):
#   run-sanitized.sh EXECUTABLE [ARGUMENTS...]
# The first report stops the test with a failing exit code.
if [ ! -x "$1" ]; then
  echo "run-sanitized: $1 is missing; scripts/build.sh builds the address build" >&2
  exit 1
fi
supp="$(dirname "$0")/sanitizer"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:exitcode=66:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=66"
# A sanitizer build runs several times slower: the tests' deadlines are three times theirs.
VARNESK_TEST_TIME_SCALE=$(awk -v scale="${VARNESK_TEST_TIME_SCALE:-1}" 'BEGIN { if (scale + 0 <= 0) scale = 1; print scale * 3 }')
export VARNESK_TEST_TIME_SCALE
# Without address randomisation: the sanitizer runtime of this compiler cannot always map its
# shadow memory next to the high-entropy layouts of current kernels.
exec setarch "$(uname -m)" -R "$@"
