#!/usr/bin/env bash
# The whole suite under load: three ctest runs in a row, each with twice as many tests at
# once as there are cores, while a sanitized from-scratch build (no ccache) and a busy loop
# on every core, both at normal priority, keep the machine overloaded. A test whose verdict
# depends on machine speed fails here first. Arguments go to ctest. The load average seen
# during the runs is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
export VTL_BUILD_DIR=${VTL_BUILD_DIR:-build/test}
CORES=$(nproc)
NOISE_JOBS=${VTL_NOISE_JOBS:-$CORES}
NOISE_DIR=build/load-noise
LOAD_LOG=$(mktemp /tmp/vistrel-load.XXXXXX)

bash scripts/install-deps.sh
cmake -S . -B "$VTL_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVTL_SANITIZE=ON >/dev/null
cmake --build "$VTL_BUILD_DIR" -j "${VTL_JOBS:-$CORES}"

# The noise, in a process group of its own so that it ends with this script: the program
# built again and again from nothing with the sanitizers, one busy loop per core, and a
# sample of the load average every ten seconds.
setsid bash -c '
  dir=$0 jobs=$1 cores=$2 log=$3
  for _ in $(seq "$cores"); do
    bash -c "while :; do :; done" &
  done
  while true; do uptime >>"$log"; sleep 10; done &
  while true; do
    rm -rf "$dir"
    CCACHE_DISABLE=1 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVTL_SANITIZE=ON \
      -DVTL_BUILD_TESTS=OFF -DVTL_BUILD_BENCH=OFF >/dev/null 2>&1
    CCACHE_DISABLE=1 cmake --build "$dir" -j "$jobs" >/dev/null 2>&1
  done' "$NOISE_DIR" "$NOISE_JOBS" "$CORES" "$LOAD_LOG" &
noise=$!
stop_noise() {
  kill -- -"$noise" 2>/dev/null || true
  wait "$noise" 2>/dev/null || true
  rm -rf "$NOISE_DIR"
}
trap 'stop_noise; rm -f "$LOAD_LOG"' EXIT

status=0
VTL_CTEST_RUNS=${VTL_CTEST_RUNS:-3} VTL_CTEST_JOBS=$((2 * CORES)) VTL_SKIP_FUZZ=${VTL_SKIP_FUZZ:-1} bash scripts/test.sh "$@" || status=$?
stop_noise
# One-minute load averages sampled during the runs.
awk -F'load average: ' 'NF > 1 { split($2, a, ", "); v = a[1] + 0; n++; s += v; if (n == 1 || v < lo) lo = v; if (v > hi) hi = v }
  END { if (n) printf "load average (1 min) during the runs: min %.1f, mean %.1f, max %.1f on %d cores\n", lo, s / n, hi, '"$CORES"' }' "$LOAD_LOG"
echo "load run: $([ $status -eq 0 ] && echo passed || echo FAILED)"
exit $status
