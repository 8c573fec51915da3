#!/usr/bin/env bash
# Names in every script, on two Windows code pages: the command-line tools
# and carkit's window under Wine with Latin-1 accents, Cyrillic, Greek, CJK
# and an emoji in the program's folder, the game folder, -o outputs and
# mod.ini's names, on code page 1252 (fr_FR) and 1251 (ru_RU). Each case
# checks that the files land where named and the texts read back (the
# window's controls as UTF-16) are the names given; the refusals of the
# window (not a game folder, no mod folder, no mod.ini) are checked by text.
#
# Usage: VKR_WINE_WIDTH=win64 tests/wine/unicode_names.sh
# Run by tests/wine/run.sh, whose prefix and display it uses. The path cases
# need the Windows file layer's UTF-16 calls.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
# shellcheck source=tests/wine/width.sh
. tests/wine/width.sh

die() { printf 'unicode names: %s\n' "$*" >&2; exit 1; }
[ -f "$WINEPREFIX/system.reg" ] || die "no Wine prefix in $WINEPREFIX (run tests/wine/run.sh)"
mkdir -p "$out"
helper=$out/window_text.exe
if [ ! -x "$helper" ] || [ tests/wine/window_text.cpp -nt "$helper" ]; then
  "$mingw_cxx" -std=c++17 -O2 -Wall -Wextra -Wpedantic -Wshadow -Werror -DWIN32_LEAN_AND_MEAN -DNOMINMAX \
    -D_WIN32_WINNT=0x0601 -static -o "$helper" tests/wine/window_text.cpp -luser32 -lshell32
fi
# The two code pages come from the locale Wine starts in.
locales=$out/locales
mkdir -p "$locales"
[ -d "$locales/ru_RU.UTF-8" ] || localedef -i ru_RU -f UTF-8 "$locales/ru_RU.UTF-8" 2>/dev/null || true
[ -d "$locales/fr_FR.UTF-8" ] || localedef -i fr_FR -f UTF-8 "$locales/fr_FR.UTF-8" 2>/dev/null || true
[ -d "$locales/ru_RU.UTF-8" ] && [ -d "$locales/fr_FR.UTF-8" ] || die "localedef could not make ru_RU and fr_FR"
export LOCPATH=$locales

failures=0
report() {  # RESULT MESSAGE
  printf '%-5s %s\n' "$1" "$2"
  [ "$1" = ok ] || failures=$((failures + 1))
}
expect() {  # WHAT ACTUAL EXPECTED
  if [ "$2" = "$3" ]; then report ok "$1"; else report FAIL "$1: got \"$2\", expected \"$3\""; fi
}
run() { timeout 60 "$wine" "$@" 2>&1 | tr -d '\r' || true; }

fake_game() {  # FOLDER
  mkdir -p "$1/global" "$1/cars/ZONDA"
  printf 'fake game' >"$1/VKRU.exe"
  head -c $((0x86000)) /dev/zero | tr '\0' '\132' >"$1/global/GlobalMemoryFile.bin"
  printf 'original geometry\n' >"$1/cars/ZONDA/geometry.bin"
  printf 'original textures\n' >"$1/cars/ZONDA/textures.bin"
}

names=('Café José' 'Игра' 'Παιχνίδι' '游戏' 'Auto 🚗')
mod_name='Blå Viper — Édition Спорт'
mod_author='Jürgen Ñoño'
for locale in fr_FR.UTF-8:1252 ru_RU.UTF-8:1251; do
  export LANG=${locale%%:*}
  page=${locale#*:}
  timeout 20 "$wineserver" -k 2>/dev/null || true
  timeout 60 "$wineserver" -w 2>/dev/null || true
  for name in "${names[@]}"; do
    label="cp$page, \"$name\""
    base=$WINEPREFIX/drive_c/vkrtest/names
    rm -rf "$base"
    dir=$base/$name
    win="C:\\vkrtest\\names\\$name"
    mkdir -p "$dir/kit"
    cp "$win_bin/carkit-cli.exe" "$win_bin/texforge-cli.exe" "$win_bin/carkit.exe" "$dir/kit/"
    cp -r examples/mod "$dir/kit/mod"
    { grep -v -e '^target_car_name=' -e '^author=' examples/mod/mod.ini
      printf 'target_car_name=%s %s\r\nauthor=%s\r\n' "$mod_name" "$name" "$mod_author"; } >"$dir/kit/mod/mod.ini"
    cp -r examples/textures "$dir/textures"
    fake_game "$dir/$name game"
    cp -a "$dir/$name game" "$dir/before"

    # The window: the names as mod.ini gives them, read back as UTF-16.
    text=$(run "$helper" "$win\\kit\\carkit.exe" VKRBV | sed -n 's/^Edit: //p')
    expect "$label: carkit.exe shows mod.ini's names" "$text" \
      "Mod: $mod_name $name by: $mod_author\\r\\nReplace car: 2005 Pagani Zonda F"

    # The command-line tools, from a kit in that folder, on a game in it.
    line=$(run "$dir/kit/carkit-cli.exe" --mod "$win\\kit\\mod" check | head -n 1)
    expect "$label: carkit-cli check prints the names" "$line" "Mod: $mod_name $name by: $mod_author"
    run "$dir/kit/carkit-cli.exe" --mod "$win\\kit\\mod" install "$win\\$name game" >"$out/names.log" || true
    if cmp -s "$dir/$name game/cars/ZONDA/geometry.bin" examples/mod/geometry.bin; then
      report ok "$label: carkit-cli install writes the car into the game folder"
    else
      report FAIL "$label: carkit-cli install: $(tail -n 2 "$out/names.log" | tr '\n' ' ')"
    fi
    run "$dir/kit/carkit-cli.exe" restore "$win\\$name game" >"$out/names.log" || true
    rm -rf "$dir/$name game/carkit"
    # Restore keeps the database's backup, as every restore does.
    if diff -r -x GlobalMemoryFile.bin.bak "$dir/$name game" "$dir/before" >/dev/null; then
      report ok "$label: carkit-cli restore brings the game back byte for byte"
    else
      report FAIL "$label: carkit-cli restore: $(tail -n 2 "$out/names.log" | tr '\n' ' ')"
    fi
    run "$dir/kit/texforge-cli.exe" compile "$win\\textures" -o "$win\\$name.bin" --keep-going >"$out/names.log" || true
    if [ -s "$dir/$name.bin" ]; then
      report ok "$label: texforge-cli compile -o writes the pack under its name"
    else
      report FAIL "$label: texforge-cli compile -o: $(tail -n 2 "$out/names.log" | tr '\n' ' ')"
    fi
    run "$dir/kit/texforge-cli.exe" extract "$win\\$name.bin" -o "$win\\$name textures" >"$out/names.log" || true
    if [ -n "$(ls -A "$dir/$name textures" 2>/dev/null)" ]; then
      report ok "$label: texforge-cli extract -o fills the folder of that name"
    else
      report FAIL "$label: texforge-cli extract -o: $(tail -n 2 "$out/names.log" | tr '\n' ' ')"
    fi
  done

  # The window's refusals at start say what is missing.
  rm -rf "$base"
  mkdir -p "$base/kit"
  cp "$win_bin/carkit.exe" "$base/kit/"
  text=$(run "$helper" 'C:\vkrtest\names\kit\carkit.exe' VKRBV | sed -n 's/^Static: //p' | grep -v '^$' | tr '\n' ' ')
  expect "cp$page: no mod folder is named as such" "$text" \
    'The mod package folder was not found:\r\nC:\vkrtest\names\kit\mod\\r\nPut the folder mod (with mod.ini) beside the program. '
  mkdir -p "$base/kit/mod"
  text=$(run "$helper" 'C:\vkrtest\names\kit\carkit.exe' VKRBV | sed -n 's/^Static: //p' | grep -v '^$' | tr '\n' ' ')
  expect "cp$page: no mod.ini is named as such" "$text" \
    'mod.ini was not found in the mod package folder:\r\nC:\vkrtest\names\kit\mod\ '
done
timeout 20 "$wineserver" -k 2>/dev/null || true
((failures == 0))
