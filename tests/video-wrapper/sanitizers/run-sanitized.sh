#!/usr/bin/env bash
# Builds the playback engine's test with a sanitizer in a build folder of its own and runs
# the named cases. thread: ThreadSanitizer, any race fails; address: AddressSanitizer with
# LeakSanitizer, any bad access or leak fails.
#   run-sanitized.sh SOURCE_DIR BUILD_DIR thread|address CASE...
set -euo pipefail
source_dir=$1
build_dir=$2
sanitizer=$3
shift 3
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=$sanitizer -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitizer" > "$build_dir.configure.log" 2>&1 \
    || { cat "$build_dir.configure.log"; exit 1; }
fi
cmake --build "$build_dir" --target tst_playbackengine > "$build_dir.build.log" 2>&1 \
  || { tail -50 "$build_dir.build.log"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$here/tsan.supp"
export ASAN_OPTIONS="detect_leaks=1 exitcode=66"
export LSAN_OPTIONS="suppressions=$here/lsan.supp"
export VARNESK_SOURCE_DIR=$source_dir
status=0
for case in "$@"; do
  # Without address randomisation: the sanitizer runtime of this compiler cannot always map
  # its shadow memory next to the high-entropy layouts of current kernels.
  setarch "$(uname -m)" -R "$build_dir/tests-bin/tst_playbackengine" "$case" || status=$?
  [ "$status" -eq 0 ] || break
done
exit "$status"
