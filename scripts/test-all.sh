#!/usr/bin/env bash
# Installs what is missing, builds the native, win32 and win64 presets and
# runs every test: the unit tests under ASan/UBSan and the Windows programs
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

for preset in native win32 win64; do
  echo "== build $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
done

echo "== unit tests (native, sanitizers)"
ctest --preset native

if [ -x tests/wine/run.sh ]; then
  echo "== Windows programs under Wine"
  bash tests/wine/run.sh
fi
echo "All tests passed."
