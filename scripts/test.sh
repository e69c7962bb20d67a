#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
cd "${BUILD_DIR:-build}"
# Two tests more than processors: many tests spend part of their time waiting (on sound played
# in real time, on servers and programs they start), and the two more fill those waits.
ctest --output-on-failure --parallel "$(($(nproc) + 2))" "$@"
