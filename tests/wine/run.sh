#!/usr/bin/env bash
# End-to-end tests of the Windows programs carkit.exe and texforge.exe (the
# 64-bit build) under Wine on a virtual X display. tests/wine/driver.cpp,
# cross-compiled here, starts each program, drives it as a user would and
# checks what it shows and the files it leaves. The same sessions run once
# more on the unpacked win64 release package, as a user who downloaded it
# would: nothing is copied in beside the programs.
#
# Usage: tests/wine/run.sh [--update-screenshots]
#   --update-screenshots  also copy the screenshots to docs/screenshots/
#
# Needs the win64 build (build/win64/bin/carkit.exe, texforge.exe), its
# release package (build/win64/packages/vkr-modkit-*-win64.zip) and the
# native command-line tools (texforge-cli, carkit-cli; make-fake-game when
# built) from build/native/bin, or from $VKR_NATIVE_BIN; missing ones are
# built. Everything it makes stays in build/wine-tests/: its own Wine prefix,
# the sandboxes (inside the prefix's drive C:), logs and PNG screenshots.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

update_screenshots=0
for arg in "$@"; do
  case $arg in
    --update-screenshots) update_screenshots=1 ;;
    *) echo "usage: tests/wine/run.sh [--update-screenshots]" >&2; exit 2 ;;
  esac
done

out=$root/build/wine-tests
win_bin=$root/build/win64/bin
native_bin=${VKR_NATIVE_BIN:-$root/build/native/bin}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
scenario_timeout=240

say() { printf '== %s\n' "$*"; }
die() { printf 'wine tests: %s\n' "$*" >&2; exit 1; }

for tool in "$wine" "$wineserver"; do
  [ -x "$tool" ] || die "missing $tool (scripts/install-deps.sh installs wine64)"
done
for tool in Xvfb convert x86_64-w64-mingw32-g++-posix timeout; do
  command -v "$tool" >/dev/null || die "missing $tool (scripts/install-deps.sh installs it)"
done

# ---- inputs -------------------------------------------------------------------
if [ ! -x "$win_bin/carkit.exe" ] || [ ! -x "$win_bin/texforge.exe" ]; then
  say "building the win64 programs"
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 --target carkit texforge
fi
if [ ! -x "$native_bin/texforge-cli" ] || [ ! -x "$native_bin/carkit-cli" ]; then
  [ -z "${VKR_NATIVE_BIN:-}" ] || die "missing texforge-cli or carkit-cli in $VKR_NATIVE_BIN"
  say "building the native command-line tools"
  cmake --preset native >/dev/null
  cmake --build --preset native --target texforge-cli carkit-cli
fi

package=$(ls -t "$root"/build/win64/packages/vkr-modkit-*-win64.zip 2>/dev/null | head -n1 || true)
if [ -z "$package" ] || [ "$win_bin/carkit.exe" -nt "$package" ] || [ "$win_bin/texforge.exe" -nt "$package" ]; then
  say "building the win64 release package"
  cmake --build --preset win64 --target package >/dev/null
  package=$(ls -t "$root"/build/win64/packages/vkr-modkit-*-win64.zip | head -n1)
fi

mkdir -p "$out"
driver=$out/driver.exe
if [ ! -x "$driver" ] || [ tests/wine/driver.cpp -nt "$driver" ]; then
  say "building the test driver"
  x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -Wall -Wextra -Wpedantic -Wshadow -Werror \
    -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0601 -static \
    -o "$driver" tests/wine/driver.cpp -luser32 -lgdi32
fi
ui_text_check=$out/ui_text_check.exe
if [ ! -x "$ui_text_check" ] || [ tests/wine/ui_text_check.cpp -nt "$ui_text_check" ] ||
  [ common/ui_text_win32.cpp -nt "$ui_text_check" ]; then
  say "building the ui_text check"
  x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -Wall -Wextra -Wpedantic -Wshadow -Werror \
    -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0601 -static -I. \
    -o "$ui_text_check" tests/wine/ui_text_check.cpp common/ui_text_win32.cpp -luser32
fi

# ---- display and Wine ------------------------------------------------------------
xvfb_pid=
cleanup() {
  # Only what this run started: the programs of its own prefix, then its display.
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    timeout 20 "$wineserver" -k 2>/dev/null || true
    timeout 20 "$wineserver" -w 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display and writes its number to fd 3.
rm -f "$out/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$out/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$out/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || die "Xvfb did not start (see $out/xvfb.log)"
  sleep 0.1
done
[ -s "$out/display" ] || die "Xvfb gave no display number"
export DISPLAY=:$(head -n1 "$out/display")

export WINEPREFIX=$out/prefix
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko download prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  say "creating the Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  timeout 300 "$wine" wineboot -i >"$out/wineboot.log" 2>&1 || die "wineboot failed (see $out/wineboot.log)"
fi
timeout 120 "$wineserver" -w || true
# Wine's own fonts (the fonts-wine package) where this Wine looks for them:
# Marlett draws the caption buttons, Tahoma the dialogs.
if [ -d /usr/share/wine/fonts ]; then
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
fi
# A virtual desktop of a fixed size gives every run the same screen and
# window frames drawn by Wine itself; no crash dialog may wait for a click;
# ".txt" opens in notepad, as on a Windows machine (carkit's Readme button);
# the fonts the programs ask for come from their metric-compatible stand-ins.
reg_add() {
  timeout 60 "$wine" reg add "$@" /f >>"$out/wineboot.log" 2>&1 || die "reg add $1 failed (see $out/wineboot.log)"
}
reg_add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default
reg_add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768
reg_add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
reg_add 'HKCR\.txt' /ve /d txtfile
reg_add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans'
reg_add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Courier New' /d 'Liberation Mono'
# The desktop process that reg.exe brought up predates these settings: end it,
# so the programs get the virtual desktop from their start.
timeout 20 "$wineserver" -k 2>/dev/null || true
timeout 60 "$wineserver" -w || true

# ---- sandboxes on drive C: ------------------------------------------------------------
sandboxes=$WINEPREFIX/drive_c/vkrtest
rm -rf "$sandboxes"
mkdir -p "$sandboxes"

make_fake_game() {  # FOLDER CAR_ID
  if [ -x "$native_bin/make-fake-game" ]; then
    "$native_bin/make-fake-game" "$1" "$2" >/dev/null
  else
    # The same shape by hand: the executable, a database that holds every
    # car record, and the replaced car's two files.
    mkdir -p "$1/global" "$1/cars/$2"
    printf 'fake game' >"$1/VKRU.exe"
    head -c $((0x86000)) /dev/zero | tr '\0' '\132' >"$1/global/GlobalMemoryFile.bin"
    printf 'original geometry of %s\n' "$2" >"$1/cars/$2/geometry.bin"
    printf 'original textures of %s\n' "$2" >"$1/cars/$2/textures.bin"
  fi
}

# carkit beside the example mod, a fake game and its pristine copy.
s=$sandboxes/carkit
mkdir -p "$s/app" "$s/shots"
cp "$win_bin/carkit.exe" "$s/app/"
cp -r examples/mod "$s/app/mod"
# Saved as many Windows editors save it: UTF-8 with a byte-order mark.
printf '\357\273\277' | cat - examples/mod/mod.ini >"$s/app/mod/mod.ini"
car=$(sed -n 's/^car_folder=\(.*\)$/\1/p' examples/mod/mod.ini | tr -d '\r')
make_fake_game "$s/game" "$car"
cp -a "$s/game" "$s/game-before"
# check prints the info line, then what it checked: the window shows the first.
"$native_bin/carkit-cli" --mod examples/mod check >"$s/expected-check.txt"
head -n 2 "$s/expected-check.txt" >"$s/expected-info.txt"

# carkit beside a broken mod package: mod.ini without values.
s=$sandboxes/carkit-broken
mkdir -p "$s/app" "$s/shots"
cp "$win_bin/carkit.exe" "$s/app/"
cp -r examples/mod "$s/app/mod"
: >"$s/app/mod/mod.ini"

# texforge beside the example textures; the driver puts the script, which
# leaves a marker naming its working folder, beside it for the second run.
s=$sandboxes/texforge
mkdir -p "$s/app" "$s/shots"
cp "$win_bin/texforge.exe" "$s/app/"
cp -r examples/textures "$s/app/textures"
printf '@echo off\r\necho tc.cmd ran in %%CD%%> tc-ran.txt\r\n' >"$s/tc.cmd"
# The reference pack and lines from the native tool; it exits 1 because the
# examples include textures that are rejected on purpose, and --keep-going
# writes the rest as the window does. The window says no "  found" lines.
"$native_bin/texforge-cli" compile examples/textures -o "$s/expected.bin" --keep-going >"$s/cli-output.txt" 2>&1 || true
[ -s "$s/expected.bin" ] || die "texforge-cli wrote no reference pack"
grep -v -e '^Saving: ' -e '^Done\.$' -e '^Summary: ' -e '^  found ' "$s/cli-output.txt" >"$s/expected-lines.txt" || true

# texforge with a folder of pictures beside DDS files: the accepted example
# textures, some turned into PNG by the native tool; the pack must be the
# native tool's.
s=$sandboxes/texforge-pictures
mkdir -p "$s/app/textures" "$s/shots"
cp "$win_bin/texforge.exe" "$s/app/"
cp examples/textures/checker_dxt1.dds examples/textures/wheel.rim_01.dds "$s/app/textures/"
"$native_bin/texforge-cli" convert examples/textures/glass_dxt5.dds examples/textures/Decal_Stripes.DDS \
  examples/textures/banner_48x32.dds -o "$s/app/textures" -q || die "texforge-cli convert failed"
"$native_bin/texforge-cli" convert "$s/app/textures/banner_48x32.png" --resize -o "$s/pictures-dds" -q ||
  die "texforge-cli convert --resize failed"
mv "$s/pictures-dds/banner_48x32.dds" "$s/app/textures/"  # the window refuses the 48 x 32 picture itself
rm "$s/app/textures/banner_48x32.png"
"$native_bin/texforge-cli" compile "$s/app/textures" -o "$s/expected.bin" -q || die "texforge-cli refused the pictures"

# texforge without a textures folder.
s=$sandboxes/texforge-cancel
mkdir -p "$s/app" "$s/shots"
cp "$win_bin/texforge.exe" "$s/app/"

# The win64 release package, each time unpacked into an empty folder: its
# programs run with the example mod and textures it brings along.
unpack_package() {  # SANDBOX
  mkdir -p "$1/unpacked" "$1/shots"
  (cd "$1/unpacked" && cmake -E tar xf "$package")
  local top
  top=$(ls "$1/unpacked")
  [ "$(printf '%s\n' "$top" | wc -l)" = 1 ] && [ -d "$1/unpacked/$top" ] || die "$package holds no single top folder"
  mv "$1/unpacked/$top" "$1/app"
  rmdir "$1/unpacked"
  (cd "$1/app" && sha256sum --quiet -c SHA256SUMS.txt) || die "$package: checksums do not match"
}
s=$sandboxes/pkg-carkit
unpack_package "$s"
make_fake_game "$s/game" "$car"
cp -a "$s/game" "$s/game-before"
cp "$sandboxes/carkit/expected-info.txt" "$s/"
s=$sandboxes/pkg-texforge
unpack_package "$s"
cp "$sandboxes/texforge/tc.cmd" "$sandboxes/texforge/expected.bin" "$sandboxes/texforge/expected-lines.txt" "$s/"

# ---- scenarios ---------------------------------------------------------------------
failed=()
passed=()
# Each run: the driver's scenario and the sandbox it works in.
for run in carkit-session:carkit carkit-broken:carkit-broken texforge-session:texforge \
  texforge-cancel:texforge-cancel carkit-session:pkg-carkit texforge-session:pkg-texforge \
  texforge-pictures:texforge-pictures; do
  scenario=${run%%:*}
  name=${run#*:}
  label=$scenario
  [ "${name#pkg-}" = "$name" ] || label="$scenario (from the package)"
  say "$label"
  log=$out/$name.log
  if timeout "$scenario_timeout" "$wine" "$driver" "$scenario" "C:\\vkrtest\\$name" >"$log" 2>&1; then
    passed+=("$label")
  else
    failed+=("$label")
  fi
  tr -d '\r' <"$log" | sed 's/^/   /'
  grep -q -e '^ok' -e '^FAIL' "$log" || echo "   (no checks ran; exit status of the driver or timeout)"
  # Whatever a scenario left running must not disturb the next one.
  timeout 20 "$wineserver" -k 2>/dev/null || true
  timeout 20 "$wineserver" -w 2>/dev/null || true
done

# ---- the Windows command-line tools ----------------------------------------------------
# The same logic over the Windows platform layer must give the native results.
say "windows-cli"
s=$sandboxes/cli
mkdir -p "$s"
cp -r examples/textures "$s/textures"
cp -r examples/mod "$s/mod"
printf '\357\273\277' | cat - examples/mod/mod.ini >"$s/mod/mod.ini"  # with a byte-order mark
log=$out/windows-cli.log
: >"$log"
report() {  # RESULT MESSAGE: one check line, as the driver writes them
  printf '%-5s %s\n' "$1" "$2" | tee -a "$log" | sed 's/^/   /'
}
timeout 120 "$wine" "$win_bin/texforge-cli.exe" compile 'C:\vkrtest\cli\textures' -o 'C:\vkrtest\cli\textures.bin' --keep-going \
  >"$out/windows-cli-output.txt" 2>&1 || true
if cmp -s "$s/textures.bin" "$sandboxes/texforge/expected.bin"; then
  report ok "texforge-cli.exe writes the same pack as the native texforge-cli"
else
  report FAIL "texforge-cli.exe writes another pack than the native texforge-cli"
fi
timeout 120 "$wine" "$win_bin/carkit-cli.exe" --mod 'C:\vkrtest\cli\mod' check 2>>"$out/windows-cli-output.txt" |
  tr -d '\r' >"$s/info.txt" || true
if cmp -s "$s/info.txt" "$sandboxes/carkit/expected-check.txt"; then
  report ok "carkit-cli.exe check prints the native info line and checks"
else
  report FAIL "carkit-cli.exe check prints other lines than the native carkit-cli"
fi
if grep -q '^FAIL' "$log"; then failed+=(windows-cli); else passed+=(windows-cli); fi
timeout 20 "$wineserver" -k 2>/dev/null || true
timeout 20 "$wineserver" -w 2>/dev/null || true

# ---- the Windows forms of the support library's platform texts --------------------------
say "ui-text"
log=$out/ui-text.log
if timeout 120 "$wine" "$ui_text_check" >"$log" 2>&1; then passed+=(ui-text); else failed+=(ui-text); fi
tr -d '\r' <"$log" | sed 's/^/   /'
timeout 20 "$wineserver" -k 2>/dev/null || true
timeout 20 "$wineserver" -w 2>/dev/null || true

# ---- a locked or read-only database: install and restore change nothing ----------------
say "locked-database"; if bash tests/wine/locked_database.sh; then passed+=(locked-database); else failed+=(locked-database); fi

# ---- screenshots ---------------------------------------------------------------------
shots=()
for bmp in "$sandboxes"/*/shots/*.bmp; do
  [ -e "$bmp" ] || continue
  case $bmp in "$sandboxes"/pkg-*) continue ;; esac  # the same windows again
  png=$out/$(basename "${bmp%.bmp}").png
  convert "$bmp" -strip "$png"
  shots+=("$png")
done
if ((update_screenshots)); then
  mkdir -p docs/screenshots
  for png in "${shots[@]}"; do
    case $(basename "$png") in
      carkit.png | carkit-about.png | texforge.png) cp "$png" docs/screenshots/ ;;
    esac
  done
fi

# ---- summary ------------------------------------------------------------------------
logs=("$out"/carkit.log "$out"/carkit-broken.log "$out"/texforge.log "$out"/texforge-cancel.log
  "$out"/pkg-carkit.log "$out"/pkg-texforge.log "$out"/texforge-pictures.log "$out"/windows-cli.log "$out"/ui-text.log)
checks_ok=$(cat "${logs[@]}" | grep -c '^ok' || true)
checks_failed=$(cat "${logs[@]}" | grep -c '^FAIL' || true)
echo
say "Wine tests: ${#passed[@]} scenarios passed, ${#failed[@]} failed ($checks_ok checks ok, $checks_failed failed)"
for png in "${shots[@]}"; do echo "   screenshot: ${png#"$root"/}"; done
if ((${#failed[@]})); then
  echo "   failed: ${failed[*]} (logs in ${out#"$root"/})"
  exit 1
fi
