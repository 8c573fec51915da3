#!/usr/bin/env bash
# Runs `carkit-cli install` and `carkit-cli restore` at the same moment on
# one game, 20 times (10 times each order), with large car files, the way two
# windows or a window and the command-line tool would. The game folder's lock
# lets one work at a time: the other waits a little and either runs after it
# or stops with "another carkit is working on this game folder". After every
# round:
#   - no run reports success for what it did not do: whatever succeeded, the
#     game ends in the state of the commands that succeeded, in the order they
#     ran (installed, or every original back byte for byte);
#   - a run that stopped at the lock changed nothing and said so;
#   - every original is in its file or in its backup, and a final restore
#     brings every original back byte for byte;
#   - no sanitizer report.
# At least one round must have seen a run stop at the lock.
#
# Usage: concurrent_test.sh CARKIT_CLI MAKE_FAKE_GAME MOD_PACKAGE_DIR
# CONCURRENT_TEST_MB sets the size of each large car file (default 24).
set -u
source "$(dirname "$0")/../support/test_lib.sh"
cli=$(absolute "$1")
megabytes=${CONCURRENT_TEST_MB:-24}
rounds=${CONCURRENT_TEST_ROUNDS:-20}
make_large_game_and_mod "$(absolute "$2")" "$(absolute "$3")" "$megabytes"
originals=(global/GlobalMemoryFile.bin "$carDir/geometry.bin" "$carDir/textures.bin")
declare -A original_sum
for file in "${originals[@]}"; do original_sum[$file]=$(md5sum <"$work/original/$file"); done
mod_geometry=$(md5sum <"$mod/geometry.bin")

cp -a "$work/original" "$work/installed"
"$cli" --mod "$mod" install "$work/installed" >/dev/null 2>&1 || { echo "FAIL: a plain install"; exit 1; }

game=$work/game
stopped_rounds=0
sequential_rounds=0

originals_back() {  # WHAT
  local file
  for file in "${originals[@]}"; do
    [ "$(md5sum <"$game/$file")" = "${original_sum[$file]}" ] || fail "$1: $file is not the original"
  done
}

originals_kept() {  # WHAT
  local file
  for file in "${originals[@]}"; do
    [ -f "$game/$file" ] && [ "$(md5sum <"$game/$file")" = "${original_sum[$file]}" ] && continue
    [ -f "$game/$file.bak" ] && [ "$(md5sum <"$game/$file.bak")" = "${original_sum[$file]}" ] && continue
    fail "$1: the original $file is neither in its file nor in its backup"
  done
}

for round in $(seq 1 "$rounds"); do
  # Odd rounds start restore first on an installed game, even rounds install first.
  rm -rf "$game"
  cp -a "$work/installed" "$game"
  if ((round % 2)); then first=restore second=install; else first=install second=restore; fi
  "$cli" --mod "$mod" "$first" "$game" >"$work/first.log" 2>&1 &
  pid1=$!
  # Install reads the whole mod before it takes the lock, restore almost
  # nothing: started together, restore always wins and is done before the
  # other's wait ends. So when install goes first, the second run starts
  # once the lock file is there: it meets a held lock.
  if [ "$first" = install ]; then
    for _ in $(seq 1 500); do [ -e "$game/carkit/lock" ] && break; sleep 0.01; done
  fi
  "$cli" --mod "$mod" "$second" "$game" >"$work/second.log" 2>&1 &
  pid2=$!
  code1=0 code2=0
  wait "$pid1" || code1=$?
  wait "$pid2" || code2=$?
  what="round $round ($first & $second)"
  sanitizer_clean "$work/first.log" "$what: $first"
  sanitizer_clean "$work/second.log" "$what: $second"

  stopped=0
  for n in 1 2; do
    log=$work/$([ $n = 1 ] && echo first || echo second).log
    code=$([ $n = 1 ] && echo $code1 || echo $code2)
    if ((code != 0)); then
      if grep -q "another carkit is working on this game folder" "$log"; then
        stopped=$((stopped + 1))
      else
        fail "$what: a run failed for another reason: $(cat "$log")"
      fi
    fi
  done
  ((stopped < 2)) || fail "$what: both runs stopped at the lock"
  originals_kept "$what"

  # What the game holds must be what the successful runs said.
  installed=$([ -f "$game/carkit/$car.install" ] && echo yes || echo no)
  if ((stopped == 1)); then
    if ((code1 == 0)); then winner=$first; else winner=$second; fi
    if [ "$winner" = restore ]; then
      [ "$installed" = no ] || fail "$what: restore reported success but the record is still there"
      originals_back "$what: restore alone succeeded"
    else
      [ "$installed" = yes ] || fail "$what: install reported success but left no record"
      [ "$(md5sum <"$game/$carDir/geometry.bin")" = "$mod_geometry" ] ||
        fail "$what: install reported success but geometry.bin is not the mod's"
    fi
    stopped_rounds=$((stopped_rounds + 1))
  else
    # Both succeeded, one after the other: the later one decides.
    sequential_rounds=$((sequential_rounds + 1))
    if [ "$installed" = yes ]; then
      [ "$(md5sum <"$game/$carDir/geometry.bin")" = "$mod_geometry" ] ||
        fail "$what: both succeeded, installed, but geometry.bin is not the mod's"
    else
      originals_back "$what: both succeeded, restored"
    fi
  fi
  [ -e "$game/carkit/lock" ] && fail "$what: the lock file was left behind"

  # Whatever happened, a restore now brings every original back.
  if [ "$installed" = yes ]; then
    "$cli" restore "$game" >"$work/again.log" 2>&1 || fail "$what: the final restore fails: $(cat "$work/again.log")"
  fi
  originals_back "$what, then restore"
  code=0
  "$cli" status "$game" >"$work/status.log" 2>&1 || code=$?
  ((code == 0)) || fail "$what: status after the final restore exits $code: $(cat "$work/status.log")"
  printf '%-40s -> %s\n' "$what" "$( ((stopped)) && echo "one stopped at the lock" || echo "ran one after the other")"
done

echo "$stopped_rounds rounds with a run stopped at the lock, $sequential_rounds run one after the other, $failed failures"
((stopped_rounds > 0)) || fail "no run ever stopped at the lock: the runs are too short for this machine"
((failed == 0))
