#!/usr/bin/env bash
# Makes the benchmark corpus in a build folder (never committed):
#   DIR/textures/  64 DDS textures of 1024 x 1024 with full mip chains,
#                  alternately DXT1 and DXT5, encoded by nvcompress from
#                  quarters of Debian's desktop wallpapers (gnome-backgrounds)
#   DIR/english.txt  English prose: Debian's common licence texts
# Usage: make-bench-corpus.sh [DIR]   (default: build/bench/corpus)
# Files already made are kept, so a second run costs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/bench/corpus}
mkdir -p "$dir/textures" "$dir/work"

for tool in convert nvcompress; do
  command -v "$tool" >/dev/null || { echo "make-bench-corpus: $tool is missing (scripts/install-deps.sh --bench)" >&2; exit 1; }
done

mapfile -t pictures < <(ls /usr/share/backgrounds/gnome/*.webp 2>/dev/null | sort | head -n 16)
if ((${#pictures[@]} < 16)); then
  echo "make-bench-corpus: need 16 wallpapers in /usr/share/backgrounds/gnome (package gnome-backgrounds)" >&2
  exit 1
fi

n=0
for picture in "${pictures[@]}"; do
  base=$(basename "$picture" .webp)
  big="$dir/work/$base.png"
  for quarter in 0 1 2 3; do
    name=$(printf '%02d_%s_q%d' "$n" "$base" "$quarter")
    out="$dir/textures/$name.dds"
    if [ ! -s "$out" ]; then
      # The picture scaled to cover 2048 x 2048, with its brightness as a
      # transparency mask (used by the DXT5 textures).
      [ -s "$big" ] || convert "$picture" -resize 2048x2048^ -gravity center -extent 2048x2048 \
        \( +clone -colorspace gray \) -alpha off -compose copy_opacity -composite "$big"
      png="$dir/work/$name.png"
      convert "$big" -gravity NorthWest -crop "1024x1024+$((quarter % 2 * 1024))+$((quarter / 2 * 1024))" +repage "$png"
      if ((n % 2)); then format=-bc3; else format=-bc1; fi  # DXT5, DXT1
      nvcompress -fast -nocuda "$format" "$png" "$out" >/dev/null
      rm -f "$png"
    fi
    n=$((n + 1))
  done
  rm -f "$big"
done

if [ ! -s "$dir/english.txt" ]; then
  cat /usr/share/common-licenses/{GPL-3,GPL-2,LGPL-2.1,LGPL-3,GFDL-1.3,GFDL-1.2,Apache-2.0,MPL-1.1,MPL-2.0,Artistic,CC0-1.0} >"$dir/english.txt"
fi
rmdir "$dir/work" 2>/dev/null || true
echo "Benchmark corpus: $dir ($(ls "$dir/textures" | wc -l) textures, $(du -sb "$dir/textures" | cut -f1) bytes)"
