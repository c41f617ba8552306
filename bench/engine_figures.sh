#!/usr/bin/env bash
# The figures of the call path, measured against the engine benchmark's peers
# running in a process of their own (bench/engine_peer.cpp):
#  - instructions (callgrind) and system calls (strace -c) of one call of
#    each side of kq_engine_bench: each side runs once with 0 and once with
#    CALLS calls after its set-up, and the difference divided by CALLS is the
#    figure of one call;
#  - the ratios those give beside their bounds;
#  - calls per second and CPU time per call of 1, 2, 4 and 8 threads, each on
#    a session of its own and all on one session, and the futex calls per
#    call of 8 threads on sessions of their own (strace -f, the same
#    difference of two runs).
#   bench/engine_figures.sh BUILD_DIR [CALLS]
# BUILD_DIR is a Release build with -DKQ_BUILD_BENCH=ON (kq_engine_bench and
# kq_engine_peer built). Needs valgrind and strace.
set -eu
build=${1:?usage: engine_figures.sh BUILD_DIR [CALLS]}
calls=${2:-200}
bench=$build/bench/kq_engine_bench
peer=$build/bench/kq_engine_peer
work=$(mktemp -d)
"$peer" "$work/ports" &
peer_pid=$!
trap 'kill $peer_pid 2>/dev/null; wait $peer_pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/ports" ] && break; sleep 0.1; done
export KQ_BENCH_PORTS=$(cat "$work/ports")

instructions() {  # side, calls
  valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$bench" --figures "$1" "$2" \
    >/dev/null 2>&1
  awk '/^summary:/ {print $2}' "$work/cg"
}
syscalls() {  # side, calls
  strace -c -o "$work/st" "$bench" --figures "$1" "$2" >/dev/null 2>&1
  awk '$NF == "total" {print $(NF-2)}' "$work/st"
}
futexes() {  # threads, calls per thread
  strace -f -c -e trace=futex -o "$work/ft" "$bench" --threads "$1" own "$2" >/dev/null 2>&1
  awk '$NF == "futex" {print $4} END {print 0}' "$work/ft" | head -1
}
per_call() {  # measure, side
  local zero many
  zero=$($1 "$2" 0)
  many=$($1 "$2" "$calls")
  echo $(( (many - zero) / calls ))
}

declare -A inst
printf '%-14s %14s %10s\n' side instructions syscalls
for side in bare-cancel engine-cancel bare-info exported-info bare-get-entry get-entry \
  get-entry-7 get-link get-link-7 set-link set-link-7; do
  inst[$side]=$(per_call instructions "$side")
  printf '%-14s %14s %10s\n' "$side" "${inst[$side]}" "$(per_call syscalls "$side")"
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo
printf '%-44s %8s %8s\n' figure value bound
printf '%-44s %8s %8s\n' "KQGetEntry / bare libtirpc client" \
  "$(ratio "${inst[get-entry]}" "${inst[bare-get-entry]}")" 1.30
for pair in get-entry:"KQGetEntry" get-link:"KQGetActiveLink" set-link:"KQSetActiveLink"; do
  side=${pair%%:*}
  printf '%-44s %8s %8s\n' "${pair#*:} at version 7 / at version 20" \
    "$(ratio "${inst[$side-7]}" "${inst[$side]}")" 1.60
done
zero=$(futexes 8 0)
many=$(futexes 8 "$calls")
printf '%-44s %8s %8s\n' "futex calls per call, 8 threads, own sessions" \
  "$(awk -v z="$zero" -v m="$many" -v n=$((8 * calls)) 'BEGIN {printf "%.3f", (m - z) / n}')" 0.01

echo
printf '%-8s %-8s %12s %14s\n' threads sessions calls/s "CPU us/call"
for threads in 1 2 4 8; do
  for sessions in own shared; do
    read -r rate cpu < <("$bench" --threads "$threads" "$sessions" $((calls * 10)))
    printf '%-8s %-8s %12s %14s\n' "$threads" "$sessions" "$rate" "$cpu"
  done
done
