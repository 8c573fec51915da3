#!/usr/bin/env bash
# Remakes the seed files of fuzz/corpus/ from the project's example data,
# compressing with the project's own jdlz tool. Only seed-* files are made
# here; the inputs kept from fuzz runs stay as they are: edge-* (one small
# input for each way a reader refuses or accepts) and fault-* (faults found).
# Usage: fuzz/make-seed-corpus.sh [BUILD_DIR]   (default: build/native)
set -euo pipefail
cd "$(dirname "$0")/.."

jdlz=${1:-build/native}/bin/jdlz
texforge=${1:-build/native}/bin/texforge-cli
for tool in "$jdlz" "$texforge"; do
  if [ ! -x "$tool" ]; then
    echo "Missing $tool: build the targets jdlz and texforge-cli first." >&2
    exit 1
  fi
done
corpus=fuzz/corpus
mkdir -p "$corpus"/{jdlz_decode,jdlz_roundtrip,car_settings,dds_file,ini_file,pack_reader,package_files}
find "$corpus" -type f -name 'seed-*' -delete

# Plain data of each kind the codec meets: text, DXT1/DXT5 pixels, nothing.
: > "$corpus/jdlz_roundtrip/seed-empty"
cp examples/mod/readme.txt "$corpus/jdlz_roundtrip/seed-readme.txt"
cp examples/textures/Decal_Stripes.DDS "$corpus/jdlz_roundtrip/seed-decal_stripes.dds"
cp examples/textures/glass_dxt5.dds "$corpus/jdlz_roundtrip/seed-glass_dxt5.dds"
# Every example texture, twice over: long enough (over 10 KB) for the
# decoder's fast loop to run between its edges.
cat examples/textures/* examples/textures/* > "$corpus/jdlz_roundtrip/seed-textures-twice"

# The same data as blocks.
for f in "$corpus"/jdlz_roundtrip/seed-*; do
  "$jdlz" compress "$f" "$corpus/jdlz_decode/$(basename "$f").jdlz"
done

cp examples/mod/speedster.umbral "$corpus/car_settings/seed-speedster.umbral"
# The header alone and a body cut in the middle of the stream.
head -c 24 examples/mod/speedster.umbral > "$corpus/car_settings/seed-header-only.umbral"
head -c 60 examples/mod/speedster.umbral > "$corpus/car_settings/seed-cut.umbral"

for f in examples/textures/*; do
  name=$(basename "$f")
  cp "$f" "$corpus/dds_file/seed-${name,,}"
done

cp examples/mod/mod.ini "$corpus/ini_file/seed-mod.ini"
# Unix line ends, blanks, a comment and quotes around a value.
printf '; example\n[ INFO ]\n  car_folder = ZONDA \nauthor="VKR Modkit"\n\n[other]\nsettings=x\n' \
  > "$corpus/ini_file/seed-spaced.ini"
# One section name twice, the key only in the second, and twice there.
printf '[info]\r\nauthor=a\r\n[other]\r\nsettings=o\r\n[INFO]\r\nsettings=b\r\nSETTINGS=c\r\n' \
  > "$corpus/ini_file/seed-repeated-section.ini"

# Packs of one and of four textures from the example textures, and the
# example mod's pack.
cp examples/mod/textures.bin "$corpus/pack_reader/seed-example-mod.bin"
"$texforge" compile examples/textures -o "$corpus/pack_reader/seed-example-textures.bin" -q 2>/dev/null || true
one=$(mktemp -d)
trap 'rm -rf "$one"' EXIT
cp examples/textures/Decal_Stripes.DDS "$one/"
"$texforge" compile "$one" -o "$corpus/pack_reader/seed-one-texture.bin" -q

# The example package's texture pack and the start of its picture (headers
# and palette), which the probes refuse as cut short.
cp examples/mod/textures.bin "$corpus/package_files/seed-textures.bin"
head -c 1200 examples/mod/view.bmp > "$corpus/package_files/seed-view-start.bmp"
