#!/usr/bin/env bash
# Makes the block encoder's picture corpus in a build folder (never
# committed), from Debian's wallpaper and game-data packages:
#   DIR/smooth-*.png   gradients and soft shading (GNOME and Debian
#                      wallpapers, game skies)
#   DIR/photo-*.png    photographs and photographic skies
#   DIR/texture-*.png  game textures: terrain and rally-car skins
#   DIR/flat-*.png     flat art with hard edges: pixel and tile wallpapers,
#                      logos, signs
#   DIR/alpha-*.png    sprites with soft and cut-out alpha: trees, plants,
#                      signs
# Each is cut from the middle of its source and scaled to a square of 256
# or 512 pixels. The class is the name's first word; the bench's table
# groups by it.
# Usage: make-encoder-corpus.sh [DIR]   (default: build/bench/encoder-corpus)
# Needs scripts/install-deps.sh --bench (imagemagick, unzip, gnome-backgrounds,
# desktop-base, extremetuxracer-data, trigger-rally-data). Pictures already
# made are kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build/bench/encoder-corpus}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
gnome=/usr/share/backgrounds/gnome
debian=/usr/share/desktop-base
etr=/usr/share/games/etr
rally=/usr/share/games/trigger-rally/data.zip
for need in convert unzip "$gnome" "$debian" "$etr" "$rally"; do
  command -v "$need" >/dev/null || [ -e "$need" ] || {
    echo "make-encoder-corpus: $need is missing (scripts/install-deps.sh --bench)" >&2
    exit 1
  }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# cut SOURCE SIDE NAME [keep-alpha]: the middle square, scaled to SIDE.
cut() {
  local out="$dir/$3.png"
  [ -s "$out" ] && return
  local alpha=off
  if [ "${4:-}" = keep-alpha ]; then alpha=on; fi
  convert -background none "$1" -resize "$2x$2^" -gravity center -extent "$2x$2" -alpha $alpha -depth 8 "PNG32:$out"
}
# rally PATH: a file of the rally game's data archive, unpacked to scratch.
rally() {
  unzip -o -q "$rally" "$1" -d "$scratch"
  echo "$scratch/$1"
}

# Smooth: gradients and soft shading.
cut $gnome/adwaita-l.webp 512 smooth-adwaita-l
cut $gnome/adwaita-d.webp 512 smooth-adwaita-d
cut $debian/joy-theme/grub/grub-16x9.png 512 smooth-joy
cut $debian/futureprototype-theme/grub/grub-16x9.png 512 smooth-futureprototype
cut $etr/env/etr/night/frontH.png 512 smooth-sky-night
cut "$(rally textures/sky/gas-sky.png)" 512 smooth-sky-gas
cut $debian/emerald-theme/grub/grub-16x9.png 512 smooth-emerald
cut $debian/homeworld-theme/grub/grub-16x9.png 512 smooth-homeworld
cut $debian/softwaves-theme/grub/grub-16x9.png 512 smooth-softwaves
cut $debian/moonlight-theme/grub/grub-16x9.png 512 smooth-moonlight
cut $etr/env/etr/evening/frontH.png 512 smooth-sky-evening
cut "$(rally textures/sky/orange.png)" 512 smooth-sky-orange

# Photographs.
cut $gnome/wood-d.webp 512 photo-wood-d
cut $gnome/wood-l.webp 512 photo-wood-l
cut $gnome/licorice-l.webp 512 photo-licorice-l
cut "$(rally textures/sky/cloudy3.jpg)" 512 photo-sky-cloudy
cut "$(rally textures/sky/stormy.jpg)" 512 photo-sky-stormy
cut $etr/env/etr/sunny/frontH.png 512 photo-sky-sunny

# Game textures: terrain and car skins.
for t in rock02 grass02 snow01 ice02 pebbles04 mud01; do cut $etr/terrains/$t.png 256 texture-etr-$t; done
for car in fox_kitcar evo_wrc cordo_super500; do cut "$(rally vehicles/$car/$car.png)" 512 texture-car-$car; done
cut "$(rally textures/detail.jpg)" 256 texture-detail

# Flat art with hard edges.
cut $gnome/pixels-l.webp 512 flat-pixels-l
cut $gnome/truchet-d.webp 512 flat-truchet-d
cut $gnome/vnc-l.webp 512 flat-vnc-l
cut $gnome/symbolic-l.webp 512 flat-symbolic-l
cut $debian/debian-logos/logo-text-256.png 256 flat-debian-logo
cut "$(rally textures/no_minimap.png)" 256 flat-no-minimap

# Alpha: sprites with soft and hard edges.
for o in snowy_tree1 shrub tree_barren2 flag; do cut $etr/objects/$o.png 256 alpha-etr-$o keep-alpha; done
for v in birch palm4 dry-grass; do cut "$(rally textures/veg/$v.png)" 512 alpha-veg-$v keep-alpha; done
cut "$(rally textures/CodriverSigns/glossy/DontCut.png)" 256 alpha-sign-dontcut keep-alpha

echo "Encoder corpus: $dir ($(ls "$dir" | wc -l) pictures)"
