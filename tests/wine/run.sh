#!/usr/bin/env bash
# End-to-end tests of the Windows programs carkit.exe and texforge.exe under
# Wine on a virtual X display, for both Windows builds: win32 (the shipped
# one) and win64. The test driver (tests/wine/driver.cpp, the UI automation
# of ui_*.cpp and the scenarios of carkit_scenarios.cpp and
# texforge_scenarios.cpp), cross-compiled here for each width, starts each
# program, drives it as a user would and checks what it shows and
# the files it leaves. The same sessions run once more on the unpacked
# release package of that width, as a user who downloaded it would: nothing
# is copied in beside the programs.
#
# Usage: tests/wine/run.sh [--update-screenshots]
#   --update-screenshots  also copy the win64 screenshots to docs/screenshots/
#
# The win32 programs run only where the kernel starts 32-bit programs (Wine's
# 32-bit half is a Linux i386 program, wine32:i386): elsewhere this says so
# and runs the win64 scenarios alone. Wine itself exits 0 when its 32-bit half
# is missing, so a win32 run first checks that a 32-bit program really ran.
#
# Needs the builds (build/WIDTH/bin/carkit.exe, texforge.exe, the command-line
# tools), their release packages (build/WIDTH/packages/vkr-modkit-*-WIDTH.zip)
# and the native command-line tools (texforge-cli, carkit-cli; make-fake-game
# when built) from build/native/bin, or from $VKR_NATIVE_BIN; missing ones are
# built. Everything it makes stays in build/wine-tests/WIDTH/: a Wine prefix
# per width, the sandboxes (inside the prefix's drive C:), logs and PNG
# screenshots.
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

native_bin=${VKR_NATIVE_BIN:-$root/build/native/bin}
scenario_timeout=240

say() { printf '== %s\n' "$*"; }
die() { printf 'wine tests: %s\n' "$*" >&2; exit 1; }

# ---- which widths ---------------------------------------------------------------
widths=(win64)
if bash scripts/kernel-runs-32bit.sh; then
  widths=(win32 win64)
else
  say "32-bit programs cannot run on this kernel: the win32 Wine scenarios are skipped"
fi

for tool in /usr/lib/wine/wine64 /usr/lib/wine/wineserver; do
  [ -x "$tool" ] || die "missing $tool (scripts/install-deps.sh installs wine64)"
done
if [ "${widths[0]}" = win32 ] && [ ! -x /usr/lib/wine/wine ]; then
  die "missing /usr/lib/wine/wine, the 32-bit Wine (scripts/install-deps.sh installs wine32:i386)"
fi
for tool in Xvfb convert x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix timeout; do
  command -v "$tool" >/dev/null || die "missing $tool (scripts/install-deps.sh installs it)"
done

if [ ! -x "$native_bin/texforge-cli" ] || [ ! -x "$native_bin/carkit-cli" ]; then
  [ -z "${VKR_NATIVE_BIN:-}" ] || die "missing texforge-cli or carkit-cli in $VKR_NATIVE_BIN"
  say "building the native command-line tools"
  cmake --preset native >/dev/null
  cmake --build --preset native --target texforge-cli carkit-cli
fi

# ---- display ----------------------------------------------------------------------
xvfb_pid=
wineserver=/usr/lib/wine/wineserver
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

mkdir -p build/wine-tests
# Xvfb picks a free display and writes its number to fd 3.
rm -f build/wine-tests/display
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>build/wine-tests/display >build/wine-tests/xvfb.log 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s build/wine-tests/display ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || die "Xvfb did not start (see build/wine-tests/xvfb.log)"
  sleep 0.1
done
[ -s build/wine-tests/display ] || die "Xvfb gave no display number"
export DISPLAY=:$(head -n1 build/wine-tests/display)

failed=()
passed=()
timings=()
checks_ok=0
checks_failed=0
shots=()

# Ends whatever the scenario left running in the prefix, so that it cannot
# disturb the next one.
end_wine_programs() {
  timeout 20 "$wineserver" -k 2>/dev/null || true
  timeout 20 "$wineserver" -w 2>/dev/null || true
}

# ---- one width: build, prefix, sandboxes, scenarios -------------------------------
# A scenario that is a script of its own: its log shown indented, its
# result counted for the width being run.
script_scenario() {  # NAME SCRIPT
  say "$width: $1"
  log=$out/$1.log
  logs+=("$log")
  if bash "$2" >"$log" 2>&1; then passed+=("$width: $1"); else failed+=("$width: $1"); fi
  sed 's/^/   /' "$log"
  end_wine_programs
}

run_width() {  # win32 or win64
  local started=$SECONDS
  unset WINEPREFIX
  export VKR_WINE_WIDTH=$1
  # shellcheck source=tests/wine/width.sh
  . tests/wine/width.sh
  say "$width: the $width build under $wine"

  if [ ! -x "$win_bin/carkit.exe" ] || [ ! -x "$win_bin/texforge.exe" ] ||
    [ ! -x "$win_bin/texforge-cli.exe" ] || [ ! -x "$win_bin/carkit-cli.exe" ]; then
    say "building the $width programs"
    cmake --preset "$width" >/dev/null
    cmake --build --preset "$width"
  fi
  local package
  package=$(ls -t "$root"/build/"$width"/packages/vkr-modkit-*-"$width".zip 2>/dev/null | head -n1 || true)
  if [ -z "$package" ] || [ "$win_bin/carkit.exe" -nt "$package" ] || [ "$win_bin/texforge.exe" -nt "$package" ]; then
    say "building the $width release package"
    cmake --build --preset "$width" --target package >/dev/null
    package=$(ls -t "$root"/build/"$width"/packages/vkr-modkit-*-"$width".zip | head -n1)
  fi

  mkdir -p "$out"
  local flags=(-std=c++17 -O2 -Wall -Wextra -Wpedantic -Wshadow -Werror
    -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0601 -static)
  # The driver shares the width of the programs it drives: it writes tree view
  # records into their memory, whose layout depends on the width.
  local driver=$out/driver.exe source stale=0
  local driver_sources=(tests/wine/driver.cpp tests/wine/ui_automation.cpp tests/wine/ui_folder_browser.cpp
    tests/wine/ui_screen.cpp tests/wine/carkit_scenarios.cpp tests/wine/texforge_scenarios.cpp)
  [ -x "$driver" ] || stale=1
  for source in "${driver_sources[@]}" tests/wine/ui_automation.h tests/wine/scenarios.h; do
    [ "$source" -nt "$driver" ] && stale=1
  done
  if ((stale)); then
    say "building the $width test driver"
    "$mingw_cxx" "${flags[@]}" -o "$driver" "${driver_sources[@]}" -luser32 -lgdi32 -lshell32
  fi
  local ui_text_check=$out/ui_text_check.exe
  if [ ! -x "$ui_text_check" ] || [ tests/wine/ui_text_check.cpp -nt "$ui_text_check" ] ||
    [ common/platform/ui_text_win32.cpp -nt "$ui_text_check" ]; then
    say "building the $width ui_text check"
    "$mingw_cxx" "${flags[@]}" -Icommon/platform -Icommon/format -Icommon/format/text -o "$ui_text_check" tests/wine/ui_text_check.cpp \
      common/platform/ui_text_win32.cpp common/platform/win_text_win32.cpp -luser32
  fi

  # ---- the prefix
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

  # Wine exits 0 and prints a hint when it cannot start a program of this
  # width: only the program's own output shows that it ran.
  local version
  version=$(timeout 120 "$wine" "$win_bin/jdlz.exe" --version 2>"$out/first-program.log" | tr -d '\r' || true)
  if [ "${version%% *}" != jdlz ]; then
    printf '   FAIL  %s jdlz.exe --version printed "%s" (see %s)\n' "$width" "$version" "$out/first-program.log"
    failed+=("$width: no $width program runs under $wine")
    checks_failed=$((checks_failed + 1))
    end_wine_programs
    timings+=("$width: $((SECONDS - started)) s (stopped: no program ran)")
    return 0
  fi

  # ---- sandboxes on drive C:
  local sandboxes=$WINEPREFIX/drive_c/vkrtest
  rm -rf "$sandboxes"
  mkdir -p "$sandboxes"

  # carkit beside the example mod, a fake game and its pristine copy.
  local s=$sandboxes/carkit car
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
  # The About box's version line: the version and commit the build's tools print.
  printf '%s' "${version#jdlz }" >"$s/expected-version.txt"

  # carkit beside a broken mod package: mod.ini without values.
  s=$sandboxes/carkit-broken
  mkdir -p "$s/app" "$s/shots"
  cp "$win_bin/carkit.exe" "$s/app/"
  cp -r examples/mod "$s/app/mod"
  : >"$s/app/mod/mod.ini"

  # carkit beside a mod whose mod.ini an editor saved as UTF-8, with a
  # byte-order mark and without: the info panel holds the names as they are,
  # a letter the system's code page lacks (Ł) included.
  local mark suffix
  for mark in bom plain; do
    s=$sandboxes/carkit-names-$mark
    mkdir -p "$s/app" "$s/shots"
    cp "$win_bin/carkit.exe" "$s/app/"
    cp -r examples/mod "$s/app/mod"
    suffix=
    [ $mark = bom ] || suffix=' Łuk'
    {
      [ $mark = plain ] || printf '\357\273\277'
      grep -v -e '^target_car_name=' -e '^author=' examples/mod/mod.ini
      printf 'target_car_name=%s\r\nauthor=%s\r\n' 'Blå Viper — Édition' "Zoë$suffix"
    } >"$s/app/mod/mod.ini"
    {
      printf 'Mod: %s by: %s\n' 'Blå Viper — Édition' "Zoë$suffix"
      sed -n 2p "$sandboxes/carkit/expected-info.txt"
    } >"$s/expected-info.txt"
  done

  # texforge beside the example textures; the driver puts the script, which
  # leaves a marker naming its working folder, beside it for the second run.
  s=$sandboxes/texforge
  mkdir -p "$s/app" "$s/shots"
  cp "$win_bin/texforge.exe" "$s/app/"
  cp -r examples/textures "$s/app/textures"
  texture_counts "$s/app/textures" >"$s/textures-held.txt"
  printf '@echo off\r\necho tc.cmd ran in %%CD%%> tc-ran.txt\r\n' >"$s/tc.cmd"
  # The reference pack and lines from the native tool; it exits 1 because the
  # examples include textures that are rejected on purpose, and --keep-going
  # writes the rest as the window does. The window says the same "  found"
  # lines and, for DDS files, the same fixes.
  "$native_bin/texforge-cli" compile examples/textures -o "$s/expected.bin" --keep-going >"$s/cli-output.txt" 2>&1 || true
  [ -s "$s/expected.bin" ] || die "texforge-cli wrote no reference pack"
  grep -v -e '^Saving: ' -e '^Done\.$' -e '^Summary: ' "$s/cli-output.txt" >"$s/expected-lines.txt" || true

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
  texture_counts "$s/app/textures" >"$s/textures-held.txt"

  # texforge without a textures folder.
  s=$sandboxes/texforge-cancel
  mkdir -p "$s/app" "$s/shots"
  cp "$win_bin/texforge.exe" "$s/app/"
  echo missing >"$s/textures-held.txt"

  # The release package, each time unpacked into an empty folder: its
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
  cp "$sandboxes/carkit/expected-info.txt" "$sandboxes/carkit/expected-version.txt" "$s/"
  s=$sandboxes/pkg-texforge
  unpack_package "$s"
  cp "$sandboxes/texforge/tc.cmd" "$sandboxes/texforge/expected.bin" "$sandboxes/texforge/expected-lines.txt" "$s/"
  texture_counts "$s/app/textures" >"$s/textures-held.txt"

  # ---- scenarios
  local run scenario name label log logs=()
  # Each run: the driver's scenario and the sandbox it works in.
  for run in carkit-session:carkit carkit-broken:carkit-broken carkit-names:carkit-names-bom \
    carkit-names:carkit-names-plain texforge-session:texforge \
    texforge-cancel:texforge-cancel carkit-session:pkg-carkit texforge-session:pkg-texforge \
    texforge-pictures:texforge-pictures; do
    scenario=${run%%:*}
    name=${run#*:}
    label="$width: $scenario"
    [ "${name#pkg-}" = "$name" ] || label="$label (from the package)"
    say "$label"
    log=$out/$name.log
    logs+=("$log")
    if timeout "$scenario_timeout" "$wine" "$driver" "$scenario" "C:\\vkrtest\\$name" >"$log" 2>&1; then
      passed+=("$label")
    else
      failed+=("$label")
    fi
    tr -d '\r' <"$log" | sed 's/^/   /'
    grep -q -e '^ok' -e '^FAIL' "$log" || echo "   (no checks ran; exit status of the driver or timeout)"
    end_wine_programs
  done

  # ---- the Windows command-line tools
  # The same logic over the Windows platform layer must give the native results.
  say "$width: windows-cli"
  s=$sandboxes/cli
  mkdir -p "$s"
  cp -r examples/textures "$s/textures"
  cp -r examples/mod "$s/mod"
  printf '\357\273\277' | cat - examples/mod/mod.ini >"$s/mod/mod.ini"  # with a byte-order mark
  log=$out/windows-cli.log
  logs+=("$log")
  : >"$log"
  report() {  # RESULT MESSAGE: one check line, as the driver writes them
    printf '%-5s %s\n' "$1" "$2" | tee -a "$log" | sed 's/^/   /'
  }
  timeout 120 "$wine" "$win_bin/texforge-cli.exe" compile 'C:\vkrtest\cli\textures' -o 'C:\vkrtest\cli\textures.bin' \
    --keep-going >"$out/windows-cli-output.txt" 2>&1 || true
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
  if grep -q '^FAIL' "$log"; then failed+=("$width: windows-cli"); else passed+=("$width: windows-cli"); fi
  end_wine_programs

  # ---- the Windows forms of the support library's platform texts
  say "$width: ui-text"
  log=$out/ui-text.log
  logs+=("$log")
  if timeout 120 "$wine" "$ui_text_check" >"$log" 2>&1; then passed+=("$width: ui-text"); else failed+=("$width: ui-text"); fi
  tr -d '\r' <"$log" | sed 's/^/   /'
  end_wine_programs

  # ---- a locked or read-only database: install and restore change nothing
  script_scenario locked-database tests/wine/locked_database.sh

  # ---- names in every script on code pages 1252 and 1251 (win64: the
  # names are the same for both widths, the time is not)
  [ "$width" != win64 ] || script_scenario unicode-names tests/wine/unicode_names.sh

  # ---- screenshots
  local bmp png
  for bmp in "$sandboxes"/*/shots/*.bmp; do
    [ -e "$bmp" ] || continue
    case $bmp in "$sandboxes"/pkg-*) continue ;; esac  # the same windows again
    png=$out/$(basename "${bmp%.bmp}").png
    convert "$bmp" -strip "$png"
    shots+=("$png")
  done

  checks_ok=$((checks_ok + $(cat "${logs[@]}" | grep -c '^ok' || true)))
  checks_failed=$((checks_failed + $(cat "${logs[@]}" | grep -c '^FAIL' || true)))
  timings+=("$width: $((SECONDS - started)) s")
}

# "DDS PICTURES": the files of a textures folder that texforge's window
# counts at start (not hidden; pictures as texforge reads them).
texture_counts() {  # FOLDER
  local dds pictures
  dds=$(find "$1" -maxdepth 1 -type f -iname '*.dds' ! -name '.*' | wc -l)
  pictures=$(find "$1" -maxdepth 1 -type f ! -name '.*' \( -iname '*.png' -o -iname '*.tga' -o -iname '*.bmp' \
    -o -iname '*.jpg' -o -iname '*.jpeg' \) | wc -l)
  echo "$dds $pictures"
}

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

for w in "${widths[@]}"; do
  run_width "$w"
  end_wine_programs
done

if ((update_screenshots)); then
  mkdir -p docs/screenshots
  for png in "${shots[@]}"; do
    case $png in
      */win64/carkit.png | */win64/carkit-about.png | */win64/texforge.png) cp "$png" docs/screenshots/ ;;
    esac
  done
fi

# ---- summary ------------------------------------------------------------------------
echo
say "Wine tests (${widths[*]}): ${#passed[@]} scenarios passed, ${#failed[@]} failed ($checks_ok checks ok, $checks_failed failed)"
for t in "${timings[@]}"; do echo "   time $t"; done
for png in "${shots[@]}"; do echo "   screenshot: ${png#"$root"/}"; done
((${#widths[@]} == 2)) || echo "   win32 skipped: 32-bit programs cannot run on this kernel"
# The win32 scenarios have not yet passed on a machine whose kernel starts
# 32-bit programs (the machines these tests were written on could not), so
# their failures are shown loudly but stop the run only with
# VKR_REQUIRE_WIN32=1; win64 failures always do.
fatal=()
for f in "${failed[@]}"; do
  case $f in
    win32:*) [ "${VKR_REQUIRE_WIN32:-0}" = 1 ] && fatal+=("$f") ;;
    *) fatal+=("$f") ;;
  esac
done
if ((${#failed[@]})); then
  echo "   FAILED: ${failed[*]} (logs in build/wine-tests/)"
  ((${#fatal[@]})) || echo "   the win32 failures above do not stop the run (set VKR_REQUIRE_WIN32=1 to make them)"
fi
((${#fatal[@]} == 0)) || exit 1
