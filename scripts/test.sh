#!/usr/bin/env bash
# Installs dependencies, builds everything and runs all tests; then builds
# the engine and the processor's state handling under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs their tests once more.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" -LE gui
# The editor tests paint real components and need a display.
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  ctest --test-dir build --output-on-failure -j"$jobs" -L gui

# Only what these tests need: under the sanitizers the JUCE modules alone
# take minutes to build.
sanitized_targets=(oq_engine_tests oq_state_tests)
sanitized_labels='^(engine|state)$'
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DOQ_PLUGIN=ON -DOQ_BENCH=OFF -DOQ_SANITIZE=ON
cmake --build build-sanitize -j"$jobs" --target "${sanitized_targets[@]}"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -L "$sanitized_labels"
