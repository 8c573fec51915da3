#!/usr/bin/env bash
# Regenerates the example car mod package examples/mod: compiles
# examples/textures into its textures.bin with texforge-cli, then writes the
# other files with make-example-mod.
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

# examples/textures also holds textures that texforge rejects on purpose; the
# pack is made from the accepted ones, so only a missing pack is an error.
"$bin/texforge-cli" compile examples/textures -o "$work/textures.bin" -q || true
if [ ! -s "$work/textures.bin" ]; then
  echo "texforge-cli wrote no texture pack" >&2
  exit 1
fi

mkdir -p examples/mod
"$bin/make-example-mod" examples/mod --textures "$work/textures.bin"
