#!/usr/bin/env bash
# Installs what is missing, builds the library, starts the bundled loopback
# server on a free loopback port, runs the example against it and stops it.
set -eu
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs"
server=build/release/tests/kqloopbackd
if [ -x "$server" ]; then
  portfile=$(mktemp)
  "$server" --port-file "$portfile" &
  pid=$!
  trap 'kill $pid 2>/dev/null; rm -f "$portfile"' EXIT
  for _ in $(seq 50); do [ -s "$portfile" ] && break; sleep 0.1; done
  KQTCPPORT=$(cat "$portfile") build/release/examples/example
else
  build/release/examples/example
fi
