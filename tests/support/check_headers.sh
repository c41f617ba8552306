#!/usr/bin/env bash
# Compiles every public header on its own, as the first and only include of a
# translation unit: as C99 and as C++17, with -Wall -Wextra -pedantic and
# warnings as errors. A header that leans on another being included first,
# or that uses what C99 lacks, fails here. Each exported function or object
# is declared, and each macro defined, in one header only, so that the
# headers cannot come to say two things of one name. The public headers are
# kqapi.h and
# those under kq/ in the include folders given (the source tree's and the
# build's generated one, or an installation's).
#   check_headers.sh C-COMPILER C++-COMPILER INCLUDE-DIR...
set -u
cc=$1 cxx=$2
shift 2
flags=()
for folder in "$@"; do flags+=(-I"$folder"); done
headers=$(for folder in "$@"; do
  (cd "$folder" && find . -maxdepth 1 -name '*.h' && find . -path './kq/*.h') | sed 's|^\./||'
done | sort -u)
[ -n "$headers" ] || { echo "check_headers: no headers found" >&2; exit 1; }
failed=0
for header in $headers; do
  # A declaration after the include keeps a header that declares nothing
  # from leaving an empty translation unit, which pedantic C refuses.
  source=$(printf '#include <%s>\ntypedef int kq_header_check;\n' "$header")
  if ! printf '%s\n' "$source" | "$cc" -std=c99 -Wall -Wextra -pedantic -Werror -fsyntax-only \
      "${flags[@]}" -x c -; then
    echo "check_headers: $header does not compile alone as C99" >&2
    failed=1
  fi
  if ! printf '%s\n' "$source" | "$cxx" -std=c++17 -Wall -Wextra -pedantic -Werror -fsyntax-only \
      "${flags[@]}" -x c++ -; then
    echo "check_headers: $header does not compile alone as C++17" >&2
    failed=1
  fi
done
# The names each header declares with KQ_API (once each) and the macros it
# defines (once, whatever branches of #if it defines them in).
declared_names() {
  grep -v '^[[:space:]]*#' "$1" | grep -oE 'KQ_API[^;(\[]*' | awk '{print $NF}' | sed 's/^\*//'
  grep -oE '^[[:space:]]*#[[:space:]]*define[[:space:]]+[A-Za-z_][A-Za-z0-9_]*' "$1" |
    awk '{print $NF}' | sort -u
}
repeated=$(for header in $headers; do
  for folder in "$@"; do
    if [ -f "$folder/$header" ]; then
      declared_names "$folder/$header"
      break
    fi
  done
done | sort | uniq -d)
if [ -n "$repeated" ]; then
  echo "check_headers: declared or defined in more than one place: $(echo $repeated)" >&2
  failed=1
fi
exit $failed
