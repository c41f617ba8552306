#!/usr/bin/env bash
# Instructions (callgrind) of one KQGetEntry in the clear and encrypted, and
# of the data cipher alone over the same bytes, beside the bound of the
# encrypted call. Each side makes CALLS calls after its set-up; callgrind
# collects inside those calls only, on the calling thread, so the loopback
# server's threads do not count.
#   bench/encrypted_call_figures.sh BUILD_DIR [CALLS]
# BUILD_DIR is a Release build with -DKQ_BUILD_BENCH=ON (kq_encrypted_call_bench
# built). Needs valgrind.
set -eu
build=${1:?usage: encrypted_call_figures.sh BUILD_DIR [CALLS]}
calls=${2:-200}
bench=$build/bench/kq_encrypted_call_bench
bound=100000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

per_call() {  # side
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*MeasuredCalls*' \
    --callgrind-out-file="$work/cg" "$bench" --figures "$1" "$calls" >/dev/null 2>&1
  echo $(( $(awk '/^summary:/ {print $2}' "$work/cg") / calls ))
}

clear=$(per_call clear-get)
encrypted=$(per_call encrypted-get)
cipher=$(per_call cipher)
printf '%-28s %12s\n' measure instructions
printf '%-28s %12s\n' 'KQGetEntry clear' "$clear"
printf '%-28s %12s   (bound %s)\n' 'KQGetEntry encrypted' "$encrypted" "$bound"
printf '%-28s %12s\n' 'data cipher alone' "$cipher"
printf '%-28s %12s\n' 'encrypted - clear - cipher' "$(( encrypted - clear - cipher ))"
