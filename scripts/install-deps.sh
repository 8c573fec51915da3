#!/usr/bin/env bash
# Installs what the builds and tests need on a fresh Debian machine.
# Runs as root; does nothing when every package is already there.
#   install-deps.sh           everything: native, 32-bit native under qemu-i386,
#                             Windows cross builds, Wine (and the 32-bit Wine,
#                             wine32:i386, where the kernel runs 32-bit programs)
#   install-deps.sh --native  only what the native build needs
#   install-deps.sh --bench   the native build and the benchmarks: the peer
#                             codecs, the corpus's encoder and pictures, time,
#                             stb (the encoder benchmark reads PNG pictures)
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libstb-dev  # pictures: PNG, TGA, BMP, JPEG in, PNG out (header-only, also for MinGW)
  man-db groff-base  # the manual pages' test renders them with man -l and groff
  clang-format-14  # scripts/check-format.sh: the C++ files are formatted
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(
    zlib1g-dev liblz4-dev libzstd-dev
    libnvtt-bin imagemagick gnome-backgrounds
    time bc  # the encoder benchmark's timings
    libsquish-dev  # the encoder benchmark's yardstick, linked into it alone
    unzip desktop-base extremetuxracer-data trigger-rally-data  # its picture corpus
  )
elif [ "${1:-}" != "--native" ]; then
  packages+=(
    imagemagick
    g++-multilib qemu-user
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
    binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
    wine wine64 xvfb xauth xdotool
    fonts-wine fonts-liberation2
    e2fsprogs  # chattr: the read-only database case of the Wine tests, run as root
    time       # /usr/bin/time: the pack-bomb test's peak memory
    zip        # the Windows release packages
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The shipped Windows build is 32-bit: Wine runs it only with its 32-bit half,
# a Linux i386 program, which needs a kernel that starts 32-bit programs.
# Where the kernel cannot, the package would install but never run, and
# tests/wine/run.sh says so and skips the win32 scenarios.
if [ -z "${1:-}" ]; then
  if bash "$(dirname "$0")/kernel-runs-32bit.sh"; then
    if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed'; then
      echo "Installing: wine32:i386"
      export DEBIAN_FRONTEND=noninteractive
      dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
      apt-get update
      apt-get install -y --no-install-recommends wine32:i386
    fi
  else
    echo "32-bit programs cannot run on this kernel: wine32:i386 is not installed (the win32 Wine scenarios will be skipped)"
  fi
fi
