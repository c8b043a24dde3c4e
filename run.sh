#!/usr/bin/env bash
# Installs what is missing, builds, assembles build/dist and starts the client from build/dist/bin.
# Without a display the client runs under Xvfb, and a screenshot of its first window is left in
# build/dist/screenshot.png before it is stopped.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
BUILD_DIR=${VELMO_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"

DIST="$PWD/$BUILD_DIR/dist"
PROGRAM="$DIST/bin/Velmo3"

# Background helpers started below are stopped when the client ends.
cleanup() { jobs -p | xargs -r kill 2>/dev/null || true; }
trap cleanup EXIT

# The simulated demo devices; stopped with the other helpers when the client ends.
"$BUILD_DIR/bin/velmo-devsim" outside/devsim/demo-devices.ini > "$DIST/devsim.log" 2>&1 &

if [ -n "${DISPLAY:-}" ]; then
  "$PROGRAM" "$@"
  exit $?
fi

echo "run.sh: no display, running under Xvfb; the screenshot goes to $DIST/screenshot.png"
xvfb-run -a -s "-noreset -screen 0 1280x800x24" bash -c '
  "$0" "${@:2}" &
  pid=$!
  sleep "${VELMO_SCREENSHOT_DELAY:-4}"
  import -window root "$1/screenshot.png" || echo "run.sh: screenshot failed" >&2
  kill $pid 2>/dev/null; wait $pid 2>/dev/null
  exit 0
' "$PROGRAM" "$DIST" "$@"
ls -l "$DIST/screenshot.png"
