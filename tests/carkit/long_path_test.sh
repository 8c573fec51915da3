#!/usr/bin/env bash
# A game folder deeper than the system takes in one path (PATH_MAX): reached
# by a short relative path from a deep current folder, make-fake-game,
# install, status and restore work on it, and restore brings back the
# original bytes.
#
# Usage: long_path_test.sh CARKIT_CLI MAKE_FAKE_GAME MOD_PACKAGE_DIR
set -u
source "$(dirname "$0")/../support/test_lib.sh"
cli=$(absolute "$1")
make_fake_game=$(absolute "$2")
mod=$(absolute "$3")
car=$(sed -n 's/^car_folder=\(.*\)$/\1/p' "$mod/mod.ini" | tr -d '\r')

cd "$work" || exit 1
name=$(printf 'd%.0s' $(seq 1 200))
for _ in $(seq 1 24); do
  mkdir "$name" && cd "$name" || exit 1
done
echo "current folder: $(($(pwd | wc -c) - 1)) characters"

run() {  # WHAT EXPECTED_CODE COMMAND...
  local what=$1 expected=$2 code=0
  shift 2
  "$@" >"$work/out.log" 2>&1 || code=$?
  ((code == expected)) || fail "$what: exit $code, not $expected: $(head -c 300 "$work/out.log" | cut -c1-200)"
  sanitizer_clean "$work/out.log" "$what"
}
run make-fake-game 0 "$make_fake_game" game "$car"
tar -cf "$work/original.tar" game
run install 0 "$cli" --mod "$mod" install game
run status 0 "$cli" status game
grep -q "$car" "$work/out.log" || fail "status does not name the car"
run restore 0 "$cli" restore game
run "status after restore" 0 "$cli" status game
mkdir "$work/before" && tar -xf "$work/original.tar" -C "$work/before"
diff -r -x "*.bak" "$work/before/game" game >"$work/diff.log" || fail "restore did not bring back the original bytes: $(head -c 300 "$work/diff.log")"
((failed == 0)) && echo "long path: install, status, restore and the original bytes back"
((failed == 0))
