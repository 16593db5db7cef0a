#!/usr/bin/env bash
# Runs every fuzz_* program in the given folder for a bounded time; any finding fails.
set -uo pipefail
DIR=$1
SECONDS_EACH=${VTL_FUZZ_SECONDS:-15}
status=0
for fuzzer in "$DIR"/fuzz_*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue  # not the build's folders
  name=$(basename "$fuzzer")
  corpus=$(mktemp -d)
  seeds="$(dirname "$0")/../fuzz/corpus/${name#fuzz_}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  if "$fuzzer" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       "$corpus" >"$corpus.log" 2>&1; then
    echo "fuzz: $name ok (${SECONDS_EACH}s)"
  else
    echo "fuzz: $name FAILED"; tail -n 40 "$corpus.log"; status=1
  fi
  rm -rf "$corpus" "$corpus.log"
done
exit $status
