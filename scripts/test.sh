#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test in a network namespace of its own
# with a private home folder and a real, unlocked keyring. Then runs each fuzzer
# for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
bash scripts/install-deps.sh

# For development: VTL_BUILD_DIR picks another build folder, VTL_TARGETS builds only
# the named targets, VTL_SKIP_FUZZ=1 skips the fuzzers; arguments go to ctest.
JOBS=${VTL_JOBS:-$(nproc)}
export VTL_BUILD_DIR=${VTL_BUILD_DIR:-build/test}
cmake -S . -B "$VTL_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVTL_SANITIZE=ON >/dev/null
# shellcheck disable=SC2086
cmake --build "$VTL_BUILD_DIR" -j "$JOBS" ${VTL_TARGETS:+--target $VTL_TARGETS}
if [ -f fuzz/CMakeLists.txt ] && [ "${VTL_SKIP_FUZZ:-0}" != 1 ]; then
  CC=clang CXX=clang++ cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/fuzz -j "$JOBS"
else
  export VTL_SKIP_FUZZ=1
fi

# Tests never see the machine's real network: a fresh network namespace with only
# loopback, and a private /run/netns for the tests that build their own hosts.
exec unshare --net --mount --propagation private -- bash "$ROOT/scripts/test-isolated.sh" "$ROOT" "$@"
