#!/usr/bin/env bash
# Builds the camera-file manager's test with ThreadSanitizer in a build folder of its own
# and runs its concurrency case: many threads reading and writing highlights of the same
# and of different files at once. Any reported race fails the test.
set -euo pipefail
source_dir=$1
build_dir=$2
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" > "$build_dir.configure.log" 2>&1 \
    || { cat "$build_dir.configure.log"; exit 1; }
fi
cmake --build "$build_dir" --target tst_videofilesmanager > "$build_dir.build.log" 2>&1 \
  || { tail -50 "$build_dir.build.log"; exit 1; }
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$(dirname "$0")/tsan.supp"
export QT_QPA_PLATFORM=offscreen
# Without address randomisation: the sanitizer runtime of this compiler cannot always map its
# shadow memory next to the high-entropy layouts of current kernels.
exec setarch "$(uname -m)" -R "$build_dir/tests-bin/tst_videofilesmanager" concurrentAccessKeepsFilesValid
