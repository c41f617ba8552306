#!/usr/bin/env bash
# Fails when a C or C++ file of the library, its headers, tests or
# benchmarks differs from .clang-format. With --fix, rewrites them instead.
# Usage: check_format.sh [--fix] [clang-format]
set -eu
cd "$(dirname "$0")/../.."
mode=(--dry-run -Werror)
if [ "${1:-}" = "--fix" ]; then
  mode=(-i)
  shift
fi
formatter=${1:-clang-format}
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- src include tests bench | grep -E '\.(c|cpp|h)$')
else
  mapfile -t files < <(find src include tests bench -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) | sort)
fi
"$formatter" "${mode[@]}" "${files[@]}"
