#!/usr/bin/env bash
# Second stage of test.sh, already inside the private network namespace.
set -euo pipefail
ROOT=$1; shift
ip link set lo up
mkdir -p /run/netns
mount -t tmpfs tmpfs /run/netns

SANDBOX=$(mktemp -d /tmp/vistrel-test.XXXXXX)
trap 'rm -rf "$SANDBOX"' EXIT
export HOME=$SANDBOX/home
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$SANDBOX/run
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0
export LSAN_OPTIONS=suppressions=$ROOT/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

exec dbus-run-session -- bash "$ROOT/scripts/test-session.sh" "$ROOT" "$@"
