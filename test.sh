#!/usr/bin/env bash
# Installs what is missing, builds everything, assembles build/dist and runs every test.
#   ./test.sh [ARGS...]          build/ with the benchmarks (built, not run), the fuzz pass, all tests
#   ./test.sh --asan [ARGS...]   build-asan/: address and undefined-behaviour sanitizers, all tests
#   ./test.sh --tsan [ARGS...]   build-tsan/: thread sanitizer, all tests
# Extra arguments go to ctest (for example: ./test.sh -L core).
set -euo pipefail
cd "$(dirname "$0")"

SANITIZER=
case ${1:-} in
--asan) SANITIZER=ASAN; shift ;;
--tsan) SANITIZER=TSAN; shift ;;
esac

./scripts/install-deps.sh

JOBS=${VELMO_JOBS:-$(nproc)}
if [ -n "$SANITIZER" ]; then
  BUILD_DIR=${VELMO_BUILD_DIR:-build-${SANITIZER,,}}
  CONFIG=(-DVELMO_$SANITIZER=ON)
else
  BUILD_DIR=${VELMO_BUILD_DIR:-build}
  # The benchmarks are built (never run) so that a change that breaks one fails here.
  CONFIG=(-DVELMO_BENCH=ON)
fi

start=$(date +%s)
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CONFIG[@]}" ${VELMO_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

# Fuzz targets (plain runs only): a separate clang build of just the fuzzers and of what they link,
# each run briefly on its corpus.
FUZZ_DIR="$BUILD_DIR-fuzz"
fuzz=
if [ -z "$SANITIZER" ] && [ -z "$*" ]; then
  cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMO_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  # grep reads the whole list: with -q it could stop early and, under pipefail, the writer's broken
  # pipe would skip the fuzz pass without a word.
  if cmake --build "$FUZZ_DIR" --target help | grep '^velmo_fuzzers:' >/dev/null; then
    cmake --build "$FUZZ_DIR" -j "$JOBS" --target velmo_fuzzers
    fuzz=1
  else
    echo "fuzz pass skipped: the fuzz build lists no velmo_fuzzers target"
  fi
fi
echo "build time: $(( $(date +%s) - start )) s"

set +e
fuzz_rc=0
if [ -n "$fuzz" ]; then
  rm -rf "$FUZZ_DIR/fuzz-coverage"
  (cd "$FUZZ_DIR" && ctest --output-on-failure -L fuzz -j "$JOBS" --no-tests=ignore)
  fuzz_rc=$?
  echo "fuzz coverage (final cov: and ft: of each target):"
  cat "$FUZZ_DIR"/fuzz-coverage/*.txt 2>/dev/null | sort | sed 's/^/  /'
fi
# CTest prints its own test time and its summary last.
cd "$BUILD_DIR"
log=$(mktemp)
ctest --output-on-failure --no-label-summary -j "$JOBS" "$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
if [ $rc -ne 0 ]; then
  # The failing checks again, last, where a shortened log still shows them.
  echo "failed checks:"
  grep -a -A3 -E '^(FAIL!|QFATAL)|\[  FAILED  \]|: Failure$' "$log" | grep -v '^\[  FAILED  \] [0-9]* tests\?, listed below' | head -60 | sed 's/^/  /'
fi
rm -f "$log"
[ $rc -ne 0 ] && exit $rc
exit $fuzz_rc
