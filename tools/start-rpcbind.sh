#!/usr/bin/env bash
# Starts the port mapper when none answers, for the tests of the port-mapper path.
set -u
if rpcinfo -p 127.0.0.1 >/dev/null 2>&1; then
  exit 0
fi
mkdir -p /run/rpcbind
# The port mapper outlives this script: it must not keep the descriptors its
# caller holds open (a lock held while the tests run would stay held).
start_portmapper() {
  (
    for fd in /proc/$BASHPID/fd/*; do
      fd=${fd##*/}
      [ "$fd" -gt 2 ] && eval "exec $fd>&-"
    done
    exec rpcbind "$@"
  ) 2>/dev/null
}
start_portmapper -w || start_portmapper || true
for _ in 1 2 3 4 5 6 7 8 9 10; do
  rpcinfo -p 127.0.0.1 >/dev/null 2>&1 && exit 0
  sleep 0.3
done
echo "rpcbind did not start; port-mapper tests will be skipped" >&2
exit 0
