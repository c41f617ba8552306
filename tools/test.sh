#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test; then builds the tests of
# threads under ThreadSanitizer (only what they need) and runs them 20 times.
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of parallel build and test jobs
# (default: every processor).
set -eu
cd "$(dirname "$0")/.."
. tools/jobs.sh
bash tools/install-deps.sh
bash tools/start-rpcbind.sh
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DKQ_SANITIZE=ON -DKQ_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build/test -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 300

cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DKQ_SANITIZE_THREAD=ON -DKQ_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build/tsan -j "$jobs" -t kq_threads_tests
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  build/tsan/tests/kq_threads_tests --gtest_repeat=20 --gtest_brief=1
