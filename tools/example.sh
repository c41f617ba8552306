#!/usr/bin/env bash
# Installs what is missing, builds the library, starts the bundled loopback
# server on a free loopback port, runs the example against it and stops it.
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of parallel build jobs (default:
# every processor).
set -eu
cd "$(dirname "$0")/.."
. tools/loopback.sh
. tools/jobs.sh
bash tools/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs" --target kqapi example kqloopbackd
trap stop_loopback EXIT
start_loopback build/release/tests/kqloopbackd
status=0
KQTCPPORT=$LOOPBACK_PORT build/release/examples/example || status=$?
stop_loopback
exit $status
