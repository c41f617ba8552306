#!/usr/bin/env bash
# Installs what is missing, builds the library, starts the bundled loopback
# server on a free loopback port, runs the example against it and stops it.
# KQ_JOBS sets the number of parallel build jobs (default: all processors).
set -eu
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=${KQ_JOBS:-$(nproc)}
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs" --target kqapi example kqloopbackd
portdir=$(mktemp -d)
build/release/tests/kqloopbackd --port-file "$portdir/port" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$portdir"' EXIT
for _ in $(seq 100); do
  [ -s "$portdir/port" ] && break
  kill -0 $pid 2>/dev/null || { echo "the loopback server did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$portdir/port" ] || { echo "the loopback server wrote no port" >&2; exit 1; }
status=0
KQTCPPORT=$(cat "$portdir/port") build/release/examples/example || status=$?
# The server lists the calls it served when it stops.
kill -TERM $pid 2>/dev/null
wait $pid 2>/dev/null || true
trap 'rm -rf "$portdir"' EXIT
exit $status
