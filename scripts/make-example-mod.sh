#!/usr/bin/env bash
# Regenerates the example car mod package examples/mod: compiles its
# textures.bin with texforge-cli from two of examples/textures, then writes
# the other files with make-example-mod.
# Usage: scripts/make-example-mod.sh [BUILD_DIR]   (default: build/native)
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${1:-build/native}/bin
for tool in texforge-cli make-example-mod; do
  if [ ! -x "$bin/$tool" ]; then
    echo "Missing $bin/$tool: build the targets texforge-cli and make-example-mod first." >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A reskin of the practice car (make-fake-game's ZONDA): its textures are
# BODY and GLASS, so the pack holds those names, painted from two of the
# example textures, and carkit-cli check --game finds every stock texture
# and none it does not have.
mkdir "$work/pictures"
cp examples/textures/checker_dxt1.dds "$work/pictures/BODY.dds"
cp examples/textures/glass_dxt5.dds "$work/pictures/GLASS.dds"
"$bin/texforge-cli" compile "$work/pictures" -o "$work/textures.bin" -q

mkdir -p examples/mod
"$bin/make-example-mod" examples/mod --textures "$work/textures.bin"
