#!/usr/bin/env bash
# Installs dependencies, builds everything and runs all tests; builds the
# engine and its tests with Clang, with the plain lanes, and for 64-bit ARM
# with GCC and Clang, running the ARM builds under qemu; then runs the engine tests, the
# processor's tests and the editor tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer.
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

# The engine alone with Clang, and cross-built for aarch64 (NEON lanes) with
# GCC and Clang, its tests run under qemu. The exhaustive sine sweeps stay
# native: emulated, each would take most of an hour.
cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DOQ_PLUGIN=OFF -DOQ_BENCH=OFF -DOQ_EXHAUSTIVE_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-clang -j"$jobs" --target oq_engine_tests
ctest --test-dir build-clang --output-on-failure -j"$jobs" -L '^engine$'
# The plain lanes, as a CPU with neither SSE nor NEON would run them.
cmake -S . -B build-plain -DCMAKE_BUILD_TYPE=Release -DOQ_PLUGIN=OFF -DOQ_BENCH=OFF -DOQ_EXHAUSTIVE_TESTS=OFF \
  -DCMAKE_CXX_FLAGS=-DOQ_LANES_PLAIN
cmake --build build-plain -j"$jobs" --target oq_engine_tests
ctest --test-dir build-plain --output-on-failure -j"$jobs" -L '^engine$'
for compiler in gcc clang; do
  cmake -S . -B "build-aarch64-$compiler" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DOQ_CROSS_COMPILER="$compiler" \
    -DOQ_GTEST_SOURCE=/usr/src/googletest -DOQ_EXHAUSTIVE_TESTS=OFF -DOQ_PLUGIN=OFF -DOQ_BENCH=OFF
  cmake --build "build-aarch64-$compiler" -j"$jobs" --target oq_engine_tests
  ctest --test-dir "build-aarch64-$compiler" --output-on-failure -j"$jobs" -L '^engine$'
done

# One sanitizer build for all of them, and only what they need: the JUCE
# modules alone take minutes to build there. The application is not built,
# so its smoke test stays out.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DOQ_PLUGIN=ON -DOQ_BENCH=OFF -DOQ_SANITIZE=ON
cmake --build build-sanitize -j"$jobs" --target oq_engine_tests oq_state_tests oq_plugin_tests oq_editor_tests
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -L '^(engine|state|plugin)$' -E '^standalone_smoke$'
# The editor's lifetimes (menus open when it goes, callbacks that outlive it).
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -L gui
