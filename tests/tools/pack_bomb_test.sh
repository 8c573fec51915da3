#!/usr/bin/env bash
# texforge-cli list and extract on packs that claim far more than they hold,
# as processes whose peak memory is measured:
#   - bomb.bin: 40 records pointing at one block whose payload claims
#     1.5 GB (60 GB in all), in a file of about 825 KB: refused at the first
#     record, naming it and the offset, before anything is allocated;
#   - forty.bin: 40 records pointing at one block that decodes to the
#     largest payload a texture can have (5.6 MB): listed and extracted one
#     block at a time.
# Each run must stay below 100 MB of peak memory (/usr/bin/time); a build
# without sanitizers also runs under `ulimit -v`.
# Usage: pack_bomb_test.sh TEXFORGE_CLI JDLZ
set -u
source "$(dirname "$0")/../support/test_lib.sh"
texforge=$(absolute "$1")
jdlz=$(absolute "$2")

need_peak_memory
limit_mb=100
run_seconds=120
sanitized=0
if ldd "$texforge" 2>/dev/null | grep -q libasan; then sanitized=1; fi

cd "$work" || exit 1

# Little-endian u32s, appended to the file $out.
u32() {
  local v
  for v in "$@"; do
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) \
      $((v >> 24 & 255)))" >>"$out"
  done
}
zeros() { head -c "$1" /dev/zero >>"$out"; }

# pack FILE PAYLOAD STREAM: 40 block records, all pointing at one block at
# 1536 whose header and record claim PAYLOAD bytes, followed by the JDLZ
# block in the file STREAM.
pack() {
  out=$1
  local payload=$2 stream=$3 n=40 i
  local length=$((24 + $(stat -c %s "$stream")))
  : >"$out"
  u32 0xB3300000 $((1536 + length - 8)) 0 48
  zeros 48
  u32 0xB3310000 $((32 * n + 148)) 0x33310001 124 8
  zeros 120
  u32 0x33310002 $((8 * n))
  for ((i = 1; i <= n; i++)); do u32 "$i" 0; done
  u32 0x33310003 $((24 * n))
  for ((i = 1; i <= n; i++)); do u32 "$i" 1536 "$length" "$payload" 0x200 0; done
  u32 0 28
  zeros 28
  u32 0x55441122 "$payload" "$length" 0 0 0
  cat "$stream" >>"$out"
}

# A JDLZ header claiming 1.5 GB over a stream of 825 KB of zero bytes.
out=bomb.jdlz
: >"$out"
u32 0x5A4C444A 0x1002 1500000000 $((16 + 825000))
zeros 825000
pack bomb.bin 1500000000 bomb.jdlz

# The largest payload: 5592432 pixel bytes and a TextureInfo, all zero.
head -c $((5592432 + 148)) /dev/zero >payload
"$jdlz" compress payload forty.jdlz || fail "jdlz compress failed"
pack forty.bin $((5592432 + 148)) forty.jdlz

# bounded NAME EXPECTED_CODE COMMAND...: measure, then (without a sanitizer,
# which reserves address space of its own) the same run under ulimit -v.
bounded() {
  local name=$1 expected=$2 code=0
  measure "$@"
  ((sanitized)) && return
  shift 2
  (ulimit -v $((limit_mb * 1024)) && exec timeout "$run_seconds" "$@") >/dev/null 2>&1 </dev/null || code=$?
  ((code == expected)) || fail "$name: exit $code under ulimit -v $limit_mb MB, not $expected"
}

refusal="ERROR: block record 1 at offset 552: payload length 1500000000 is larger than the largest texture (2048 x 2048 with mips and its TextureInfo, 5592580 bytes): bomb.bin"
bounded list_bomb 1 "$texforge" list bomb.bin
grep -qxF "$refusal" list_bomb.err || fail "list of the bomb says: $(cat list_bomb.err)"
bounded extract_bomb 1 "$texforge" extract bomb.bin -o bomb-out -q
grep -qxF "$refusal" extract_bomb.err || fail "extract of the bomb says: $(cat extract_bomb.err)"
[ -e bomb-out ] && fail "extract of the bomb made its folder"
bounded verify_bomb 1 "$texforge" verify bomb.bin
grep -qxF "$refusal" verify_bomb.err || fail "verify of the bomb says: $(cat verify_bomb.err)"

bounded list_forty 0 "$texforge" list forty.bin
[ "$(grep -c ' 5592432 ' list_forty.out)" = 40 ] || fail "list of forty blocks shows: $(head -c 600 list_forty.out)"
grep -q "^WARNING: Pack does not verify: " list_forty.err || fail "list of forty blocks did not say it does not verify"
# Their name is empty, which cannot be a file name: each block is decoded,
# then refused.
bounded extract_forty 1 "$texforge" extract forty.bin -o forty-out -q

if ((failed)); then
  echo "$failed failure(s)"
  exit 1
fi
echo "pack bombs: every run refused clearly or stayed bounded"
