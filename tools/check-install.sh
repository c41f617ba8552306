#!/usr/bin/env bash
# CI: installs the Release library into a temporary prefix with the
# README's install line, checks the installed files (every header compiles
# alone, the message catalogue is there), checks that an installed library
# reads its status texts from its catalogue in any locale, then builds the
# installed example out of tree against the installed package, once through
# CMake and once through pkg-config, and runs both against the loopback
# server. The README's C sample is built and run as the README's
# "Installing" says, its lines run as they stand in a fresh shell (only PATH
# and HOME set) with the temporary prefix for /opt/kqapi: through the CMake
# lines, through the pkg-config line, with and without the run path it
# names, and run with the run line; and against the server that
# `bash tools/loopback.sh` starts, which Ctrl-C (SIGINT) stops with the list
# of the calls it served. Reuses build/release (tools/example.sh's build) and
# builds only the library and the server there.
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of parallel build jobs (default:
# every processor).
set -eu
cd "$(dirname "$0")/.."
. tools/loopback.sh
. tools/jobs.sh
bash tools/install-deps.sh
work=$(mktemp -d)
loopback_script=
trap 'stop_loopback; [ -z "$loopback_script" ] || kill "$loopback_script" 2>/dev/null; rm -rf "$work"' EXIT
prefix=$work/prefix

fail() { echo "check-install: $*" >&2; exit 1; }
# A line of the README as a user pastes it into a fresh shell.
fresh_shell() { env -i PATH="$PATH" HOME="$work" "$@"; }
# The README's "Installing": its shell lines (indented by four) and its
# CMake lines, with the prefix of this check for /opt/kqapi.
installing=$(sed -n '/^## Installing$/,/^## /p' README.md | sed "s|/opt/kqapi|$prefix|g")
readme_line() {  # the first shell line of "Installing" that matches $1
  printf '%s\n' "$installing" | sed -n 's/^    //p' | grep -m1 -e "$1" ||
    fail "the README's \"Installing\" has no line that matches '$1'"
}
install_line=$(readme_line '^cmake --install ')
pkgconfig_line=$(readme_line 'pkg-config --cflags')
run_line=$(readme_line '\./app$')
run_path=$(printf '%s\n' "$installing" | grep -o -m1 -e '-Wl,-rpath,[^`]*') ||
  fail "the README's \"Installing\" names no run path"
cmake_lines=$(printf '%s\n' "$installing" | sed -n '/^```cmake$/,/^```$/p' | sed '1d;$d')
[ -n "$cmake_lines" ] || fail "the README's \"Installing\" has no CMake lines"

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs" --target kqapi kqloopbackd
fresh_shell bash -euc "$install_line" >/dev/null || fail "the README's install line failed"
library=$(find "$prefix" -name libkqapi.so)
[ -n "$library" ] || fail "libkqapi.so is not installed"
libdir=$(dirname "$library")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
[ "$(readlink "$libdir/libkqapi.so")" = "libkqapi.so.${version%%.*}" ] &&
  [ "$(readlink "$libdir/libkqapi.so.${version%%.*}")" = "libkqapi.so.$version" ] &&
  [ -f "$libdir/libkqapi.so.$version" ] || fail "the version links are not libkqapi.so -> .so.${version%%.*} -> .so.$version"
objdump -p "$library" | grep -Eq "SONAME +libkqapi\.so\.${version%%.*}\$" || fail "no SONAME libkqapi.so.${version%%.*}"
bash tests/support/check_exports.sh "$library"
# Every public header is installed, the generated ones too, and the header
# compiles as C and as C++ with nothing but the installed folder.
includes=$prefix/include
(cd include && find . -name '*.h') | while read -r header; do
  [ -f "$includes/$header" ] || fail "$header is not installed"
done
[ -f "$includes/kq/wire_types.h" ] || fail "the generated kq/wire_types.h is not installed"
[ -f "$includes/kq/codes.h" ] && [ -f "$includes/kq/message_numbers.h" ] ||
  fail "the named codes (kq/codes.h, kq/message_numbers.h) are not installed"
bash tests/support/check_headers.sh cc c++ "$includes" ||
  fail "an installed header does not compile on its own as C99 and C++17"
catalogue=$(find "$prefix" -name quillon.cat)
[ -n "$catalogue" ] || fail "the message catalogue quillon.cat is not installed"
examples=$(dirname "$(find "$prefix" -path '*/examples/example.c')")
[ -f "$examples/CMakeLists.txt" ] || fail "the example and its project file are not installed"

# Through CMake: the installed project file of the examples.
cmake -S "$examples" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/cmake" -j "$jobs" >/dev/null
# Through pkg-config, with only what it gives.
PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --exists kqapi || fail "pkg-config does not find kqapi"
# shellcheck disable=SC2046
cc -std=c11 -o "$work/example-pkgconfig" "$examples/example.c" \
  $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs kqapi)

# The README's C sample as the program app.c, asking the loopback server.
app=$work/app
mkdir -p "$app"
{
  sed -n '/^## Using the library from C/,/^```$/p' README.md | sed '1,/^```c$/d;$d' |
    sed 's/"server\.example"/"127.0.0.1"/' |
    awk '/^#include/ {print; next}
         !opened {print "#include <stdio.h>\n#include <string.h>\nint main(void) {"; opened = 1}
         {print}
         END {print "return 0;\n}"}'
} >"$app/app.c"
# Through pkg-config, as the README's line stands; then with the run path
# it names, strictly.
(cd "$app" && fresh_shell bash -euc "$pkgconfig_line") ||
  fail "the README's pkg-config line does not build the README's C sample: $pkgconfig_line"
mkdir -p "$app/run-path"
cp "$app/app.c" "$app/run-path/"
(cd "$app/run-path" && fresh_shell bash -euc "$pkgconfig_line $run_path -std=c99 -Wall -Werror") ||
  fail "the README's C sample does not build through pkg-config with the run path $run_path"
# Through the README's CMake lines, in a project of its own.
mkdir -p "$work/cmake-app"
cp "$app/app.c" "$work/cmake-app/"
printf 'cmake_minimum_required(VERSION 3.16)\nproject(app C)\nadd_executable(app app.c)\n%s\n' \
  "$cmake_lines" >"$work/cmake-app/CMakeLists.txt"
fresh_shell cmake -S "$work/cmake-app" -B "$work/cmake-app/build" -DCMAKE_PREFIX_PATH="$prefix" \
  >/dev/null || fail "the README's CMake lines do not find the installed package"
fresh_shell cmake --build "$work/cmake-app/build" >/dev/null ||
  fail "the README's C sample does not build through the README's CMake lines"

# The status texts of an installed library are sentences in every locale,
# with nothing set that points at the catalogue.
# shellcheck disable=SC2046
cc -std=c99 -o "$work/installed-messages" tests/support/installed_messages.c \
  $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs kqapi)

start_loopback build/release/tests/kqloopbackd
for language in C en_US.UTF-8 de_DE.UTF-8; do
  echo "== status texts with LANG=$language"
  env -u NLSPATH -u LC_ALL -u LC_MESSAGES -u KQCONFIG LANG=$language HOME="$work" \
    KQTCPPORT=$LOOPBACK_PORT LD_LIBRARY_PATH=$libdir "$work/installed-messages" ||
    fail "status texts with LANG=$language are not the catalogue's"
done

# CMake records where the imported library is; pkg-config leaves finding it
# at run time to the caller.
echo "== built through CMake"
KQTCPPORT=$LOOPBACK_PORT "$work/cmake/example" || fail "the example built through CMake failed"
echo "== built through pkg-config"
KQTCPPORT=$LOOPBACK_PORT LD_LIBRARY_PATH=$libdir "$work/example-pkgconfig" ||
  fail "the example built through pkg-config failed"
# A program linked through pkg-config finds the library only through
# LD_LIBRARY_PATH (or a run path of its own), as the README says.
echo "== the README's C sample"
if ! ldconfig -p 2>/dev/null | grep -q 'libkqapi\.so'; then
  (cd "$app" && fresh_shell ./app >/dev/null 2>&1) &&
    fail "the README's sample ran without the installed folder on LD_LIBRARY_PATH"
fi
version_text=$(cd "$app" && fresh_shell KQTCPPORT="$LOOPBACK_PORT" bash -euc "$run_line") ||
  fail "the README's C sample failed when run with the README's line: $run_line"
[ -n "$version_text" ] || fail "the README's C sample printed no server version"
echo "server version: $version_text"
for program in "$app/run-path/app" "$work/cmake-app/build/app"; do
  [ "$(fresh_shell KQTCPPORT="$LOOPBACK_PORT" "$program")" = "$version_text" ] ||
    fail "$program, which finds the library through its run path, did not print the version"
done
stop_loopback

# The loopback server as the README starts it; Ctrl-C stops it and lists the
# calls it served.
echo "== bash tools/loopback.sh"
bash tools/loopback.sh --port-file "$work/loopback-port" >"$work/loopback.out" 2>&1 &
loopback_script=$!
for _ in $(seq 300); do
  [ -s "$work/loopback-port" ] && break
  kill -0 "$loopback_script" 2>/dev/null || fail "bash tools/loopback.sh ended: $(cat "$work/loopback.out")"
  sleep 0.1
done
[ -s "$work/loopback-port" ] || fail "bash tools/loopback.sh wrote no port"
[ "$(fresh_shell KQTCPPORT="$(cat "$work/loopback-port")" "$work/cmake-app/build/app")" = "$version_text" ] ||
  fail "the README's C sample did not get the server version from bash tools/loopback.sh"
kill -INT "$loopback_script"
status=0
wait "$loopback_script" || status=$?
loopback_script=
[ "$status" -eq 0 ] || fail "bash tools/loopback.sh ended with $status on SIGINT"
grep -q "served procedure" "$work/loopback.out" ||
  fail "bash tools/loopback.sh listed no calls on SIGINT: $(cat "$work/loopback.out")"
echo "check-install: installed library, catalogue, headers, CMake package and pkg-config file work"
