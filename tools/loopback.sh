# The bundled loopback server (kqloopbackd), for trying the library without
# a server.
#
# Run it to build the server (Release, in build/release) and serve in the
# foreground until Ctrl-C; it prints the port it serves on, and takes the
# server's options (--port-file FILE, --highest-version N, --register):
#   bash tools/loopback.sh [OPTION...]
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of parallel build jobs (default:
# every processor).
#
# Source it from scripts that run programs against the server:
#   start_loopback SERVER: starts SERVER on a free loopback port and waits for
#     it; sets LOOPBACK_PORT. Fails when the server does not come up.
#   stop_loopback: stops it (the server lists the calls it served) and removes
#     its port file. Safe to call more than once, and from an EXIT trap.
loopback_pid=
loopback_dir=

start_loopback() {
  loopback_dir=$(mktemp -d)
  "$1" --port-file "$loopback_dir/port" &
  loopback_pid=$!
  for _ in $(seq 100); do
    [ -s "$loopback_dir/port" ] && break
    kill -0 "$loopback_pid" 2>/dev/null || { echo "the loopback server did not start" >&2; return 1; }
    sleep 0.1
  done
  [ -s "$loopback_dir/port" ] || { echo "the loopback server wrote no port" >&2; return 1; }
  LOOPBACK_PORT=$(cat "$loopback_dir/port")
}

stop_loopback() {
  if [ -n "$loopback_pid" ]; then
    kill -TERM "$loopback_pid" 2>/dev/null || true
    wait "$loopback_pid" 2>/dev/null || true
    loopback_pid=
  fi
  if [ -n "$loopback_dir" ]; then
    rm -rf "$loopback_dir"
    loopback_dir=
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -eu
  cd "$(dirname "$0")/.."
  . tools/jobs.sh
  bash tools/install-deps.sh
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/release -j "$jobs" --target kqloopbackd >/dev/null
  echo "Reach it with KQTCPPORT set to the port below; Ctrl-C stops it."
  exec build/release/tests/kqloopbackd "$@"
fi
