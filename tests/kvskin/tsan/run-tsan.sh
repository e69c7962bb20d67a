#!/usr/bin/env bash
# Runs the skin test of the ThreadSanitizer build (build/tsan, built by scripts/build.sh) on
# its threads case: several threads laying out and drawing their own skins while the main
# thread switches the unit system. Any reported race fails the test.
#   run-tsan.sh TSAN_BUILD_DIR
set -euo pipefail
build_dir=$1
test_program="$build_dir/tests-bin/tst_skin"
if [ ! -x "$test_program" ]; then
  echo "run-tsan: $test_program is missing; scripts/build.sh builds the thread build" >&2
  exit 1
fi
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$(dirname "$0")/tsan.supp"
export QT_QPA_PLATFORM=offscreen
# Without address randomisation: the sanitizer runtime of this compiler cannot always map its
# shadow memory next to the high-entropy layouts of current kernels.
exec setarch "$(uname -m)" -R "$test_program" threadsDrawTheirOwnSkins
