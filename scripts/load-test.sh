#!/usr/bin/env bash
# The whole suite under load: three ctest runs in a row, each with twice as many tests at
# once as there are cores, while a from-scratch build (no ccache) keeps the cores busy.
# A test whose verdict depends on machine speed fails here first. Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
export VTL_BUILD_DIR=${VTL_BUILD_DIR:-build/test}
NOISE_JOBS=${VTL_NOISE_JOBS:-$(nproc)}
NOISE_DIR=build/load-noise

bash scripts/install-deps.sh
cmake -S . -B "$VTL_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVTL_SANITIZE=ON >/dev/null
cmake --build "$VTL_BUILD_DIR" -j "${VTL_JOBS:-$(nproc)}"

# The parallel build: the program again and again, compiled from nothing, in a process
# group of its own so that it ends with this script.
setsid bash -c '
  while true; do
    rm -rf "$0"
    CCACHE_DISABLE=1 cmake -S . -B "$0" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVTL_BUILD_TESTS=OFF -DVTL_BUILD_BENCH=OFF >/dev/null 2>&1
    CCACHE_DISABLE=1 nice -n 5 cmake --build "$0" -j "$1" >/dev/null 2>&1
  done' "$NOISE_DIR" "$NOISE_JOBS" &
noise=$!
stop_noise() {
  kill -- -"$noise" 2>/dev/null || true
  wait "$noise" 2>/dev/null || true
  rm -rf "$NOISE_DIR"
}
trap stop_noise EXIT

status=0
VTL_CTEST_RUNS=${VTL_CTEST_RUNS:-3} VTL_CTEST_JOBS=$((2 * $(nproc))) VTL_SKIP_FUZZ=${VTL_SKIP_FUZZ:-1} bash scripts/test.sh "$@" || status=$?
stop_noise
trap - EXIT
echo "load run: $([ $status -eq 0 ] && echo passed || echo FAILED)"
exit $status
