#!/usr/bin/env bash
# Runs one fuzz target of the address build from its seed corpus for a fixed time:
#   tests/fuzz/run.sh TARGET SECONDS [CORPUS_FOLDER]
# TARGET is account, caminfo, cardscan, config, exif, kvmp4, kvmp4table, librarydb, manifest, movie, package, sensor
# or volumelabel. New inputs go to CORPUS_FOLDER when given
# (kept for the next run), else to a folder removed at the end. A finding (crash, sanitizer report,
# failed check, timeout, memory blow-up) fails the run; its input is kept in
# <address build>/fuzz-artifacts/TARGET/ and replays with "<address build>/bin/TARGET_fuzzer FILE".
# scripts/build.sh builds the address build (build/asan; VARNESK_ASAN_BUILD_DIR names another).
set -euo pipefail
TARGET=${1:?usage: run.sh TARGET SECONDS [CORPUS_FOLDER]}
SECONDS_TO_RUN=${2:?usage: run.sh TARGET SECONDS [CORPUS_FOLDER]}
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
ASAN_DIR=${VARNESK_ASAN_BUILD_DIR:-$SOURCE_DIR/${BUILD_DIR:-build}/asan}
FUZZER="$ASAN_DIR/bin/${TARGET}_fuzzer"
SEEDS="$ASAN_DIR/fuzz-seeds/$TARGET"

fail() { echo "fuzz: $*" >&2; exit 1; }
[ -x "$FUZZER" ] || fail "$FUZZER is missing; scripts/build.sh builds it"
[ -d "$SEEDS" ] || fail "the seed corpus $SEEDS is missing; scripts/build.sh writes it"

# In memory where the machine has a memory-backed folder: a target writes every input to a
# file, and libFuzzer every new input to the corpus.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  WORK=$(mktemp -d -p /dev/shm varnesk-fuzz.XXXXXX)
else
  WORK=$(mktemp -d)
fi
trap 'rm -rf "$WORK"' EXIT
CORPUS=${3:-$WORK/corpus}
mkdir -p "$CORPUS" "$ASAN_DIR/fuzz-artifacts/$TARGET"

# The targets' own files (HOME, XDG folders, the input as a file) go below $WORK.
export TMPDIR="$WORK"
export QT_QPA_PLATFORM=offscreen
# Leaks are checked after every input; the check at exit trips over Qt's threads.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:leak_check_at_exit=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$WORK"
# Without address randomisation: see tests/support/run-sanitized.sh.
# Inputs of the MP4 reader are cut at 64 KiB: the moov box and the start of the media
# reach nearly the coverage of whole files, at about fifty times the inputs a second.
EXTRA=()
case "$TARGET" in
  kvmp4) EXTRA+=(-max_len=65536) ;;
  # The file without its highlight table: the target puts a whole one back.
  kvmp4table) EXTRA+=(-max_len=65536) ;;
esac
# The corpus folder is this run's alone: no rereading it for inputs other runs added.
setarch "$(uname -m)" -R "$FUZZER" -max_total_time="$SECONDS_TO_RUN" -timeout=20 -rss_limit_mb=4096 -reload=0 \
  "${EXTRA[@]}" \
  -artifact_prefix="$ASAN_DIR/fuzz-artifacts/$TARGET/" -use_value_profile=1 -print_final_stats=1 \
  "$CORPUS" "$SEEDS"
