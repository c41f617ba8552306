# The number of parallel jobs of every build and test run the scripts under
# tools/ make: CMAKE_BUILD_PARALLEL_LEVEL when it is set (the variable
# `cmake --build` itself reads), else every processor. Sourced; sets `jobs`.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
case $jobs in
  '' | *[!0-9]* | 0)
    echo "CMAKE_BUILD_PARALLEL_LEVEL must be a number of jobs above 0, not '$jobs'" >&2
    exit 2
    ;;
esac
