#!/usr/bin/env bash
# The Windows file layer under the safety tests: the platform, files and
# carkit test programs of the win64-tests preset, cross-built for Windows and
# run under wine64. Links, hard links, held and read-only files are planted by
# the tests themselves (links from the Linux side: see
# tests/support/planted_files.h); what cannot exist on Windows (FIFOs, device
# nodes, folder modes) is skipped by the tests with the reason.
#
# Usage: tests/wine/unit_tests.sh [GTEST_FILTER]
# Builds the preset when needed; the Wine prefix is the win64 one of
# tests/wine/run.sh (build/wine-tests/win64/prefix).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
filter=${1:-*}

export VKR_WINE_WIDTH=win64
# shellcheck source=tests/wine/width.sh
. tests/wine/width.sh
mkdir -p "$out"

cmake --preset win64-tests >/dev/null
cmake --build --preset win64-tests

cleanup() {
  # Only this prefix's programs.
  timeout 20 "$wineserver" -k 2>/dev/null || true
  timeout 20 "$wineserver" -w 2>/dev/null || true
}
trap cleanup EXIT

# The carkit tests' expectations still carry POSIX forms in places (paths
# joined with "/", some of the system's wording), so their failures are
# shown but stop the run only with VKR_REQUIRE_WIN_CARKIT=1; the platform
# and file tests always do.
# The fault loops (a whole install or restore run again for every failing
# step) take minutes each under Wine: they run last, in a budget of their
# own, so the rest of carkit's tests always run.
loops='GameSafety.EveryFailingStep*:GameSafety.AnInstallCutShortAtAnyStep*:History.InstallOfBOverACutShortAtAnyStep*:RecordClaims.AFirstInstallThatFailsMidway*'
status=0
for run in "win_file_tests $filter 300" "win_carkit_tests $filter:-$loops 420" "win_carkit_tests $loops 300"; do
  read -r program run_filter seconds <<<"$run"
  [ "$filter" != "*" ] && [ "$run_filter" = "$loops" ] && continue
  echo "== $program (win64 under Wine)${run_filter:+, $run_filter}"
  log=$out/$program-$seconds.log
  # No window is opened: no display is needed.
  if ! (cd "$root/build/win64-tests/bin" &&
    DISPLAY= timeout "$seconds" "$wine" "$program.exe" --gtest_filter="$run_filter" >"$log" 2>&1); then
    if [ $program = win_file_tests ] || [ "${VKR_REQUIRE_WIN_CARKIT:-0}" = 1 ]; then
      status=1
    else
      echo "   $program failed (not yet required; the whole log is $log)"
    fi
  fi
  # The failures with their lines, what was skipped and why, the summary.
  tr -d '\r' <"$log" | grep -v -e '^\[ RUN ' -e '^\[       OK ' -e '^Running main' -e '^Note: Google Test filter' \
    -e 'fixme:' -e '^\[----------\]' -e '^$' | cut -c1-300 | head -n 200 | sed 's/^/   /' || true
done
exit $status
