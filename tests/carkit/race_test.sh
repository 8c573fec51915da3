#!/usr/bin/env bash
# Changes the game folder while install and restore run. A watcher
# (race_swap) sees every file event in the game's folders and, at the N-th
# one, moves one path aside and puts something else in its place: a symbolic
# link to a file or folder outside the game, a second name (hard link) of an
# outside file, a new file, or a folder. Rounds cover first install, install
# of mod B over mod A and restore, every path carkit reads or writes, every
# kind and every event of the run (a stride of them when there are many).
# After every round:
#   - no byte outside the game folder changed (the outside file and folder
#     are compared with their copies);
#   - every original (each car file, the database) is still whole somewhere
#     in the game folder: in its file, its backup, or where the swap moved
#     it;
#   - the run exited 0 or 1, and a failure said why on stderr;
#   - no sanitizer report.
#
# Usage: race_test.sh CARKIT_CLI MAKE_FAKE_GAME RACE_SWAP MOD_PACKAGE_DIR
# RACE_STRIDE sets the step between the events swapped at (default 9; each
# path and kind starts at another offset, so together they cover every
# event);
# RACE_ONLY=PATH limits the rounds to one path (when looking into a failure).
set -u
source "$(dirname "$0")/../support/test_lib.sh"
cli=$(absolute "$1")
swap=$(absolute "$3")
stride=${RACE_STRIDE:-9}

# Small car files: few events per run, so every step of the run is a point.
car=$(sed -n 's/^car_folder=\(.*\)$/\1/p' "$4/mod.ini" | tr -d '\r')
carDir=cars/$car
"$(absolute "$2")" "$work/original" "$car" >/dev/null || exit 1
cp -r "$4" "$work/mod"
mod=$work/mod
cp -r "$mod" "$work/modB"
sed -i 's/^target_car_name=.*/target_car_name=Second Mod/' "$work/modB/mod.ini"
head -c 3000 /dev/urandom >"$work/modB/geometry.bin"
modB=$work/modB

# The game with mod A installed: the start of "B over A" and of restore.
cp -a "$work/original" "$work/installedA"
"$cli" --mod "$mod" install "$work/installedA" >"$work/setup.log" 2>&1 || {
  cat "$work/setup.log"
  exit 1
}

declare -a original_sums=()
for file in global/GlobalMemoryFile.bin "$carDir/geometry.bin" "$carDir/textures.bin"; do
  original_sums+=("$(md5sum <"$work/original/$file" | cut -d' ' -f1)")
done

# Outside the game: a file and a folder the swaps point at, and their copies.
outside=$work/outside
mkdir -p "$outside/folder"
head -c 4096 /dev/urandom >"$outside/secret.bin"
head -c 300 /dev/urandom >"$outside/folder/geometry.bin"
cp "$outside/folder/geometry.bin" "$outside/folder/textures.bin"
cp -a "$outside" "$work/outside.copy"

# Every original must be a regular file somewhere in the game folder.
originals_kept() {  # GAME
  local sums sum
  sums=$(find "$1" -type f -exec md5sum {} + | cut -d' ' -f1)
  for sum in "${original_sums[@]}"; do
    grep -qx "$sum" <<<"$sums" || return 1
  done
}

paths_file=(global/GlobalMemoryFile.bin global/GlobalMemoryFile.bin.bak "$carDir/geometry.bin"
  "$carDir/geometry.bin.bak" "$carDir/textures.bin" "$carDir/textures.bin.bak" "carkit/$car.install" carkit/lock)
paths_folder=("$carDir" global carkit)

rounds=0
combination=0
one_round() {  # START COMMAND PACKAGE PATH KIND EVENT
  local start=$1 command=$2 package=$3 path=$4 kind=$5 event=$6 game=$work/game target code=0 watcher
  rm -rf "$game" "$work/ready"
  cp -a "$work/$start" "$game"
  target=$outside/secret.bin
  [ "$kind" = link ] && [[ " ${paths_folder[*]} " == *" $path "* ]] && target=$outside/folder
  "$swap" "$event" "$game/$path" "$kind" "$target" "$work/ready" "$game" "$game/$carDir" "$game/global" \
    "$game/carkit" 2>/dev/null &
  watcher=$!
  while [ ! -e "$work/ready" ]; do sleep 0.01; done
  "$cli" --mod "$package" "$command" "$game" >"$work/run.out" 2>"$work/run.err" || code=$?
  # A watcher still waiting a moment after the run saw no N-th event.
  for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$watcher" 2>/dev/null || break; sleep 0.02; done
  kill "$watcher" 2>/dev/null
  local swapped=0
  wait "$watcher" || swapped=$?
  rounds=$((rounds + 1))
  local what="$start: $command, $path as $kind at event $event"
  sanitizer_clean "$work/run.err" "$what" || return 2
  if ! diff -r --no-dereference "$outside" "$work/outside.copy" >/dev/null; then
    fail "$what: a file outside the game folder changed"
    cp -a "$work/outside.copy/." "$outside/"
  fi
  originals_kept "$game" || fail "$what: an original was lost"
  case $code in
    0) ;;
    1) [ -s "$work/run.err" ] || fail "$what: exit 1 without a reason" ;;
    *) fail "$what: exit status $code: $(head -c 300 "$work/run.err")" ;;
  esac
  return "$swapped"
}

for start_command in "original install $mod" "installedA install $modB" "installedA restore $mod"; do
  read -r start command package <<<"$start_command"
  for path in "${paths_file[@]}" "${paths_folder[@]}"; do
    [ -n "${RACE_ONLY:-}" ] && [ "$path" != "$RACE_ONLY" ] && continue
    kinds=(link newfile folder)
    [[ " ${paths_file[*]} " == *" $path "* ]] && kinds+=(hardlink)
    for kind in "${kinds[@]}"; do
      combination=$((combination + 1))
      event=$((1 + combination % stride))
      # Up to the first event no run reaches: the swap never came.
      while one_round "$start" "$command" "$package" "$path" "$kind" "$event"; do
        event=$((event + stride))
      done
      echo "$start $command: $path as $kind: up to event $event"
    done
  done
done
echo "race rounds: $rounds, failures: $failed"
((failed == 0))
