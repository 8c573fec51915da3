#!/usr/bin/env bash
# Every output of every tool, with something other than a plain file at its
# name: a symbolic link to a file outside, a second name (hard link) of a
# file outside, a FIFO, a device node (where this user may make one) and a
# folder. Each command must exit 1 with a message naming the output and what
# it found there, leave the planted thing as it was, and change no byte
# anywhere: the output folder, the files outside and the inputs are compared
# with their state before the run.
# Usage: output_targets_test.sh TEXFORGE_CLI JDLZ CARKIT_CLI MAKE_FAKE_GAME TEXTURES_DIR
set -u
source "$(dirname "$0")/../support/test_lib.sh"
texforge=$(absolute "$1")
jdlz=$(absolute "$2")
carkit=$(absolute "$3")
make_fake_game=$(absolute "$4")
textures=$(absolute "$5")

cd "$work" || exit 1

# ---- inputs -------------------------------------------------------------------------------
cp -r "$textures" textures
# Some example textures are refused on purpose: the pack holds the rest.
"$texforge" compile textures -o pack.bin -q --keep-going >/dev/null 2>&1
[ -s pack.bin ] || fail "no pack of the example textures: $("$texforge" compile textures -o pack.bin --keep-going 2>&1)"
texture=$("$texforge" list pack.bin | sed -n '2s/ .*//p')
[ -n "$texture" ] || fail "the reference pack lists no texture"
cp textures/checker_dxt1.dds picture.dds
head -c 100000 /dev/urandom >data
"$jdlz" compress data data.jdlz || fail "jdlz compress of the input failed"
"$make_fake_game" game ZONDA >/dev/null || fail "make-fake-game failed"
database=$work/game/global/GlobalMemoryFile.bin

mkdir outside
printf 'linked from the output folder\n' >outside/soft-victim
printf 'a second name of this is in the output folder\n' >outside/hard-victim

# The state of everything a run may touch: kinds, link counts, link
# targets and the bytes of every regular file.
state() {
  find out outside textures game picture.dds data data.jdlz pack.bin -printf '%p %y %n %l\n' | sort
  find out outside textures game picture.dds data data.jdlz pack.bin -type f -exec md5sum {} + | sort
}

devices=1
# plant KIND PATH: puts a KIND at PATH; false when this user may not.
plant() {
  case $1 in
    symlink) ln -s "$work/outside/soft-victim" "$2" ;;
    hardlink) ln "$work/outside/hard-victim" "$2" ;;
    fifo) mkfifo "$2" ;;
    device) mknod "$2" c 1 3 2>/dev/null ;;
    folder) mkdir "$2" && printf 'inside the folder\n' >"$2/kept" ;;
  esac
}
declare -A reason=(
  [symlink]="symbolic link" [hardlink]="hard link" [fifo]="not a regular file" [device]="not a regular file"
  [folder]="folder"
)

# The commands, each with the output it writes.
commands=(
  "compile|out/textures.bin|$texforge compile textures -o out -q --keep-going"
  "extract|out/$texture.dds|$texforge extract pack.bin -o out -y -q $texture"
  "extract --png|out/$texture.png|$texforge extract pack.bin -o out -y -q --png $texture"
  "convert|out/picture.png|$texforge convert picture.dds -o out -y -q"
  "jdlz compress|out/block.jdlz|$jdlz compress data out/block.jdlz"
  "jdlz decompress|out/data|$jdlz decompress data.jdlz out/data"
  "make-settings|out/car.umbral|$carkit make-settings --car ZONDA --from $database -o out/car.umbral -y"
)

for kind in symlink hardlink fifo device folder; do
  for row in "${commands[@]}"; do
    IFS='|' read -r name target command <<<"$row"
    rm -rf out && mkdir out
    if ! plant "$kind" "$target"; then
      ((devices)) && echo "NOTE: device nodes cannot be made here (mknod not permitted); their rows are skipped"
      devices=0
      continue
    fi
    before=$(state)
    code=0
    # shellcheck disable=SC2086  # the command is split into its words on purpose
    timeout 20 $command >run.out 2>run.err </dev/null || code=$?
    what="$name with a $kind at $target"
    if ((code == 124)); then
      fail "$what: hangs"
      continue
    fi
    ((code == 1)) || fail "$what: exit $code, not 1: $(head -c 400 run.err)"
    grep -qF "$target" run.err || fail "$what: the message does not name the output: $(head -c 400 run.err)"
    grep -qF "${reason[$kind]}" run.err ||
      fail "$what: the message does not say ${reason[$kind]}: $(head -c 400 run.err)"
    [ "$(state)" = "$before" ] || fail "$what: something changed: $(diff <(echo "$before") <(state) | head -n 8)"
  done
done

if ((failed)); then
  echo "$failed failure(s)"
  exit 1
fi
echo "output targets: every planted link, FIFO, device and folder was refused and kept"
