#!/usr/bin/env bash
# Instructions (callgrind) and system calls (strace -c) of one call of each
# side of the engine benchmark, the peer running in a process of its own:
# each side runs once with 0 and once with CALLS calls after its set-up, and
# the difference divided by CALLS is the figure of one call.
#   bench/engine_figures.sh BUILD_DIR [CALLS]
# BUILD_DIR is a Release build with -DKQ_BUILD_BENCH=ON (kq_engine_bench and
# kq_engine_peer built). Needs valgrind and strace.
set -eu
build=${1:?usage: engine_figures.sh BUILD_DIR [CALLS]}
calls=${2:-200}
bench=$build/bench/kq_engine_bench
peer=$build/bench/kq_engine_peer
work=$(mktemp -d)
"$peer" "$work/port" &
peer_pid=$!
trap 'kill $peer_pid 2>/dev/null; wait $peer_pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
export KQ_BENCH_PORT=$(cat "$work/port")

instructions() {  # side, calls
  valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$bench" --figures "$1" "$2" \
    >/dev/null 2>&1
  awk '/^summary:/ {print $2}' "$work/cg"
}
syscalls() {  # side, calls
  strace -c -o "$work/st" "$bench" --figures "$1" "$2" >/dev/null 2>&1
  awk '$NF == "total" {print $(NF-2)}' "$work/st"
}
per_call() {  # measure, side
  local zero many
  zero=$($1 "$2" 0)
  many=$($1 "$2" "$calls")
  echo $(( (many - zero) / calls ))
}

printf '%-14s %14s %10s\n' side instructions syscalls
for side in bare-cancel engine-cancel bare-info exported-info; do
  printf '%-14s %14s %10s\n' "$side" "$(per_call instructions "$side")" \
    "$(per_call syscalls "$side")"
done
