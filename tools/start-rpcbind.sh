#!/usr/bin/env bash
# Starts the port mapper when none answers, for the tests of the port-mapper path.
set -u
if rpcinfo -p 127.0.0.1 >/dev/null 2>&1; then
  exit 0
fi
mkdir -p /run/rpcbind
rpcbind -w 2>/dev/null || rpcbind 2>/dev/null || true
for _ in 1 2 3 4 5 6 7 8 9 10; do
  rpcinfo -p 127.0.0.1 >/dev/null 2>&1 && exit 0
  sleep 0.3
done
echo "rpcbind did not start; port-mapper tests will be skipped" >&2
exit 0
