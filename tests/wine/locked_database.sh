#!/usr/bin/env bash
# carkit-cli.exe under Wine with a game database it cannot write: held open
# by another process without sharing (the running game), or read-only.
# Install and restore (after a successful install) must fail before their
# first change, saying "Failed to open file: " and the database path, and
# leave the game folder byte for byte as it was; once the database is free,
# install and restore work and the original game files come back.
#
# Usage: VKR_WINE_WIDTH=win32|win64 tests/wine/locked_database.sh
# Run by tests/wine/run.sh for each Windows build, whose Wine prefix
# (WINEPREFIX) and display it uses; on its own it takes
# build/wine-tests/WIDTH/prefix, made by an earlier run.sh.
# Needs build/WIDTH/bin/carkit-cli.exe and the native make-fake-game.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

# shellcheck source=tests/wine/width.sh
. tests/wine/width.sh
native_bin=${VKR_NATIVE_BIN:-$root/build/native/bin}

die() { printf 'locked database: %s\n' "$*" >&2; exit 1; }
[ -f "$WINEPREFIX/system.reg" ] || die "no Wine prefix in $WINEPREFIX (run tests/wine/run.sh)"
[ -x "$win_bin/carkit-cli.exe" ] || die "missing $win_bin/carkit-cli.exe (cmake --build --preset $width)"
[ -x "$native_bin/make-fake-game" ] || die "missing $native_bin/make-fake-game (cmake --build --preset native)"

# The helper that holds the file, built like the test driver.
mkdir -p "$out"
helper=$out/hold_file.exe
if [ ! -x "$helper" ] || [ tests/wine/hold_file.cpp -nt "$helper" ]; then
  "$mingw_cxx" -std=c++17 -O2 -Wall -Wextra -Wpedantic -Wshadow -Werror \
    -DWIN32_LEAN_AND_MEAN -D_WIN32_WINNT=0x0601 -static -o "$helper" tests/wine/hold_file.cpp
fi

s=$WINEPREFIX/drive_c/vkrtest/locked
w='C:\vkrtest\locked'
database=$s/game/global/GlobalMemoryFile.bin
# A run stopped while the database was immutable (see lock) left it so.
[ ! -e "$database" ] || chattr -i "$database" 2>/dev/null || true
rm -rf "$s"
mkdir -p "$s"
cp -r examples/mod "$s/mod"
car=$(sed -n 's/^car_folder=\(.*\)$/\1/p' examples/mod/mod.ini | tr -d '\r')
"$native_bin/make-fake-game" "$s/game" "$car" >/dev/null
cp -a "$s/game" "$s/original"
database_w="$w\\game\\global\\GlobalMemoryFile.bin"
expected_message="Failed to open file: $database_w"

failures=0
report() {  # RESULT MESSAGE
  printf '%-5s %s\n' "$1" "$2"
  [ "$1" != FAIL ] || failures=$((failures + 1))
}

# Every name, folder or file, with the checksum of each file.
snapshot() {  # FOLDER
  (cd "$1" && find . -printf '%y %p\n' | sort && find . -type f -exec sha256sum {} + | sort -k2)
}

carkit() {  # COMMAND: runs carkit-cli.exe COMMAND on the game; stderr in $s/stderr.txt
  timeout 120 "$wine" "$win_bin/carkit-cli.exe" --mod "$w\\mod" "$1" "$w\\game" >"$s/stdout.txt" 2>"$s/stderr.txt"
}

holder_pid=
release() {
  [ -n "$holder_pid" ] || return 0
  exec {holder_in}>&-
  wait "$holder_pid" 2>/dev/null || true
  holder_pid=
}
immutable=0
cleanup() {
  release
  if ((immutable)); then chattr -i "$database" || true; fi
}
trap cleanup EXIT

# hold: another process opens the database with no sharing until released.
hold() {
  local fifo=$s/holder-input
  rm -f "$fifo" "$s/holder.txt"
  mkfifo "$fifo"
  timeout 120 "$wine" "$helper" hold "$database_w" 100 <"$fifo" >"$s/holder.txt" 2>&1 &
  holder_pid=$!
  exec {holder_in}>"$fifo"
  rm -f "$fifo"
  for _ in $(seq 300); do
    grep -q '^held' "$s/holder.txt" 2>/dev/null && return 0
    kill -0 "$holder_pid" 2>/dev/null || break
    sleep 0.1
  done
  die "the helper did not open the database: $(tr -d '\r' <"$s/holder.txt")"
}

# readonly: the read-only attribute, as a user sets it. Wine keeps it as the
# Unix write permission, which root does not need; there the file is also
# made immutable, so that it cannot be opened for writing, as on Windows.
lock() {  # KIND: hold or readonly
  if [ "$1" = hold ]; then
    hold
    return
  fi
  timeout 60 "$wine" "$helper" readonly "$database_w" || die "cannot make the database read-only"
  if timeout 60 "$wine" "$helper" canwrite "$database_w"; then
    chattr +i "$database" 2>/dev/null && immutable=1 &&
      printf '%-5s %s\n' note "the read-only attribute binds no one here ($(id -un)): the database is immutable too"
    if ((immutable)) && timeout 60 "$wine" "$helper" canwrite "$database_w"; then
      chattr -i "$database"
      immutable=0
    fi
  fi
}

unlock() {  # KIND
  if [ "$1" = hold ]; then
    release
    return
  fi
  if ((immutable)); then
    chattr -i "$database" || die "cannot make the database mutable again"
    immutable=0
  fi
  timeout 60 "$wine" "$helper" writable "$database_w" || die "cannot make the database writable again"
}

# A failed COMMAND with the database locked: the message, and not one byte
# or name of the game folder changed.
expect_refused() {  # COMMAND KIND
  local before after
  local what="$1 with the database held open by another process"
  [ "$2" = hold ] || what="$1 with a read-only database"
  before=$(snapshot "$s/game")
  lock "$2"
  if [ "$2" = readonly ] && timeout 60 "$wine" "$helper" canwrite "$database_w"; then
    report skip "$what: this Wine lets its user ($(id -un)) write read-only files, and chattr +i failed"
    unlock "$2"
    return 0
  fi
  local code=0
  carkit "$1" || code=$?
  unlock "$2"
  after=$(snapshot "$s/game")
  if [ "$code" = 1 ]; then report ok "$what: exit 1"; else report FAIL "$what: exit $code, expected 1"; fi
  if tr -d '\r' <"$s/stderr.txt" | grep -qxF "$expected_message"; then
    report ok "$what: says \"$expected_message\""
  else
    report FAIL "$what: stderr is \"$(tr -d '\r' <"$s/stderr.txt" | tr '\n' '|')\""
  fi
  if [ "$before" = "$after" ]; then
    report ok "$what: the game folder is unchanged"
  else
    report FAIL "$what: the game folder changed:"
    diff <(echo "$before") <(echo "$after") | sed 's/^/      /' || true
  fi
}

for kind in hold readonly; do expect_refused install "$kind"; done

if carkit install; then
  report ok "install with the database free"
else
  report FAIL "install with the database free: $(tr -d '\r' <"$s/stderr.txt" | tr '\n' '|')"
fi

for kind in hold readonly; do expect_refused restore "$kind"; done

if carkit restore; then
  report ok "restore with the database free"
else
  report FAIL "restore with the database free: $(tr -d '\r' <"$s/stderr.txt" | tr '\n' '|')"
fi
for file in VKRU.exe global/GlobalMemoryFile.bin "cars/$car/geometry.bin" "cars/$car/textures.bin"; do
  if cmp -s "$s/original/$file" "$s/game/$file"; then
    report ok "after the restore $file is the original"
  else
    report FAIL "after the restore $file differs from the original"
  fi
done

((failures == 0))
