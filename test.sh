#!/usr/bin/env bash
# Installs what is missing, builds everything, assembles build/dist and runs every test.
# Extra arguments go to ctest (for example: ./test.sh -L core).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

BUILD_DIR=${VELMO_BUILD_DIR:-build}
JOBS=${VELMO_JOBS:-$(nproc)}

start=$(date +%s)
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VELMO_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
built=$(date +%s)
echo "build time: $((built - start)) s"

# CTest prints its own test time and its summary last.
cd "$BUILD_DIR"
exec ctest --output-on-failure -j "$JOBS" "$@"
