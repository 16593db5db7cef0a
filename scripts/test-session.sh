#!/usr/bin/env bash
# Third stage of test.sh: inside the test D-Bus session. Unlocks a keyring, runs
# ctest, then the fuzzers.
set -euo pipefail
ROOT=$1; shift
eval "$(printf 'vistrel-test\n' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL

cd "$ROOT/$VTL_BUILD_DIR"
status=0
# VTL_CTEST_RUNS repeats the whole run (stopping at the first failure); VTL_CTEST_JOBS sets
# how many tests run at once.
runs=${VTL_CTEST_RUNS:-1}
for ((run = 1; run <= runs && status == 0; run++)); do
  [ "$runs" -eq 1 ] || echo "=== ctest run $run of $runs ==="
  ctest --output-on-failure -j "${VTL_CTEST_JOBS:-$(nproc)}" --timeout 600 "$@" || status=$?
done

if [ $status -eq 0 ] && [ "${VTL_SKIP_FUZZ:-0}" != 1 ] && [ -d "$ROOT/build/fuzz" ]; then
  bash "$ROOT/scripts/run-fuzzers.sh" "$ROOT/build/fuzz" || status=$?
fi
exit $status
