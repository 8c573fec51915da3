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
#     cubic resize, so it fits the budget.
# Usage: picture_bomb_test.sh TEXFORGE_CLI
set -u
source "$(dirname "$0")/../support/test_lib.sh"
texforge=$(absolute "$1")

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

if ((failed)); then
  echo "$failed failure(s)"
  exit 1
fi
echo "picture bombs: refused before decoding, and honest pictures stayed within the budget"
