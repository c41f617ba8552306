#!/usr/bin/env bash
# Fails when the shared library exports anything but the library's own calls.
set -eu
lib=$1
stray=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v -E '^(KQ|FreeKQ|FreeListKQCharMenuStruct$)' || true)
if [ -n "$stray" ]; then
  echo "unexpected exported symbols:"; echo "$stray"; exit 1
fi
count=$(nm -D --defined-only "$lib" | wc -l)
echo "exports: $count, all library calls"
