#!/usr/bin/env bash
# Quality and speed of texforge's block encoder beside other DXT encoders.
#   scripts/encoder-bench.sh [work-folder]
# First, per picture class of the corpus that scripts/make-encoder-corpus.sh
# makes (smooth, photo, texture, flat, alpha; in work-folder/corpus): the top
# level of every picture by our block encoder (default and fast) and by
# libsquish (iterative cluster fit, cluster fit, range fit), in one process
# on one core (`encoder_bench blocks`), and by nvcompress (default and -fast,
# top level only), all decoded by our decoder; per class the mean RMSE and
# CPU time per block, the ratios the targets name (ours / libsquish's
# iterative cluster fit on the worst picture of the class; ours --fast
# against libsquish's range fit in error and time) and the pictures where
# the default is furthest from the best of all. CORPUS_ONLY=1 stops there.
# Makes the test pictures (wallpapers of Debian's gnome-backgrounds cut and
# scaled to squares of 256 to 2048 pixels, and synthetic "painted" textures
# drawn with ImageMagick), compresses each with our encoder (default and
# fast), nvcompress (-fast and default) and ImageMagick, decodes every top
# level with our decoder and prints the RGB and alpha RMSE side by side.
# Then times the whole process (read PNG, mips, compress, write DDS) for a
# 1024 x 1024 picture on one core (taskset -c 0), best of RUNS (default 5),
# as wall time and as CPU time (user + system), which other work on the
# machine disturbs less, and the ratio to nvcompress's default. Last,
# `texforge-cli compile` of a folder of 32 pictures of 1024 x 1024 (cut from
# the wallpapers) with -j 1 and -j 2, best of COMPILE_RUNS (default 3) wall
# each; checks that the packs are identical and prints the speed-up (which
# needs two idle cores to mean anything). Needs: scripts/install-deps.sh
# --bench.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bench=${ENCODER_BENCH:-$root/build/bench/bin/encoder_bench}
cli=${TEXFORGE_CLI:-$root/build/bench/bin/texforge-cli}
runs=${RUNS:-5}
compile_runs=${COMPILE_RUNS:-3}
work=${1:-$(mktemp -d)}
if [ ! -x "$bench" ] || [ ! -x "$cli" ]; then
  (cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench --target encoder_bench texforge-cli)
fi
mkdir -p "$work"
cd "$work"
walls=/usr/share/backgrounds/gnome

# ---- pictures --------------------------------------------------------------------
square() {  # square in.webp side out.png: centre cut, scaled
  convert "$1" -resize "$2x$2^" -gravity center -extent "$2x$2" -alpha off -depth 8 "PNG32:$3"
}
[ -f photo-wood-1024.png ] || square $walls/wood-d.webp 1024 photo-wood-1024.png
[ -f photo-adwaita-2048.png ] || square $walls/adwaita-l.webp 2048 photo-adwaita-2048.png
[ -f photo-licorice-512.png ] || square $walls/licorice-l.webp 512 photo-licorice-512.png
[ -f photo-pixels-256.png ] || square $walls/pixels-d.webp 256 photo-pixels-256.png
[ -f photo-vnc-256.png ] || square $walls/vnc-l.webp 256 photo-vnc-256.png
[ -f photo-truchet-1024.png ] || square $walls/truchet-l.webp 1024 photo-truchet-1024.png

# Flat regions with hard edges.
[ -f paint-flat-512.png ] || convert -size 512x512 xc:'#3a6ea5' \
  -fill '#e8c547' -draw 'rectangle 40,40 300,200' -fill '#c0392b' -draw 'circle 350,350 350,450' \
  -fill '#2ecc71' -draw 'polygon 50,450 200,300 250,480' -fill '#f5f5f5' -draw 'rectangle 320,60 480,90' \
  -fill '#1b1b1b' -draw 'roundrectangle 60,230 260,280 12,12' -depth 8 PNG32:paint-flat-512.png
# Gradients: a linear ramp multiplied by a radial one, with a few bands.
[ -f paint-gradient-512.png ] || convert -size 512x512 gradient:'#102040-#f0c080' \
  \( -size 512x512 radial-gradient:white-'#404040' \) -compose multiply -composite \
  -fill '#ffffff40' -draw 'rectangle 0,200 511,260' -depth 8 PNG32:paint-gradient-512.png
# Text-like strokes: thin dark and light lines and curves on a mid colour.
[ -f paint-strokes-512.png ] || convert -size 512x512 xc:'#8a7f6a' -fill none \
  -stroke '#141414' -strokewidth 2 -draw 'path "M 20,60 C 80,10 140,110 200,60 S 320,10 380,60"' \
  -draw 'line 30,120 480,120' -draw 'line 30,140 400,140' -stroke '#fafafa' -strokewidth 1 \
  -draw 'path "M 40,200 L 60,260 L 80,200 M 100,200 L 100,260 L 130,260 M 150,200 L 170,260 L 190,200"' \
  -stroke '#c03020' -strokewidth 3 -draw 'ellipse 300,330 120,60 0,360' \
  -stroke '#203080' -strokewidth 1 -draw 'path "M 20,420 Q 120,360 220,420 T 420,420"' \
  -depth 8 PNG32:paint-strokes-512.png
# Alpha cut-outs: a decal with hard and soft edges on transparent ground.
[ -f paint-cutout-512.png ] || convert -size 512x512 xc:none -fill '#d04020' -draw 'circle 180,180 180,330' \
  -fill '#20a0d0' -draw 'rectangle 260,260 480,470' \
  \( -size 512x512 xc:none -fill '#ffffffc0' -draw 'circle 380,120 380,200' -blur 0x8 \) -compose over -composite \
  -fill '#00000000' -draw 'circle 180,180 180,220' -depth 8 PNG32:paint-cutout-512.png
# A grille: opaque bars with soft alpha holes in a gradient (a car texture's kind).
[ -f paint-grille-256.png ] || convert -size 256x256 gradient:'#303030-#a0a0a0' \
  \( -size 256x256 xc:white -fill black -draw 'rectangle 20,20 236,60' -draw 'rectangle 20,100 236,140' \
     -draw 'rectangle 20,180 236,220' -blur 0x1 \) -alpha off -compose copy_opacity -composite \
  -depth 8 PNG32:paint-grille-256.png

# ---- corpus, per class ------------------------------------------------------------
"$root/scripts/make-encoder-corpus.sh" corpus >/dev/null
echo "Corpus: $(ls corpus/*.png | wc -l) pictures, top level only; RMSE by our decoder (RGB; alpha where"
echo "the picture has alpha, DXT5), CPU time per block on one core (ours and libsquish: least of 5 passes, the encoders in turn)."
taskset -c 0 "$bench" blocks --repeat 5 corpus/*.png >corpus-blocks.txt
: >corpus-nv.txt
for png in corpus/*.png; do
  name=$(basename "$png" .png)
  if grep -q "^$name dxt5" corpus-blocks.txt; then nv=-bc3; else nv=-bc1; fi
  row="$name"
  for mode in default fast; do
    flags=$nv
    [ $mode = fast ] && flags="-fast $nv"
    /usr/bin/time -f '%U %S' -o time.txt taskset -c 0 nvcompress -nomips $flags "$png" "corpus-$name.nv-$mode.dds" >/dev/null 2>&1
    read -r u sy <time.txt
    read -r rgb alpha < <("$bench" rmse "$png" "corpus-$name.nv-$mode.dds")
    row="$row $rgb $alpha $(echo "$u + $sy" | bc)"
  done
  echo "$row" >>corpus-nv.txt
done
# Columns of corpus-blocks.txt: name format, then rgb alpha ns for ours,
# ours-fast, squish-icf, squish-cf, squish-rf; corpus-nv.txt: name, then rgb
# alpha seconds (whole process) for nvcompress default and -fast.
awk '
  NR == FNR { nvd[$1] = $2; nvf[$1] = $5; next }
  /^#/ { next }
  {
    split($1, part, "-"); c = part[1]; classes[c] = 1; n[c]++
    for (e = 0; e < 5; e++) { rmse[c, e] += $(3 + 3 * e); ns[c, e] += $(5 + 3 * e) }
    rmse[c, 5] += nvd[$1]; rmse[c, 6] += nvf[$1]
    r = $3 / $9; if (r > worst[c]) { worst[c] = r; worstName[c] = $1 }
    fr = $6 / $15; if (fr > fastWorst[c]) fastWorst[c] = fr
    best = $3; for (e = 1; e < 5; e++) if ($(3 + 3 * e) < best) best = $(3 + 3 * e)
    if (nvd[$1] < best) best = nvd[$1]; if (nvf[$1] < best) best = nvf[$1]
    gap[$1] = best > 0 ? $3 / best : 1
  }
  END {
    printf "%-8s %3s | %-33s | %-27s | %-14s | %-29s | %s\n", "class", "n", "mean RGB RMSE: ours fast icf rf", "ns/block: ours fast icf rf", "nv: def fast", "ours/icf worst (picture)", "fast/rf err worst, rf/fast time"
    for (c in classes) {
      printf "%-8s %3d | %7.4f %7.4f %7.4f %7.4f | %6.0f %6.0f %6.0f %6.0f | %6.4f %6.4f | %6.4f %-22s | %6.4f %5.2fx\n", c, n[c],
        rmse[c, 0] / n[c], rmse[c, 1] / n[c], rmse[c, 2] / n[c], rmse[c, 4] / n[c],
        ns[c, 0] / n[c], ns[c, 1] / n[c], ns[c, 2] / n[c], ns[c, 4] / n[c], rmse[c, 5] / n[c], rmse[c, 6] / n[c],
        worst[c], worstName[c], fastWorst[c], ns[c, 4] / ns[c, 1]
    }
    print "Pictures where the default is furthest from the best of all (ours / best):"
    for (k = 0; k < 5; k++) {
      m = ""; for (p in gap) if (!(p in shown) && (m == "" || gap[p] > gap[m])) m = p
      if (m == "") break
      shown[m] = 1; printf "  %-28s %.4f\n", m, gap[m]
    }
  }' corpus-nv.txt corpus-blocks.txt
echo
[ "${CORPUS_ONLY:-}" = 1 ] && exit 0

has_alpha() { [ "$(convert "$1" -format '%[fx:minima.a<1?1:0]' info:)" = 1 ]; }

# ---- quality ---------------------------------------------------------------------
echo "RMSE of the top level, decoded by our decoder (RGB; alpha for DXT5). Lower is better."
echo "nvcompress $(nvcompress 2>&1 | head -1 | sed 's/ - .*//;s/NVIDIA Texture Tools //') has -fast and its default; no -production."
printf '%-22s %-4s %15s %15s %15s %15s %15s\n' picture fmt ours ours-fast nv-default nv-fast imagemagick
for png in photo-*.png paint-*.png; do
  name=${png%.png}
  if has_alpha "$png"; then fmt=dxt5 nv=-bc3; else fmt=dxt1 nv=-bc1; fi
  "$bench" encode --$fmt "$png" "$name.ours.dds"
  "$bench" encode --fast --$fmt "$png" "$name.ours-fast.dds"
  nvcompress $nv "$png" "$name.nv.dds" >/dev/null
  nvcompress -fast $nv "$png" "$name.nv-fast.dds" >/dev/null
  convert "$png" -define dds:compression=$fmt "$name.im.dds"
  row=()
  for tool in ours ours-fast nv nv-fast im; do
    read -r rgb alpha < <("$bench" rmse "$png" "$name.$tool.dds")
    if [ $fmt = dxt5 ]; then row+=("$rgb/$alpha"); else row+=("$rgb"); fi
  done
  printf '%-22s %-4s %15s %15s %15s %15s %15s\n' "$name" "$fmt" "${row[@]}"
done

# ---- speed -----------------------------------------------------------------------
best() {  # COUNT COMMAND...: best wall and best CPU seconds of COUNT runs; sets $wall and $cpu
  local count=$1 w u s c i
  shift
  wall=999 cpu=999
  for ((i = 0; i < count; i++)); do
    /usr/bin/time -f '%e %U %S' -o time.txt "$@" >/dev/null 2>&1
    read -r w u s <time.txt
    c=$(echo "$u + $s" | bc)
    wall=$(echo "if ($w < $wall) $w else $wall" | bc)
    cpu=$(echo "if ($c < $cpu) $c else $cpu" | bc)
  done
}
echo
echo "Whole process for photo-wood-1024.png with every mip level, DXT1, one core, best of $runs"
echo "(load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores)"
declare -A wall_of cpu_of
for tool in ours ours-fast nv-default nv-fast imagemagick; do
  case $tool in
    ours) best "$runs" taskset -c 0 "$bench" encode --dxt1 photo-wood-1024.png t.dds ;;
    ours-fast) best "$runs" taskset -c 0 "$bench" encode --fast --dxt1 photo-wood-1024.png t.dds ;;
    nv-default) best "$runs" taskset -c 0 nvcompress -bc1 photo-wood-1024.png t.dds ;;
    nv-fast) best "$runs" taskset -c 0 nvcompress -fast -bc1 photo-wood-1024.png t.dds ;;
    imagemagick) best "$runs" taskset -c 0 convert photo-wood-1024.png -define dds:compression=dxt1 t.dds ;;
  esac
  wall_of[$tool]=$wall cpu_of[$tool]=$cpu
  printf '%-13s %6.2f s wall %6.2f s CPU\n' "$tool" "$wall" "$cpu"
done
echo "(load average after: $(cut -d' ' -f1-3 /proc/loadavg))"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
echo "nvcompress default / ours: $(ratio "${cpu_of[nv-default]}" "${cpu_of[ours]}")x CPU," \
  "$(ratio "${wall_of[nv-default]}" "${wall_of[ours]}")x wall (target 2x);" \
  "nvcompress -fast / ours --fast: $(ratio "${cpu_of[nv-fast]}" "${cpu_of[ours-fast]}")x CPU," \
  "$(ratio "${wall_of[nv-fast]}" "${wall_of[ours-fast]}")x wall (target 1x)"

# ---- compile of 32 pictures on one and two threads ----------------------------------
# Two 1024 x 1024 cuts of each of the 16 bitmap wallpapers: the whole picture
# scaled down, and a quarter of it.
mkdir -p compile32
n=0
for wallpaper in $walls/*.webp; do
  for cut in whole quarter; do
    out=compile32/$(printf 'picture-%02d.png' $n)
    n=$((n + 1))
    [ -f "$out" ] && continue
    if [ $cut = whole ]; then
      convert "$wallpaper" -resize '1024x1024^' -gravity center -extent 1024x1024 -alpha off -depth 8 "PNG32:$out"
    else
      convert "$wallpaper" -resize '2048x2048^' -gravity northwest -extent 1024x1024 -alpha off -depth 8 "PNG32:$out"
    fi
  done
done
compile_best() {  # JOBS: best wall and CPU seconds of $compile_runs compiles with -j JOBS
  best "$compile_runs" "$cli" compile compile32 -o "pack-j$1.bin" -j "$1" -q
}
echo
echo "texforge-cli compile of $(ls compile32 | wc -l) pictures of 1024 x 1024, best of $compile_runs"
echo "(load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores)"
compile_best 1
one_wall=$wall
printf '%-6s %6.2f s wall %6.2f s CPU\n' "-j 1" "$wall" "$cpu"
compile_best 2
two_wall=$wall
printf '%-6s %6.2f s wall %6.2f s CPU\n' "-j 2" "$wall" "$cpu"
echo "(load average after: $(cut -d' ' -f1-3 /proc/loadavg))"
if cmp -s pack-j1.bin pack-j2.bin; then identical=identical; else identical=DIFFERENT; fi
echo "-j 2 / -j 1: $(ratio "$one_wall" "$two_wall")x wall (target 1.7x); packs $identical"
