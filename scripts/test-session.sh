#!/usr/bin/env bash
# Third stage of test.sh: inside the test D-Bus session. Unlocks a keyring, runs
# ctest, then the fuzzers.
set -euo pipefail
ROOT=$1; shift
eval "$(printf 'vistrel-test\n' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL

cd "$ROOT/$VTL_BUILD_DIR"
status=0
ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@" || status=$?

if [ $status -eq 0 ] && [ "${VTL_SKIP_FUZZ:-0}" != 1 ] && [ -d "$ROOT/build/fuzz" ]; then
  bash "$ROOT/scripts/run-fuzzers.sh" "$ROOT/build/fuzz" || status=$?
fi
exit $status
