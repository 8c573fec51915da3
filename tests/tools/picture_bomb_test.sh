#!/usr/bin/env bash
# texforge-cli compile and convert on pictures that claim far more than
# they hold, or more memory than pictures may take, as processes whose peak
# memory is measured (below 1.5 GB at any number of threads):
#   - a 58-byte TGA and a 33-byte PNG claiming 16384 x 16384: refused
#     before decoding, with --resize too;
#   - a TGA cut off after 100 bytes: refused, never made a black texture;
#   - an honest 16384 x 16384 RLE TGA (4 MB): refused before decoding, as
#     it needs more memory than all pictures together may take;
#   - two honest 4096 x 4096 pictures resized at -j 2: each takes its share
#     of the one budget, so they are not decoded at once;
#   - an honest 8192 x 8192 picture resized: halved in bytes before the
#     cubic resize, so it fits the budget;
#   - a bomb of every reader (a 2048 x 2048 PNG whose data inflates to 1 GB
#     of zeros, a GIF with a 16384 x 16384 screen and a 1 x 1 frame, an
#     honest-looking 16384 x 16384 PNG, and a PSD, BMP and JPEG claiming
#     16384 x 16384) through compile and convert at -j 1 and -j 2 and
#     through carkit's make-preview: each refused in the same words, none
#     taking more than the budget and 64 MB.
# Usage: picture_bomb_test.sh TEXFORGE_CLI CARKIT_CLI
set -u
source "$(dirname "$0")/../support/test_lib.sh"
texforge=$(absolute "$1")
carkit=$(absolute "$2")

need_peak_memory
limit_mb=1536
run_seconds=600

cd "$work" || exit 1

# tga TYPE WIDTH HEIGHT BITS: an 18-byte TGA header on stdout.
tga() {
  printf "$(printf '\\x00\\x00\\x%02x\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x%02x\\x%02x\\x%02x\\x%02x\\x%02x\\x00' \
    "$1" $(($2 & 255)) $(($2 >> 8)) $(($3 & 255)) $(($3 >> 8)) "$4")"
}
# rle_grey PIXELS: runs of 128 grey pixels of one value, on stdout.
rle_grey() { yes $'\xff\x80' | tr -d '\n' | head -c $(($1 / 128 * 2)); }

mkdir bomb cut honest pair big
{ tga 2 16384 16384 24 && head -c 40 /dev/zero; } >bomb/claims.tga
printf '\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x40\0\0\0\x40\0\x08\x02\0\0\0\0\0\0\0' >bomb/claims.png
{ tga 2 256 256 24 && head -c 82 /dev/urandom; } >cut/cut.tga
{ tga 11 16384 16384 8 && rle_grey $((16384 * 16384)); } >honest/huge.tga
for name in a b; do { tga 11 4096 4096 8 && rle_grey $((4096 * 4096)); } >pair/$name.tga; done
{ tga 11 8192 8192 8 && rle_grey $((8192 * 8192)); } >big/big.tga

# says NAME TEXT: the run's stderr holds the line TEXT.
says() { grep -qxF "$2" "$1.err" || fail "$1 does not say \"$2\": $(head -c 600 "$1.err")"; }

for jobs in 1 2; do
  measure "compile-bomb-j$jobs" 1 "$texforge" compile bomb -o bomb.bin --resize -j "$jobs" -q
  says "compile-bomb-j$jobs" "ERROR: Picture cannot be read: claims.tga"
  says "compile-bomb-j$jobs" "  found its pixel data ends early (40 of 805306368 bytes)"
  says "compile-bomb-j$jobs" "ERROR: Picture cannot be read: claims.png"
  says "compile-bomb-j$jobs" "  found claims 16384 x 16384 pixels, more than its 33 bytes can hold"
  [ -e bomb.bin ] && fail "compile of the bombs wrote a pack"

  measure "compile-huge-j$jobs" 1 "$texforge" compile honest -o honest.bin --resize -j "$jobs" -q
  says "compile-huge-j$jobs" "ERROR: Picture too large to decode: huge.tga"
  grep -q "^  found 16384 x 16384, needing about [0-9]* MB of memory, more than the [0-9]* MB pictures may take$" \
    "compile-huge-j$jobs.err" || fail "compile-huge-j$jobs gives no reason: $(cat "compile-huge-j$jobs.err")"
done
measure convert-bomb 1 "$texforge" convert bomb/claims.tga bomb/claims.png honest/huge.tga -o converted --resize -j 2 -q
says convert-bomb "ERROR: Picture cannot be read: claims.tga"
says convert-bomb "ERROR: Picture too large to decode: huge.tga"
[ -n "$(ls converted 2>/dev/null)" ] && fail "convert of the bombs wrote $(ls converted)"

measure compile-cut 1 "$texforge" compile cut -o cut.bin -q
says compile-cut "ERROR: Picture cannot be read: cut.tga"
says compile-cut "  found its pixel data ends early (82 of 196608 bytes)"

# Honest and large: accepted, one after the other within the budget.
measure compile-pair 0 "$texforge" compile pair -o pair.bin --resize -j 2 -q
[ -s pair.bin ] || fail "compile of two honest pictures wrote no pack"
measure compile-big 0 "$texforge" compile big -o big.bin --resize
grep -qxF "Resized 8192 x 8192 to 2048 x 2048: big.tga" compile-big.out ||
  fail "compile-big does not say it resized: $(head -c 600 compile-big.out)"

# Every reader's bomb, under the budget (1200 MB) and 64 MB. A PNG's chunk
# CRCs are not checked by its reader; these are left 0.
limit_mb=$((1200 + 64))
mkdir readers
png_chunk() {  # TYPE LENGTH: a chunk's length and type
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($2 >> 24 & 255)) $(($2 >> 16 & 255)) $(($2 >> 8 & 255)) $(($2 & 255)))$1"
}
png_header() {  # WIDTH HEIGHT COLOUR_TYPE: signature and IHDR
  printf '\x89PNG\r\n\x1a\n'
  png_chunk IHDR 13
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x\\x%02x\\x%02x\\x%02x\\x%02x\\x08\\x%02x\\x00\\x00\\x00' \
    0 0 $(($1 >> 8)) $(($1 & 255)) 0 0 $(($2 >> 8)) $(($2 & 255)) "$3")\0\0\0\0"
}
# zlib_of BYTES: the zlib stream of BYTES zeros (gzip's deflate data
# between its 10-byte header and 8-byte trailer; Adler-32 of zeros).
zlib_of() {
  head -c "$1" /dev/zero | gzip -1 -n -c >zeros.gz
  local size
  size=$(stat -c %s zeros.gz)
  printf '\x78\x01'
  tail -c +11 zeros.gz | head -c $((size - 18))
  local adler=$(( ($1 % 65521) << 16 | 1 ))
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((adler >> 24 & 255)) $((adler >> 16 & 255)) $((adler >> 8 & 255)) $((adler & 255)))"
  rm -f zeros.gz
}
png_of_zeros() {  # WIDTH HEIGHT COLOUR_TYPE BYTES
  zlib_of "$4" >idat
  { png_header "$1" "$2" "$3" && png_chunk IDAT "$(stat -c %s idat)" && cat idat && printf '\0\0\0\0' &&
    png_chunk IEND 0 && printf '\0\0\0\0'; } >"readers/$5"
  rm -f idat
}
png_of_zeros 2048 2048 6 $((1 << 30)) inflates.png
png_of_zeros 16384 16384 2 $((16384 * (16384 * 3 + 1))) huge.png
printf 'GIF89a\x00\x40\x00\x40\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00;' \
  >readers/screen.gif
{ printf '8BPS\x00\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x40\x00\x00\x00\x40\x00\x00\x08\x00\x03'
  printf '\0\0\0\0\0\0\0\0\0\0\0\0\x00\x01' && head -c 4096 /dev/zero; } >readers/claims.psd
{ printf 'BM\x00\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x00\x40\x00\x00\x00\x40\x00\x00'
  printf '\x01\x00\x18\x00' && head -c 4096 /dev/zero; } >readers/claims.bmp
printf '\xff\xd8\xff\xc0\x00\x0b\x08\x40\x00\x40\x00\x01\x01\x11\x00\xff\xd9' >readers/claims.jpg

# Each reader's refusal, in the words every command says: the line that
# starts so (a budget's numbers depend on what the command holds beside).
size() { stat -c %s "readers/$1"; }
refusals=(
  "inflates.png|  found a damaged picture (its compressed data holds more than its 2048 x 2048 pixels)"
  "huge.png|  found 16384 x 16384, needing about "
  "screen.gif|  found claims 16384 x 16384 pixels, more than its $(size screen.gif) bytes can hold"
  "claims.psd|  found its pixel data ends early (the RLE row counts are cut off)"
  "claims.bmp|  found its pixel data ends early ($(($(size claims.bmp) - 54)) of 805306368 bytes)"
  "claims.jpg|  found claims 16384 x 16384 pixels, more than its 17 bytes can hold"
)
# says_start NAME TEXT: the run's stderr has a line that starts with TEXT.
says_start() {
  awk -v t="$2" 'index($0, t) == 1 { found = 1 } END { exit !found }' "$1.err" ||
    fail "$1 does not say \"$2\": $(head -c 600 "$1.err")"
}
for jobs in 1 2; do
  measure "readers-compile-j$jobs" 1 "$texforge" compile readers -o readers.bin --resize -j "$jobs" -q
  measure "readers-convert-j$jobs" 1 "$texforge" convert readers/* -o readers-dds --resize -j "$jobs" -q
  for refusal in "${refusals[@]}"; do
    says_start "readers-compile-j$jobs" "${refusal#*|}"
    says_start "readers-convert-j$jobs" "${refusal#*|}"
  done
done
[ -e readers.bin ] && fail "compile of the readers' bombs wrote a pack"
[ -n "$(ls readers-dds 2>/dev/null)" ] && fail "convert of the readers' bombs wrote $(ls readers-dds)"
for refusal in "${refusals[@]}"; do
  file=${refusal%%|*}
  measure "preview-$file" 1 "$carkit" make-preview "readers/$file" -o preview.bmp
  says_start "preview-$file" "${refusal#*|}"
  [ -e preview.bmp ] && fail "make-preview of $file wrote a preview"
done

if ((failed)); then
  echo "$failed failure(s)"
  exit 1
fi
echo "picture bombs: refused before decoding, and honest pictures stayed within the budget"
