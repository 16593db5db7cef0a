#!/usr/bin/env bash
# Runs every fuzz_* program in the given folder for a bounded time, as many at once as
# there are cores; any finding fails.
set -uo pipefail
DIR=$1
export SECONDS_EACH=${VTL_FUZZ_SECONDS:-15}
export SEEDS_ROOT
SEEDS_ROOT="$(cd "$(dirname "$0")/.." && pwd)/fuzz/corpus"
JOBS=${VTL_FUZZ_JOBS:-$(nproc)}

run_one() {
  fuzzer=$1
  name=$(basename "$fuzzer")
  corpus=$(mktemp -d)
  seeds="$SEEDS_ROOT/${name#fuzz_}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  if "$fuzzer" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       "$corpus" >"$corpus.log" 2>&1; then
    echo "fuzz: $name ok (${SECONDS_EACH}s)"
    status=0
  else
    # One block per failure, written at once, so parallel runs hardly interleave.
    report=$( echo "fuzz: $name FAILED"; tail -n 40 "$corpus.log" )
    printf '%s\n' "$report"
    status=1
  fi
  rm -rf "$corpus" "$corpus.log"
  return $status
}
export -f run_one

fuzzers=()
for fuzzer in "$DIR"/fuzz_*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue  # not the build's folders
  fuzzers+=("$fuzzer")
done
((${#fuzzers[@]})) || exit 0
printf '%s\n' "${fuzzers[@]}" | xargs -P "$JOBS" -I{} bash -c 'run_one "$1"' _ {}
