#!/usr/bin/env bash
# Builds every benchmark, runs them one after the other and prints their result lines as one
# table (name, ours, reference, ratio, target, held, tool-started reference), with the
# machine's load before and after the run and beside each bench.
#
#   bench/run-all.sh [BUILD_DIR]          (default: build)
#
# VARNESK_BENCH_CPUS       processors each bench is pinned to (default 0-3)
# VARNESK_BENCH_BUSY_CPUS  processors the grid bench keeps busy while it scrolls (default 4-7;
#                          empty for none)
# VARNESK_BENCH_ONLY       names of the benches to run (such as "playback_decode library_grid")
# VARNESK_BENCH_LOGS       folder for each bench's whole output (default BUILD_DIR/bench-logs/TIME)
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
CPUS=${VARNESK_BENCH_CPUS:-0-3}
BUSY=${VARNESK_BENCH_BUSY_CPUS-4-7}
LOGS=${VARNESK_BENCH_LOGS:-$BUILD_DIR/bench-logs/$(date -u +%Y%m%dT%H%M%SZ)}

ALL=(kvmp4_read highlight_edit sensor_load card_scan card_page db_insert story_save library_load library_grid playback_decode
     render highlight_scrub highlight_start skin_render story_thumbnails story_load transcode transcode_overlay
     highlight_export join mix story_export import idle)
read -r -a BENCHES <<< "${VARNESK_BENCH_ONLY:-${ALL[*]}}"

targets=()
for bench in "${BENCHES[@]}"; do
  targets+=("bench_$bench")
done
if [ ! -f "$BUILD_DIR/build.ninja" ] && [ ! -f "$BUILD_DIR/Makefile" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo || exit 1
fi
cmake --build "$BUILD_DIR" --parallel 4 --target "${targets[@]}" || exit 1
mkdir -p "$LOGS"

load() { cut -d' ' -f1-3 /proc/loadavg; }
LOAD_BEFORE=$(load)
STARTED=$(date -u +%FT%TZ)
failed=()
for bench in "${BENCHES[@]}"; do
  # Without a display of their own the benches draw offscreen; three need X (under xvfb-run).
  command=(env QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" taskset -c "$CPUS" "$BUILD_DIR/bench-bin/bench_$bench")
  case $bench in
    render | highlight_start) command=(xvfb-run -a taskset -c "$CPUS" "$BUILD_DIR/bench-bin/bench_$bench") ;;
    idle) command=(xvfb-run -a -s "-screen 0 1920x1200x24" taskset -c "$CPUS" "$BUILD_DIR/bench-bin/bench_idle") ;;
    library_grid) command=(env VARNESK_BENCH_HIGHLIGHTS=1 VARNESK_BENCH_BUSY_CPUS="$BUSY" "${command[@]}" 10000) ;;
  esac
  begin=$(date +%s)
  "${command[@]}" > "$LOGS/$bench.log" 2>&1
  status=$?
  [ "$status" = 0 ] || failed+=("$bench")
  printf '%-18s exit %d, %4d s, load %s\n' "$bench" "$status" $(( $(date +%s) - begin )) "$(load)"
done
LOAD_AFTER=$(load)

echo
echo "run of $STARTED on processors $CPUS (grid bench: $BUSY kept busy); load before $LOAD_BEFORE, after $LOAD_AFTER"
printf '| %-32s | %12s | %12s | %6s | %8s | %4s | %12s |\n' name ours reference ratio target held "tool-started"
printf '|%s|%s|%s|%s|%s|%s|%s|\n' "----------------------------------" "--------------" "--------------" \
  "--------" "----------" "------" "--------------"
for bench in "${BENCHES[@]}"; do
  grep -h '^RESULT' "$LOGS/$bench.log" | sed 's/^RESULT //'
done
echo "logs: $LOGS"
[ ${#failed[@]} = 0 ] || { echo "failed: ${failed[*]}"; exit 1; }
