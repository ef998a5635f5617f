#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12, as root.
# It is idempotent: when every package is already present it only checks and
# returns.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang-14 libclang-rt-14-dev llvm-14 lld-14 lld-16 clang-tidy cppcheck zip
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine32:i386 wine64 file binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  fp-compiler-3.2.2 fp-utils-3.2.2 fpc-source-3.2.2 mono-mcs mono-runtime libmono-system-core4.0-cil python3
  default-jdk-headless libjna-java osslsigncode openssl python3-pip unzip
  softhsm2 libengine-pkcs11-openssl
  locales
)

missing() {
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
  done
}

need=$(missing)
if [ -z "$need" ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: these packages are missing and installing them needs root:" $need >&2
  exit 1
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${packages[@]}"
