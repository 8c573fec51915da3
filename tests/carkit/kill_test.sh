#!/usr/bin/env bash
# Kills `carkit-cli install` and `carkit-cli restore` with SIGKILL at many
# points of a run on a fake game whose car files are large, so a run lasts
# long enough to be cut inside the backups, the install record, the car file
# copies, the database patch and restore's moves. After each kill:
#   - every original is still whole, in its file or in its backup;
#   - `carkit-cli status` neither crashes nor hangs, and names every
#     temporary file the kill left;
#   - running the commands again (restore, or install then restore) succeeds
#     and leaves exactly what an uninterrupted install and restore leave,
#     byte for byte, apart from temporary files of the killed run;
#   - `carkit-cli status` then exits 0;
#   - no run prints a sanitizer report.
# The same for "install B over A" (a second mod over the first) and
# "restore after B over A": finished by install B, or undone by restore,
# byte for byte.
# A first install (no earlier install on the game), killed at each of its
# steps, leaves either the game untouched, or a state that status shows as
# restorable and that restore, from the record alone, takes back to the
# original bytes (keeping the database backup, as every restore does); an
# install after it then leaves what an uninterrupted one leaves.
# Kill points: delays spread over the measured length of a run, plus points
# found by watching for backups, temporary files and the record to appear or
# go away and for the database, patched in place, to be written. A watched
# point that no run is killed at fails the test.
#
# Usage: kill_test.sh CARKIT_CLI MAKE_FAKE_GAME MOD_PACKAGE_DIR
# KILL_TEST_MB sets the size of each large car file (default 6).
set -u
source "$(dirname "$0")/../support/test_lib.sh"
cli=$(absolute "$1")
megabytes=${KILL_TEST_MB:-6}

# ---- the game, the mod, and what an uninterrupted run leaves -----------------------
make_large_game_and_mod "$(absolute "$2")" "$(absolute "$3")" "$megabytes"
# The fake game's database is so small that its backup can come and go
# between two looks of a busy watcher; grown by a quarter of a car file's
# size, its backup lasts long enough to be seen and killed inside.
head -c $((megabytes << 18)) /dev/urandom >>"$work/original/global/GlobalMemoryFile.bin"
# Mod B for the same car: another name, other car files.
cp -r "$mod" "$work/modB"
sed -i 's/^target_car_name=.*/target_car_name=Second Mod/' "$work/modB/mod.ini"
head -c $((megabytes << 20)) /dev/urandom >"$work/modB/geometry.bin"
random_pack "$(dirname "$cli")/texforge-cli" "$megabytes" "$work/modB/textures.bin"
modB=$work/modB

originals=(global/GlobalMemoryFile.bin "$carDir/geometry.bin" "$carDir/textures.bin" VKRU.exe)
declare -A original_sum
for file in "${originals[@]}"; do original_sum[$file]=$(md5sum <"$work/original/$file"); done

# Every folder and file with the checksum of each file. The allowed leftovers
# of a kill: temporary files of the atomic helper (NAME.~UNIQUE.tmp), the
# game folder's lock file carkit/lock (held by no one once its run is dead;
# the next run takes it over), and the record folder when it holds nothing else (a restore killed between
# removing the last record and the folder, a temporary record file).
snapshot() {  # FOLDER
  (
    cd "$1" || exit 1
    find . ! -name '*.~*.tmp' ! -path ./carkit ! -path ./carkit/lock -printf '%y %p\n'
    # The record folder is kept only for a real file in it.
    [ -n "$(find . -path './carkit/*' ! -name '*.~*.tmp' ! -path ./carkit/lock -print -quit)" ] && echo "d ./carkit"
    find . -type f ! -name '*.~*.tmp' ! -path ./carkit/lock -exec md5sum {} +
  ) | sort -k2
}

now_us() { echo $(((${EPOCHREALTIME/./}))); }

carkit() {  # COMMAND GAME [LOG]
  local log=${3:-$work/command.log} code=0
  "$cli" --mod "$mod" "$1" "$2" >"$log" 2>&1 || code=$?
  sanitizer_clean "$log" "$1 on $2"
  return $code
}

cp -a "$work/original" "$work/reference"
start=$(now_us)
carkit install "$work/reference" || {
  echo "FAIL: install on a fresh game"
  exit 1
}
install_us=$(($(now_us) - start))
cp -a "$work/reference" "$work/installed"
cp -a "$work/reference" "$work/installedBA"
"$cli" --mod "$modB" install "$work/installedBA" >"$work/command.log" 2>&1 || {
  echo "FAIL: install of B over A: $(cat "$work/command.log")"
  exit 1
}
start=$(now_us)
carkit restore "$work/reference" || {
  echo "FAIL: restore after an install"
  exit 1
}
restore_us=$(($(now_us) - start))
reference=$(snapshot "$work/reference")
for file in "${originals[@]}"; do
  [ "$(md5sum <"$work/reference/$file")" = "${original_sum[$file]}" ] ||
    fail "an uninterrupted install and restore changed $file"
done
untouched=$(snapshot "$work/original")

# The game as an install leaves it: the record, which holds the time of the
# install, by its name only.
installed_state() {  # FOLDER
  snapshot "$1" | grep -v '^[0-9a-f]*  \./carkit/'
}
installed=$(installed_state "$work/installed")
# A folder without a mod package: restore run here has the record alone.
mkdir "$work/no-package"
echo "one install: $((install_us / 1000)) ms, one restore: $((restore_us / 1000)) ms"

# ---- one kill --------------------------------------------------------------------------
game=$work/game
g=$carDir/geometry.bin
t=$carDir/textures.bin
d=global/GlobalMemoryFile.bin
pid=
killed=0
finished=0

exists() { compgen -G "$game/$1" >/dev/null; }

# True when CONDITION holds: "+GLOB" a name matching GLOB exists, "-GLOB"
# none does, ">FILE" FILE was written by the run (for the database, which
# is patched in place), "<FILE" it was not yet; "A&B" both hold, which pins a
# point that a name alone would find again later in the run.
holds() {  # CONDITION
  local rest=$1 part
  while [ -n "$rest" ]; do
    part=${rest%%&*}
    if [ "$part" = "$rest" ]; then rest=; else rest=${rest#*&}; fi
    case $part in
      +*) exists "${part:1}" ;;
      -*) ! exists "${part:1}" ;;
      '>'*) [ "$game/${part:1}" -nt "$work/stamp" ] ;;
      '<'*) ! [ "$game/${part:1}" -nt "$work/stamp" ] ;;
    esac || return 1
  done
}
# Every copy of the game gets its car files and database older than this
# stamp: whatever the watched run writes is newer, however coarse the file
# system's clock.
touch -d @1500000000 "$work/stamp"

# Waits until each condition in turn holds while the command runs. Fails
# when the command ends first or after 60 s.
watch_for() {
  local deadline=$((SECONDS + 60)) condition
  for condition in "$@"; do
    until holds "$condition"; do
      kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)) || return 1
    done
  done
}

# What the kill left, for the log: backups, record, temporary files.
describe() {
  local words=() name
  for name in "$carDir/geometry.bin.bak" "$carDir/textures.bin.bak" global/GlobalMemoryFile.bin.bak; do
    [ -e "$game/$name" ] && words+=("${name##*/}")
  done
  if [ -f "$game/carkit/$car.install" ]; then
    if grep -q '^state=installed' "$game/carkit/$car.install"; then
      words+=(record)
    else
      words+=(record-incomplete)
    fi
  fi
  local temps
  temps=$(find "$game" -name '*.~*.tmp' | wc -l)
  ((temps)) && words+=("$temps-temporary")
  echo "${words[*]:-nothing}"
}

# Every original is whole in its file or in its backup.
check_originals_kept() {  # WHAT
  local file
  for file in "${originals[@]}"; do
    if [ -f "$game/$file" ] && [ "$(md5sum <"$game/$file")" = "${original_sum[$file]}" ]; then continue; fi
    if [ -f "$game/$file.bak" ] && [ "$(md5sum <"$game/$file.bak")" = "${original_sum[$file]}" ]; then continue; fi
    fail "$1: the original $file is neither in its file nor in its backup"
  done
}

# kill_at COMMAND HOW [CONDITION...]: runs COMMAND on a fresh copy (the
# original game for install, the installed one for restore), kills it at the
# point HOW says ("delay:MICROSECONDS" or "watch"), then recovers and checks.
# A watched point must be where the kill lands. The watcher polls, so on a
# busy machine it can miss a short step such as a record write: a run that
# ends before the kill is run again. A point no run is killed at fails, so a
# pattern that names nothing a run makes can't pass for a covered point.
watched_tries=5

kill_at() {
  local command=$1 how=$2
  shift 2
  local package=$mod run=$command from
  case $command in
    install) from=original ;;
    first) from=original; run=install ;;
    restore) from=installed ;;
    installB) from=installed; package=$modB; run=install ;;      # B over A
    restoreB) from=installedBA; package=$modB; run=restore ;;    # after B over A
  esac
  local what="$command killed at $how${*:+ $*}" code try seen
  for ((try = 1; ; try++)); do
    rm -rf "$game"
    cp -a "$work/$from" "$game"
    touch -d @1000000000 "$game/$g" "$game/$t" "$game/$d"
    "$cli" --mod "$package" "$run" "$game" >"$work/killed.log" 2>&1 &
    pid=$!
    seen=1
    case $how in
      delay:*) local us=${how#delay:}
        sleep "$(printf '%d.%06d' $((us / 1000000)) $((us % 1000000)))" ;;
      watch) watch_for "$@" || seen=0 ;;
    esac
    kill -KILL "$pid" 2>/dev/null
    code=0
    { wait "$pid"; } 2>/dev/null || code=$?
    sanitizer_clean "$work/killed.log" "$what"
    # Only a watched run that ended by itself is run again.
    if [ "$how" != watch ] || ((code != 0 || try == watched_tries)); then break; fi
  done
  if ((code == 137)); then killed=$((killed + 1)); else finished=$((finished + 1)); fi
  ((code == 137 || code == 0)) || fail "$what: the run exits $code before the kill: $(cat "$work/killed.log")"
  local result
  if ((!seen)); then
    result="never came in $try runs (exit $code)"
    fail "$what: no run reaches the watched point"
  elif ((code == 137)); then
    result=$(describe)
    ((try > 1)) && result+=" (on run $try)"
  elif [ "$how" = watch ]; then
    result="ran to the end (exit $code) in $try runs, each time before the kill"
    fail "$what: the point comes too near the end of the run to kill it there"
  else
    result="ran to the end (exit $code)"
  fi
  printf '%-70s -> %s\n' "$what" "$result"
  check_originals_kept "$what"

  code=0
  timeout 60 "$cli" status "$game" >"$work/status.log" 2>&1 || code=$?
  ((code <= 1)) || fail "$what: status exits $code: $(head -c 600 "$work/status.log")"
  sanitizer_clean "$work/status.log" "$what: status"
  local temporary
  while read -r temporary; do
    grep -qF "$temporary" "$work/status.log" || fail "$what: status does not mention the temporary file $temporary"
  done < <(find "$game" -name '*.~*.tmp')

  # Recovery. A restore killed before it removed the record is run again,
  # in turn with the mod package, from the record alone (no package), or
  # after installing again. A killed install is first restored on every
  # other run (which may refuse, but must not lose anything), then
  # installed and restored.
  if [ "$command" = installB ]; then
    # Finished by running install B again, or undone by restore from the
    # record alone; restore must put back the originals, never mod A.
    if ((killed % 2)); then
      "$cli" --mod "$modB" install "$game" >"$work/again.log" 2>&1 ||
        fail "$what: install B again fails: $(cat "$work/again.log")"
      sanitizer_clean "$work/again.log" "$what: install B again"
    fi
    (cd "$work/no-package" && "$cli" restore "$game" >"$work/again.log" 2>&1) ||
      fail "$what: restore from the record alone fails: $(cat "$work/again.log")"
    sanitizer_clean "$work/again.log" "$what: restore"
  elif [ "$command" = restoreB ]; then
    if [ -f "$game/carkit/$car.install" ]; then
      "$cli" --mod "$modB" restore "$game" >"$work/again.log" 2>&1 ||
        fail "$what: restore again fails: $(cat "$work/again.log")"
      sanitizer_clean "$work/again.log" "$what: restore again"
    fi
  elif [ "$command" = first ]; then
    if [ "$(snapshot "$game")" = "$untouched" ]; then
      grep -q '^No mod installed by carkit' "$work/status.log" ||
        fail "$what: the game is untouched, but status says: $(cat "$work/status.log")"
    else
      grep -q "^Car $car (" "$work/status.log" && grep -qE '^  restore: +possible$' "$work/status.log" ||
        fail "$what: the game changed, and status shows no restore that is possible: $(cat "$work/status.log")"
      (cd "$work/no-package" && "$cli" restore "$game" >"$work/again.log" 2>&1) ||
        fail "$what: restore from the record alone fails: $(cat "$work/again.log")"
      sanitizer_clean "$work/again.log" "$what: restore from the record alone"
      # The database backup, once made, stays as after any restore.
      local restored
      restored=$(snapshot "$game")
      if [ "$restored" != "$untouched" ] && [ "$restored" != "$reference" ]; then
        fail "$what: restore leaves neither the game as it was nor what an install and restore leave:"
        diff <(echo "$reference") <(echo "$restored") | sed 's/^/    /'
      fi
    fi
    carkit install "$game" "$work/again.log" || fail "$what: the install after it fails: $(cat "$work/again.log")"
    [ "$(installed_state "$game")" = "$installed" ] ||
      fail "$what: the install after it leaves other files than an uninterrupted install"
    carkit restore "$game" "$work/again.log" || fail "$what: restore after installing fails: $(cat "$work/again.log")"
  elif [ "$command" = restore ]; then
    if [ -f "$game/carkit/$car.install" ]; then
      case $((killed % 3)) in
        0) carkit restore "$game" "$work/again.log" || fail "$what: restore again fails: $(cat "$work/again.log")" ;;
        1) (cd "$work/no-package" && "$cli" restore "$game" >"$work/again.log" 2>&1) ||
          fail "$what: restore from the record alone fails: $(cat "$work/again.log")"
          sanitizer_clean "$work/again.log" "$what: restore from the record alone" ;;
        2) carkit install "$game" "$work/again.log" || fail "$what: install again fails: $(cat "$work/again.log")"
          carkit restore "$game" "$work/again.log" || fail "$what: restore after installing again fails: $(cat "$work/again.log")" ;;
      esac
    fi
  else
    if ((killed % 2)); then
      carkit restore "$game" "$work/again.log"
      check_originals_kept "$what, then restore"
    fi
    carkit install "$game" "$work/again.log" || fail "$what: install again fails: $(cat "$work/again.log")"
    carkit restore "$game" "$work/again.log" || fail "$what: restore after installing again fails: $(cat "$work/again.log")"
  fi
  local state
  state=$(snapshot "$game")
  if [ "$state" != "$reference" ]; then
    fail "$what: after the recovery the game folder differs from an uninterrupted install and restore:"
    diff <(echo "$reference") <(echo "$state") | sed 's/^/    /'
  fi
  code=0
  timeout 60 "$cli" status "$game" >"$work/status.log" 2>&1 || code=$?
  ((code == 0)) || fail "$what: status after the recovery exits $code: $(cat "$work/status.log")"
}

# ---- install ---------------------------------------------------------------------------
# The steps of an install on a game without one, for COMMAND install or first.
kill_at_each_install_step() {  # COMMAND
  kill_at "$1" watch "+carkit/$car.install.~*.tmp&-carkit/$car.install" # inside the first record write
  kill_at "$1" watch "+carkit/$car.install"                             # the intent recorded, no backup yet
  kill_at "$1" watch "+$g.bak.~*.tmp"                                   # inside the geometry backup
  kill_at "$1" watch "+$g.bak"                                          # right after it
  kill_at "$1" watch "+$t.bak.~*.tmp"                                   # inside the textures backup
  kill_at "$1" watch "+$d.bak.~*.tmp"                                   # inside the database backup
  kill_at "$1" watch "+$d.bak"                                          # every backup made, no game file changed
  kill_at "$1" watch "+$g.~*.tmp"                                       # inside the geometry copy
  kill_at "$1" watch "+$g.~*.tmp" "-$g.~*.tmp"                          # between the car file copies
  kill_at "$1" watch "+$t.~*.tmp" "-$t.~*.tmp"                          # before the database patch
  kill_at "$1" watch "+$t.~*.tmp" "-$t.~*.tmp" ">$d"                    # right after the database patch
  kill_at "$1" watch "+$t.~*.tmp" "-$t.~*.tmp" "+carkit/$car.install.~*.tmp" # inside the final record write
}
echo "== install"
kill_at_each_install_step install
# A first run reads cold files: the later ones are faster, so the delays
# spread over the first three quarters of the measured run.
for i in $(seq 1 7); do kill_at install "delay:$((install_us * i / 10))"; done

# ---- first install: untouched, or restored to the original bytes ------------------------
echo "== first install"
kill_at first watch "+carkit/lock"                                   # the lock taken, nothing else yet
kill_at_each_install_step first
# About the first third of the run is its start and its checks, which the
# watched points cover; the delays fall after it, up to three quarters.
for i in $(seq 1 4); do kill_at first "delay:$((install_us * (i + 2) / 8))"; done

# ---- restore ---------------------------------------------------------------------------
echo "== restore"
kill_at restore watch "-$g.bak"                                      # between the moves
kill_at restore watch "-$t.bak"                                      # before the database patch
kill_at restore watch "-$t.bak" ">$d"                                # right after it, the record still there
kill_at restore watch "-carkit/$car.install"                         # after the record is gone
for i in $(seq 1 4); do kill_at restore "delay:$((restore_us * i / 7))"; done

# ---- install B over A, and restore after it ------------------------------------------------
echo "== install B over A"
kill_at installB watch "+carkit/$car.install.~*.tmp&<$g"             # inside the first record write
kill_at installB watch "+carkit/$car.install" "+$g.~*.tmp"           # inside the geometry copy
kill_at installB watch "+$g.~*.tmp" "-$g.~*.tmp"                     # between the car file copies
kill_at installB watch "+$t.~*.tmp" "-$t.~*.tmp"                     # before the database patch
for i in $(seq 1 5); do kill_at installB "delay:$((install_us * i / 8))"; done
echo "== restore after B over A"
kill_at restoreB watch "-$g.bak"                                     # between the moves
kill_at restoreB watch "-$t.bak"                                     # before the database patch
for i in $(seq 1 3); do kill_at restoreB "delay:$((restore_us * i / 5))"; done

echo "$killed runs killed, $finished ran to the end before the kill, $failed failures"
((killed > 0)) || fail "no run was killed: the runs are too short for this machine"
((failed == 0))
