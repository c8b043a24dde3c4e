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

# Fuzz targets: a separate clang build of just the fuzzers, each run briefly on its corpus as a test
# labelled "fuzz" of the main run.
FUZZ_DIR="$BUILD_DIR-fuzz"
cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMO_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
if cmake --build "$FUZZ_DIR" --target help | grep -q '^velmo_fuzzers:'; then
  cmake --build "$FUZZ_DIR" -j "$JOBS" --target velmo_fuzzers
fi
echo "build time: $(( $(date +%s) - start )) s"

set +e
fuzz_rc=0
if [ -z "$*" ]; then
  (cd "$FUZZ_DIR" && ctest --output-on-failure -L fuzz -j "$JOBS" --no-tests=ignore)
  fuzz_rc=$?
fi
# CTest prints its own test time and its summary last.
cd "$BUILD_DIR"
ctest --output-on-failure --no-label-summary -j "$JOBS" "$@"
rc=$?
[ $rc -ne 0 ] && exit $rc
exit $fuzz_rc
