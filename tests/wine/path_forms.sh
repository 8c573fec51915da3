#!/usr/bin/env bash
# Windows path forms under Wine: a game folder and a textures folder named
# in each form that Windows treats specially, driven through carkit-cli.exe
# (install, status, restore) and texforge-cli.exe (compile) of the win64
# build.
#
#   form              expected
#   plain, MiXeD case install, status, restore and compile work; restore
#                     brings back every original byte
#   259-400 chars     the same, past Windows' old 260-character limit
#   non-ASCII         the same, in Greek, Cyrillic, CJK, Arabic and Latin
#                     with diacritics; these need the tools to read their
#                     arguments as UTF-16 (wide arguments): until then they
#                     are shown as pending, not as failures
#   trailing dot      refused, saying why; neither the folder nor the one
#   trailing space    Windows would have meant instead ("Gdot" for "Gdot.")
#                     changes
#   device name       as the output of compile: refused ("CON" is the console
#                     in every folder), no file of that name made
#
# Usage: tests/wine/path_forms.sh. Needs build/win64/bin (carkit-cli.exe,
# texforge-cli.exe) and the native make-fake-game and texforge-cli; the Wine
# prefix is the win64 one of tests/wine/run.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
export VKR_WINE_WIDTH=win64
# shellcheck source=tests/wine/width.sh
. tests/wine/width.sh
native_bin=${VKR_NATIVE_BIN:-$root/build/native/bin}
# Another build of the same programs (the win64-tests preset) may stand in.
win_bin=${VKR_WIN_BIN:-$win_bin}

die() { printf 'path forms: %s\n' "$*" >&2; exit 1; }
for tool in "$win_bin/carkit-cli.exe" "$win_bin/texforge-cli.exe" "$native_bin/make-fake-game" "$native_bin/texforge-cli"; do
  [ -x "$tool" ] || die "missing $tool"
done

# The tools read their arguments as UTF-16 once tool_main takes the wide
# command line; before that a non-ASCII argument reaches them through the
# ANSI code page and is lost.
wide_arguments=0
grep -rq -e GetCommandLineW -e wmain common/cli common/platform 2>/dev/null && wide_arguments=1

# The commands say why a name is refused once they hold their folders as
# roots (holdFolderRoot), whose refusal gives the reason.
roots=0
grep -rq holdFolderRoot carkit/logic texforge/logic 2>/dev/null && roots=1

base=$WINEPREFIX/drive_c/vkrtest/forms
base_w='C:\vkrtest\forms'
rm -rf "$base"
mkdir -p "$base/mod" "$base/textures"
cp -r examples/mod/. "$base/mod/"
cp examples/textures/checker_dxt1.dds examples/textures/wheel.rim_01.dds "$base/textures/"
"$native_bin/texforge-cli" compile "$base/textures" -o "$base/expected.bin" -q || die "the native texforge-cli failed"
car=$(sed -n 's/^car_folder=\(.*\)$/\1/p' examples/mod/mod.ini | tr -d '\r')

failures=0
pending=0
report() {  # RESULT TEXT
  printf '%-7s %s\n' "$1" "$2"
  case $1 in FAIL) failures=$((failures + 1)) ;; pending) pending=$((pending + 1)) ;; esac
}
snapshot() { (cd "$1" && find . -printf '%y %p\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort -k2); }
# Only the game's own files: carkit keeps its records beside them, and the
# database's backup after a restore.
game_files() { (cd "$1" && find VKRU.exe global cars -type f ! -name '*.bak' -exec sha256sum {} + | LC_ALL=C sort -k2); }
tool() {  # EXE ARGS...: runs a win64 tool; its output in $base/out.txt
  local exe=$1
  shift
  timeout 120 "$wine" "$win_bin/$exe" "$@" >"$base/out.txt" 2>&1
}

# A path whose Windows form has length characters: base_w\ then names of
# at most 100 characters (Linux allows 255 bytes per name).
long_name() {  # LENGTH
  local rest=$(($1 - ${#base_w} - 1)) name='' part
  while ((rest > 0)); do
    part=$((rest > 101 ? 100 : rest))
    ((rest - part == 1)) && part=$((part - 1))  # no name of zero characters at the end
    name+=$(printf 'L%.0s' $(seq "$part"))
    rest=$((rest - part))
    ((rest > 0)) && { name+=/; rest=$((rest - 1)); }
  done
  printf '%s' "$name"
}

# A form that must work: every command, then the original game back.
works() {  # LABEL RELATIVE-UNIX-NAME [WINDOWS-NAME-AS-TYPED] [needs-wide]
  local label=$1 name=$2 typed=${3:-$2} wide=${4:-} ok=PASS
  [ -n "$wide" ] && ((!wide_arguments)) && ok=pending
  local dir=$base/$name w="$base_w\\${typed//\//\\}"
  mkdir -p "$dir"
  "$native_bin/make-fake-game" "$dir/game" "$car" >/dev/null
  cp -r "$base/textures" "$dir/textures"
  local before
  before=$(game_files "$dir/game")
  local what="$label (game folder of $((${#w} + 5)) characters)${wide:+, needs wide arguments}"
  if tool carkit-cli.exe --mod "$base_w\\mod" install "$w\\game" && [ "$(game_files "$dir/game")" != "$before" ]; then
    report PASS "$what: install"
  else
    report "${ok/PASS/FAIL}" "$what: install: $(tr -d '\r' <"$base/out.txt" | head -n 3 | tr '\n' ' ')"
  fi
  if tool carkit-cli.exe status "$w\\game"; then
    report PASS "$what: status"
  else
    report "${ok/PASS/FAIL}" "$what: status: $(tr -d '\r' <"$base/out.txt" | head -n 3 | tr '\n' ' ')"
  fi
  if tool carkit-cli.exe --mod "$base_w\\mod" restore "$w\\game" && [ "$(game_files "$dir/game")" = "$before" ]; then
    report PASS "$what: restore brings back every original byte"
  else
    report "${ok/PASS/FAIL}" "$what: restore: $(tr -d '\r' <"$base/out.txt" | head -n 3 | tr '\n' ' ')"
  fi
  if tool texforge-cli.exe compile "$w\\textures" -o "$w\\pack.bin" -q && cmp -s "$dir/pack.bin" "$base/expected.bin"; then
    report PASS "$what: compile writes the native pack"
  else
    report "${ok/PASS/FAIL}" "$what: compile: $(tr -d '\r' <"$base/out.txt" | head -n 3 | tr '\n' ' ')"
  fi
}

# A form that must be refused: each command fails, saying reason, and
# neither the named folder nor its look-alike changes.
refused() {  # LABEL UNIX-NAME LOOK-ALIKE REASON [game-itself]
  local label=$1 name=$2 alike=$3 reason=$4 sub='\\game'
  local w="$base_w\\$name"
  # A device's name is one only as the last name of a path, as Windows reads it.
  [ -n "${5:-}" ] && sub=
  mkdir -p "$base/$name" "$base/$alike"
  "$native_bin/make-fake-game" "$base/$name${sub:+/game}" "$car" >/dev/null
  "$native_bin/make-fake-game" "$base/$alike${sub:+/game}" "$car" >/dev/null
  cp -r "$base/textures" "$base/$name/textures"
  cp -r "$base/textures" "$base/$alike/textures"
  local before_named before_alike
  before_named=$(snapshot "$base/$name")
  before_alike=$(snapshot "$base/$alike")
  local command
  for command in install status restore compile; do
    if [ $command = compile ]; then
      if [ -n "$sub" ]; then
        tool texforge-cli.exe compile "$w\\textures" -o "$w\\pack.bin" -q && code=0 || code=$?
      else
        tool texforge-cli.exe compile "$w" -o "$base_w\\pack-from-$alike.bin" -q && code=0 || code=$?
      fi
    else
      local mod=(--mod "$base_w\\mod")
      [ $command = status ] && mod=()
      tool carkit-cli.exe "${mod[@]}" $command "$w$sub" && code=0 || code=$?
    fi
    local said
    said=$(tr -d '\r' <"$base/out.txt" | tr '\n' ' ')
    if ((code == 0)); then
      report FAIL "$label: $command succeeded: $said"
    elif [ "$(snapshot "$base/$name")" != "$before_named" ] || [ "$(snapshot "$base/$alike")" != "$before_alike" ]; then
      report FAIL "$label: $command changed a folder: $said"
    elif [ -n "$reason" ] && ! grep -q -- "$reason" <<<"$said"; then
      # The reason reaches the user once the commands hold their folders as
      # roots, whose refusal says it.
      if ((roots)); then
        report FAIL "$label: $command refused without saying \"$reason\": $said"
      else
        report pending "$label: $command refused, nothing changed; the reason waits for the commands' roots: $said"
      fi
    else
      report PASS "$label: $command refused${reason:+ (\"$reason\")}, nothing changed"
    fi
  done
}

works "plain" plain
works "mixed case as typed" MixedCase 'mIXEDcASE'
works "game folder of 259 characters" "$(long_name 254)"
works "game folder of 300 characters" "$(long_name 295)"
works "game folder of 400 characters" "$(long_name 395)"
works "Greek" "Ζώνη" "" wide
works "Cyrillic" "Машина" "" wide
works "CJK" "赛车モデル" "" wide
works "Arabic" "سيارة" "" wide
works "Latin with diacritics" "Blåbær Øl" "" wide
refused "trailing dot" "Gdot." "Gdot" "ends in a dot"
refused "trailing space" "Gsp " "Gsp" "ends in a space"
# A device's name as the output: the device is refused, no file of that
# name is made (Windows reads such a name as the device only as the last
# name of a path; a folder named CON further up is a folder).
for device in NUL CON.bin COM1 'CONOUT$'; do
  tool texforge-cli.exe compile "$base_w\\textures" -o "$base_w\\$device" -q && code=0 || code=$?
  said=$(tr -d '\r' <"$base/out.txt" | tr '\n' ' ')
  if ((code == 0)); then
    report FAIL "device name $device as the output: compile succeeded: $said"
  elif [ -e "$base/$device" ]; then
    report FAIL "device name $device as the output: a file of that name was made"
  else
    report PASS "device name $device as the output: compile refused, nothing made"
  fi
done

timeout 20 "$wineserver" -k 2>/dev/null || true
echo "path forms: $failures failed, $pending pending (wide arguments, the commands' roots)"
((failures == 0))
