#!/usr/bin/env bash
# Configures and builds the programs and tests with Ninja into build/, then the sanitizer
# builds the tests run: build/tsan (ThreadSanitizer, the file manager's and the skins' concurrency tests) and
# build/asan (clang with AddressSanitizer and UndefinedBehaviorSanitizer: the core libraries'
# tests, the fuzz targets and their seed corpora). Arguments are CMake options for every build.
# VARNESK_SANITIZER_BUILDS=0 builds the main build only; VARNESK_BUILD_TARGETS="a b" builds only
# those targets of it (and what they need).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SANITIZER_BUILDS=${VARNESK_SANITIZER_BUILDS:-1}
read -r -a TARGETS <<< "${VARNESK_BUILD_TARGETS:-}"
JOBS=$(nproc)

# Configures a build folder when it has none or when its options differ from the last
# configuration's. A change to a CMake file is picked up by the build step itself: Ninja
# reruns CMake when any file the configuration read has changed.
configure() {
  local dir=$1
  shift
  local options="$*"
  local stamp="$dir/.varnesk-configure-options"
  if [ -f "$dir/build.ninja" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$options" ]; then
    return 0
  fi
  rm -f "$stamp"
  cmake -S . -B "$dir" -G Ninja "$@"
  echo "$options" > "$stamp"
}

# The tests' time factor (README) also scales CTest's limits: a changed factor configures again.
SCALE=(-UVARNESK_TEST_TIME_SCALE)
if [ -n "${VARNESK_TEST_TIME_SCALE:-}" ]; then
  SCALE=("-DVARNESK_TEST_TIME_SCALE=$VARNESK_TEST_TIME_SCALE")
fi
configure "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${SCALE[@]}" "$@"
if [ ${#TARGETS[@]} -gt 0 ]; then
  cmake --build "$BUILD_DIR" --parallel "$JOBS" --target "${TARGETS[@]}"
else
  cmake --build "$BUILD_DIR" --parallel "$JOBS"
fi

if [ "$SANITIZER_BUILDS" = 0 ]; then
  exit 0
fi

configure "$BUILD_DIR/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNESK_SANITIZE=thread "$@"
cmake --build "$BUILD_DIR/tsan" --parallel "$JOBS" --target tst_videofilesmanager tst_playbackengine tst_skin tst_transcoder tst_storyclips

configure "$BUILD_DIR/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNESK_SANITIZE=address \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "$@"
cmake --build "$BUILD_DIR/asan" --parallel "$JOBS" --target sanitizer-tests fuzzers tst_playbackengine tst_transcoder tst_storyplayer tst_storyjoin
