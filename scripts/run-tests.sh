#!/usr/bin/env bash
# Runs every CTest label that CI can run. Tests start and stop (by PID) the services they need.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600 ${CTEST_ARGS:-}
