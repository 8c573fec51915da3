#!/usr/bin/env bash
# Every command that prints a name from outside, with names that try to
# drive the terminal or forge a line: a line break, a carriage return, an
# escape sequence that sets the window title, the 8-bit CSI byte 0x9B, the
# same as the UTF-8 C1 control U+009B, and a byte that is no UTF-8. What
# the commands print must be valid UTF-8 with no control character but the
# line break, no C1 control and no DEL; each name shown as \xHH.
# Usage: hostile_names_test.sh CARKIT_CLI TEXFORGE_CLI MAKE_FAKE_GAME EXAMPLE_MOD
set -u
source "$(dirname "$0")/../support/test_lib.sh"
carkit=$(absolute "$1")
texforge=$(absolute "$2")
make_fake_game=$(absolute "$3")
example_mod=$(absolute "$4")
cd "$work" || exit 1

names=($'line\nbreak' $'cr\rreturn' $'title\e]0;owned\a' $'csi\x9b2J' $'c1\xc2\x9b2J' $'caf\xe9' $'del\x7f')
shown=('line\x0abreak' 'cr\x0dreturn' 'title\x1b]0;owned\x07' 'csi\x9b2J' 'c1\xc2\x9b2J' 'caf\xe9' 'del\x7f')
# A mod.ini that is not UTF-8 is an older Windows-1252 file, read as such:
# its 0x9B is the quotation mark U+203A and its 0xE9 an e acute, shown as
# the characters they are; a file name keeps its bytes, shown escaped.
ini_shown=('line\x0abreak' 'cr\x0dreturn' 'title\x1b]0;owned\x07' 'csi›2J' 'c1\xc2\x9b2J' 'café' 'del\x7f')

# clean WHAT FILE...: nothing printed can drive a terminal.
clean() {
  local what=$1 file
  shift
  for file in "$@"; do
    if ! iconv -f UTF-8 -t UTF-8 "$file" >/dev/null 2>&1; then
      fail "$what: $file is not valid UTF-8: $(od -c "$file" | head -5)"
    elif LC_ALL=C grep -qaP '[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]' "$file"; then
      fail "$what: $file holds a control character: $(od -c "$file" | head -5)"
    fi
  done
}
# says WHAT TEXT FILE...: one of the files holds TEXT.
says() {
  local what=$1 text=$2
  shift 2
  cat "$@" | grep -qF -- "$text" || fail "$what does not show \"$text\": $(cat "$@" | head -c 600)"
}
# run NAME COMMAND...: output in NAME.out and NAME.err.
run() {
  local name=$1
  shift
  "$@" >"$name.out" 2>"$name.err" </dev/null
}

"$make_fake_game" game ZONDA >/dev/null || exit 1
picture=$work/picture.bmp
"$carkit" make-preview "$example_mod/view.bmp" -o "$picture" >/dev/null || exit 1

for i in "${!names[@]}"; do
  n=${names[$i]} s=${shown[$i]} ini=${ini_shown[$i]} d=case$i
  mkdir "$d"

  # carkit's author commands: picture, output and settings file names.
  cp "$picture" "$d/$n.bmp"
  run "$d/preview" "$carkit" make-preview "$d/$n.bmp" -o "$d/out$n.bmp"
  clean "make-preview $s" "$d/preview.out" "$d/preview.err"
  says "make-preview $s" "out$s.bmp" "$d/preview.out"
  says "make-preview $s" "from $d/$s.bmp" "$d/preview.out"
  printf 'no picture' >"$d/broken$n.png"
  run "$d/broken" "$carkit" make-preview "$d/broken$n.png" -o "$d/x.bmp"
  clean "make-preview of a broken picture $s" "$d/broken.out" "$d/broken.err"
  says "make-preview of a broken picture $s" "Picture cannot be read: broken$s.png" "$d/broken.err"

  run "$d/make-settings" "$carkit" make-settings --car ZONDA --from game/global/GlobalMemoryFile.bin -o "$d/$n.umbral"
  clean "make-settings $s" "$d/make-settings.out" "$d/make-settings.err"
  says "make-settings $s" "Wrote $d/$s.umbral" "$d/make-settings.out"
  run "$d/show" "$carkit" show-settings "$d/$n.umbral"
  clean "show-settings $s" "$d/show.out" "$d/show.err"
  says "show-settings $s" "File: $d/$s.umbral" "$d/show.out"

  # A game folder with the name: make-fake-game, and status on it.
  run "$d/fake" "$make_fake_game" "$d/game$n" ZONDA
  clean "make-fake-game $s" "$d/fake.out" "$d/fake.err"
  says "make-fake-game $s" "game$s" "$d/fake.out"

  # A mod whose mod.ini names hold it (a line of an INI file holds no line
  # break): check, install, status.
  cp -r "$example_mod" "$d/mod"
  ini_name=1
  case $n in *$'\n'* | *$'\r'*) ini_name=0 ;; esac
  if ((ini_name)); then
    awk -v n="$n" '/^target_car_name=/ { print "target_car_name=" n "\r"; next }
                   /^author=/ { print "author=by " n "\r"; next } { print }' "$example_mod/mod.ini" >"$d/mod/mod.ini"
  fi
  run "$d/check" "$carkit" --mod "$d/mod" check
  clean "check $s" "$d/check.out" "$d/check.err"
  ((ini_name)) && says "check $s" "Mod: $ini by: by $ini" "$d/check.out"
  run "$d/install" "$carkit" --mod "$d/mod" install "$d/game$n"
  clean "install $s" "$d/install.out" "$d/install.err"
  run "$d/status" "$carkit" status "$d/game$n"
  clean "status $s" "$d/status.out" "$d/status.err"
  says "status $s" "Game folder: $work/$d/game$s" "$d/status.out"
  ((ini_name)) && says "status $s" "mod $ini by by $ini" "$d/status.out"
  run "$d/status-json" "$carkit" status --json "$d/game$n"
  clean "status --json $s" "$d/status-json.out" "$d/status-json.err"

  # texforge: a texture folder, file and output names.
  mkdir "$d/tex$n"
  cp "$example_mod/../textures/checker_dxt1.dds" "$d/tex$n/ok.dds"
  cp "$example_mod/../textures/checker_dxt1.dds" "$d/tex$n/$n.dds"
  run "$d/compile" "$texforge" compile "$d/tex$n" -o "$d/pack$n.bin" --keep-going
  clean "compile $s" "$d/compile.out" "$d/compile.err"
  says "compile $s" "pack$s.bin" "$d/compile.out"
  run "$d/list" "$texforge" list "$d/pack$n.bin"
  clean "list $s" "$d/list.out" "$d/list.err"
  run "$d/list-json" "$texforge" list --json "$d/pack$n.bin"
  clean "list --json $s" "$d/list-json.out" "$d/list-json.err"
  run "$d/convert" "$texforge" convert "$d/tex$n/$n.dds" -o "$d/conv$n" -q
  clean "convert $s" "$d/convert.out" "$d/convert.err"
done

if ((failed)); then
  echo "$failed failure(s)"
  exit 1
fi
echo "hostile names: every command showed them escaped"
