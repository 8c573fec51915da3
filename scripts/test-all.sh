#!/usr/bin/env bash
# Installs what is missing, checks the formatting of the changed C++ files,
# builds the native, native32, win32 and win64 presets and the release
# packages (each built twice, in two folders at two times, and compared byte
# for byte), and runs every test: the unit tests under
# ASan/UBSan (64-bit, and 32-bit through qemu-i386), the car mod guide walked
# in the unpacked Linux package, the Windows zips' texts and checksums, the
# PE checks of the Windows executables, and the Windows programs under Wine,
# win32 and win64 (also from each unpacked package; win32 only where the
# kernel runs 32-bit programs), the win64 file layer under the platform, files
# and carkit tests, and the Windows path forms.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

echo "== formatting of the C++ files (all but those pending in scripts/format-pending.txt)"
bash scripts/check-format.sh

for preset in native native32 win32 win64 release; do
  echo "== build $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
done

echo "== release packages"
for preset in win32 win64 release; do
  cmake --build --preset "$preset" --target package
done
bash scripts/check-reproducible.sh win32 win64 release

echo "== unit tests (native, sanitizers)"
ctest --preset native

echo "== unit tests (native32: 32-bit x86 under qemu-i386, sanitizers)"
ctest --preset native32

echo "== the Linux package on its own: the car mod guide walked in it"
bash tests/package/walk_guide.sh

echo "== the Windows packages: Windows line ends, checksums"
bash tests/package/check_windows_zip.sh

echo "== Windows executables"
build/native/bin/pe-check win32 build/win32/bin
build/native/bin/pe-check win64 build/win64/bin

if [ -x tests/wine/run.sh ]; then
  echo "== Windows programs under Wine"
  bash tests/wine/run.sh
  echo "== the Windows file layer under the safety tests (win64 under Wine)"
  bash tests/wine/unit_tests.sh
  echo "== Windows path forms (win64 under Wine)"
  bash tests/wine/path_forms.sh
fi
echo "All tests passed."
