#!/usr/bin/env bash
# Builds the live-screen benchmarks (bench/UI/Live) without sanitizers and runs them on a
# virtual X display (Xvfb, xcb) inside a network namespace of their own: the RTSP fixture
# server and every client talk over loopback only. Arguments go to the benchmark
# (e.g. --benchmark_filter=Grid). VTL_BENCH_WARMUP and VTL_BENCH_SECONDS set the warm-up
# and the measured window of each turn (3 s and 10 s). VTL_BENCH_TARGET runs another
# screen's benchmark the same way (bench_ui_playback: the playback screen).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VTL_BENCH_BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVTL_BUILD_TESTS=OFF >/dev/null
target=${VTL_BENCH_TARGET:-bench_ui_live}
cmake --build "$build" -j "${VTL_JOBS:-3}" --target "$target" >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home QT_QPA_PLATFORM=xcb unshare -n sh -c 'ip link set lo up && xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"' \
  "$build/bench/$target" "$@"
