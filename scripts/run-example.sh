#!/usr/bin/env bash
# The main job on the bundled example data:
#  1. texforge-cli compiles examples/textures into a texture pack;
#  2. carkit-cli checks the example mod, alone and against a fresh fake game
#     folder, installs it there and restores the original, and the game
#     files are compared with their state before the install.
# Everything it writes goes to out/example/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --native
# The optimised build users get (no sanitizers).
cmake --preset release >/dev/null
cmake --build --preset release --target texforge-cli carkit-cli make-fake-game

bin=build/release/bin
out=out/example
rm -rf "$out"
mkdir -p "$out"

echo
echo "== texforge-cli: examples/textures -> $out/textures.bin"
# Two of the example textures are rejected on purpose (48x32, DXT3), so the
# run ends with status 1; --keep-going writes the pack of the accepted ones.
status=0
"$bin/texforge-cli" compile examples/textures -o "$out/textures.bin" --keep-going || status=$?
[ -s "$out/textures.bin" ] || { echo "no texture pack was written" >&2; exit 1; }
echo "texforge-cli exit status $status; wrote $(stat -c %s "$out/textures.bin") bytes to $out/textures.bin"

echo
echo "== carkit-cli: the example mod in examples/mod"
"$bin/carkit-cli" --mod examples/mod check

game="$out/game"
"$bin/make-fake-game" "$game" ZONDA >/dev/null
cp -r "$game" "$out/game-before"
echo "Fake game folder: $game"
# The example reskins the practice car: the same texture names as its stock pack.
"$bin/carkit-cli" --mod examples/mod check --game "$game"

"$bin/carkit-cli" --mod examples/mod install "$game"
echo "Changed by the install:"
diff -rq "$out/game-before" "$game" | sed 's/^/  /' || true
db=global/GlobalMemoryFile.bin
echo "  $(cmp -l "$out/game-before/$db" "$game/$db" | wc -l) bytes of $db differ"

"$bin/carkit-cli" --mod examples/mod restore "$game"
# The database backup stays after a restore; every other file must be back.
rm "$game/global/GlobalMemoryFile.bin.bak"
if diff -r "$out/game-before" "$game" >/dev/null; then
  echo "After restore every game file is byte-identical to its state before the install."
else
  echo "Restore left differences:" >&2
  diff -rq "$out/game-before" "$game" >&2 || true
  exit 1
fi
