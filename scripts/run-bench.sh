#!/usr/bin/env bash
# Builds (when needed) and runs the benchmarks, printing each figure with its ratio and target.
# Usage: scripts/run-bench.sh [builddir]
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUNO_WERROR=ON
fi
cmake --build "$build" -j "$(nproc)" --target bench_webdav bench_dashboard bench_dashboard_files bench_mount bench_start
"$build/bench/bench_webdav"
"$build/bench/bench_dashboard"
"$build/bench/bench_dashboard_files"
"$build/bench/bench_mount"
"$build/bench/bench_start"
