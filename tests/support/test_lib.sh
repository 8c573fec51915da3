# Shared by the test scripts that drive the built programs as processes.
# Source it after `set -u`:
#   absolute PATH          the path, absolute
#   work                   a new empty folder, removed when the script ends
#   fail MESSAGE           prints "FAIL: MESSAGE" and counts it in $failed
#   sanitizer_clean LOG WHAT
#                          a failure when LOG holds a sanitizer report,
#                          whatever the exit status said
# for the tests that measure a program's peak memory:
#   need_peak_memory       skips the script (exit 77) without /usr/bin/time,
#                          and turns AddressSanitizer's quarantine off: the
#                          freed blocks waiting in it would count as in use
#   measure NAME EXPECTED_CODE COMMAND...
#                          runs COMMAND without input, for at most
#                          $run_seconds; a failure when it does not exit
#                          with EXPECTED_CODE or when its peak memory reaches
#                          $limit_mb MB; output in NAME.out and NAME.err
# and, for carkit's tests on large car files:
#   make_large_game_and_mod MAKE_FAKE_GAME EXAMPLE_MOD MEGABYTES
#                          $work/original: a fake game whose car files are
#                          about MEGABYTES each (random geometry, a texture
#                          pack of random textures made by the texforge-cli
#                          beside $cli); $work/mod: the example mod with car
#                          files of that size; sets $car, $carDir and $mod

absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}

sanitizer_clean() {  # LOG WHAT
  if grep -q -e 'Sanitizer' -e 'runtime error' "$1"; then
    fail "$2: sanitizer report: $(head -c 1500 "$1")"
    return 1
  fi
}

need_peak_memory() {
  if [ ! -x /usr/bin/time ]; then
    echo "SKIP: /usr/bin/time is needed to measure peak memory"
    exit 77
  fi
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0"
}

measure() {  # NAME EXPECTED_CODE COMMAND...
  local name=$1 expected=$2 code=0 kb
  shift 2
  timeout "${run_seconds:?}" /usr/bin/time -f %M -o "$name.kb" "$@" >"$name.out" 2>"$name.err" </dev/null || code=$?
  ((code == expected)) || fail "$name: exit $code, not $expected: $(head -c 600 "$name.err")"
  kb=$(tail -n 1 "$name.kb")
  echo "$name: peak $((kb / 1024)) MB"
  ((kb < ${limit_mb:?} * 1024)) || fail "$name: peak memory $((kb / 1024)) MB, limit $limit_mb MB"
}

# A little-endian 32-bit number as four bytes.
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }

# A DXT1 DDS file of 2048 x 2048 pixels, one level, whose blocks are random
# bytes: a valid texture that no compressor shrinks.
random_dds() {  # FILE
  {
    printf 'DDS '
    printf "$(le32 124)$(le32 0x81007)$(le32 2048)$(le32 2048)$(le32 2097152)$(le32 0)$(le32 1)"
    head -c 44 /dev/zero
    printf "$(le32 32)$(le32 4)DXT1"
    head -c 20 /dev/zero
    printf "$(le32 0x1000)"
    head -c 16 /dev/zero
    head -c 2097152 /dev/urandom
  } >"$1"
}

# A texture pack of about MEGABYTES that check verifies: random 2 MB
# textures compiled by texforge-cli (beside carkit-cli), stored as they are.
random_pack() {  # TEXFORGE_CLI MEGABYTES FILE
  local folder n
  folder=$(mktemp -d "$work/pack.XXXXXX")
  for n in $(seq 1 $((($2 + 1) / 2))); do random_dds "$folder/RANDOM_$n.dds"; done
  "$1" compile "$folder" -o "$3" -q >/dev/null || exit 1
  rm -rf "$folder"
}

make_large_game_and_mod() {  # MAKE_FAKE_GAME EXAMPLE_MOD MEGABYTES
  local make_fake_game=$1 example_mod=$2 megabytes=$3
  local texforge
  texforge=$(dirname "${cli:?}")/texforge-cli
  car=$(sed -n 's/^car_folder=\(.*\)$/\1/p' "$example_mod/mod.ini" | tr -d '\r')
  "$make_fake_game" "$work/original" "$car" >/dev/null || exit 1
  carDir=cars/$car
  head -c $((megabytes << 20)) /dev/urandom >"$work/original/$carDir/geometry.bin"
  random_pack "$texforge" "$megabytes" "$work/original/$carDir/textures.bin"
  cp -r "$example_mod" "$work/mod"
  head -c $((megabytes << 20)) /dev/urandom >"$work/mod/geometry.bin"
  # The mod's textures must pass check, which install now asks first.
  random_pack "$texforge" "$megabytes" "$work/mod/textures.bin"
  mod=$work/mod
}
