#!/usr/bin/env bash
# Installs what is missing, builds Vistrel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVTL_BUILD_TESTS=OFF -DVTL_BUILD_BENCH=OFF >/dev/null
cmake --build build/release --target vistrel
exec build/release/src/App/vistrel "$@"
