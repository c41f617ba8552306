#!/usr/bin/env bash
# CI: installs the Release library into a temporary prefix, checks the
# installed files (every header compiles alone, the message catalogue is
# there), checks that an installed library reads its status texts from its
# catalogue in any locale, then builds the installed example out of tree
# against the installed package, once through CMake and once through
# pkg-config, and runs both against the loopback server, and the README's C
# sample, built through pkg-config and run as the README says. Reuses
# build/release (tools/example.sh's build) and builds only the library and
# the server there.
# KQ_JOBS sets the number of parallel build jobs (default: all processors).
set -eu
cd "$(dirname "$0")/.."
. tools/loopback.sh
bash tools/install-deps.sh
jobs=${KQ_JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'stop_loopback; rm -rf "$work"' EXIT
prefix=$work/prefix

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs" --target kqapi kqloopbackd
cmake --install build/release --prefix "$prefix" >/dev/null

fail() { echo "check-install: $*" >&2; exit 1; }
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

# The README's C sample as a program of its own, asking the loopback server.
{
  sed -n '/^## Using the library from C/,/^```$/p' README.md | sed '1,/^```c$/d;$d' |
    sed 's/"server\.example"/"127.0.0.1"/' |
    awk '/^#include/ {print; next}
         !opened {print "#include <stdio.h>\n#include <string.h>\nint main(void) {"; opened = 1}
         {print}
         END {print "return 0;\n}"}'
} >"$work/readme_sample.c"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror -o "$work/readme-sample" "$work/readme_sample.c" \
  $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs kqapi) ||
  fail "the README's C sample does not build through pkg-config"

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
  "$work/readme-sample" >/dev/null 2>&1 &&
    fail "the README's sample ran without the installed folder on LD_LIBRARY_PATH"
fi
version_text=$(KQTCPPORT=$LOOPBACK_PORT LD_LIBRARY_PATH=$libdir "$work/readme-sample") ||
  fail "the README's C sample failed"
[ -n "$version_text" ] || fail "the README's C sample printed no server version"
echo "server version: $version_text"
stop_loopback
echo "check-install: installed library, catalogue, headers, CMake package and pkg-config file work"
