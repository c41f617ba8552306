#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test the library.
# Idempotent; run as root (no sudo).
set -eu
packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libtirpc-dev rpcbind rpcsvc-proto
  libssl-dev openssl
  zlib1g-dev
  python3
  clang-format
  libc-bin libc-dev-bin locales tzdata
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
