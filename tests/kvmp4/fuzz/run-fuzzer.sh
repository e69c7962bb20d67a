#!/usr/bin/env bash
# Builds the libFuzzer targets of the MP4 library and the sensor data model with clang in
# their own folder and runs one of them for a bounded time on a seed corpus from the
# fixture writer (camera files, or sensor-data buffers for sensor_fuzzer).
#   run-fuzzer.sh SOURCE_DIR BUILD_DIR FIXTURE_TOOL SECONDS [TARGET]
# Fails (never skips) when clang or its libFuzzer runtime is missing.
set -euo pipefail
SOURCE_DIR=$1
BUILD_DIR=$2
FIXTURE_TOOL=$3
SECONDS_TO_RUN=${4:-25}
TARGET=${5:-kvmp4_fuzzer}
case "$TARGET" in
  kvmp4_fuzzer) SEED_OPTION=--fuzz-seeds ;;
  sensor_fuzzer) SEED_OPTION=--sensor-seeds ;;
  *) echo "unknown fuzz target: $TARGET" >&2; exit 2 ;;
esac

fail() { echo "FUZZ SETUP FAILED: $*" >&2; exit 1; }

command -v clang++ >/dev/null || fail "clang++ is not installed (Debian packages clang and libclang-rt-14-dev)"
RUNTIME_DIR=$(clang++ --print-runtime-dir 2>/dev/null || true)
if ! ls "$RUNTIME_DIR"/libclang_rt.fuzzer*.a >/dev/null 2>&1; then
  FOUND=$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)
  [ -f "$FOUND" ] || fail "clang's libFuzzer runtime is missing (Debian package libclang-rt-14-dev)"
fi

LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S "$SOURCE_DIR/tests/kvmp4/fuzz" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ "${LAUNCHER[@]}" -DVARNESK_SOURCE_DIR="$SOURCE_DIR" >/dev/null \
    || fail "cannot configure the clang fuzzing build"
fi
cmake --build "$BUILD_DIR" >/dev/null || fail "cannot build the fuzzer"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/seeds" "$WORK/corpus" "$WORK/tmp"
"$FIXTURE_TOOL" "$SEED_OPTION" "$WORK/seeds" >/dev/null || fail "cannot write the seed corpus"

export KVMP4_FUZZ_TMP="$WORK/tmp"
# Leaks are checked after every input; the check at exit trips over Qt's threads.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:leak_check_at_exit=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# A finding is kept beside the fuzzing build for a person to replay:
#   kvmp4_fuzzer <artifact>   or   sensor_fuzzer <artifact>
mkdir -p "$BUILD_DIR/artifacts"
cd "$WORK"
"$BUILD_DIR/$TARGET" -max_total_time="$SECONDS_TO_RUN" -timeout=20 -rss_limit_mb=4096 \
  -artifact_prefix="$BUILD_DIR/artifacts/$TARGET-" \
  -use_value_profile=1 -print_final_stats=1 "$WORK/corpus" "$WORK/seeds"
