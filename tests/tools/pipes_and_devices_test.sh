#!/usr/bin/env bash
# texforge-cli and jdlz with pipes, devices and planted links, as processes:
#   - a FIFO or a link to /dev/zero among the textures or as jdlz's input is
#     refused or skipped with a message, never read (no hang, no endless
#     memory growth);
#   - a link planted at the output's name or at its old fixed temporary name
#     (OUT.partial), pointing at a file outside the folder, never makes the
#     tool write through it: the outside file stays as it was.
# Every run is under `timeout 20`; exit status 124 is a hang.
# Usage: pipes_and_devices_test.sh TEXFORGE_CLI JDLZ TEXTURES_DIR
set -u
source "$(dirname "$0")/../support/test_lib.sh"
texforge=$(absolute "$1")
jdlz=$(absolute "$2")
textures=$(absolute "$3")

cd "$work" || exit 1

# run NAME COMMAND...: runs under timeout; sets $code, output in NAME.out/.err.
run() {
  local name=$1
  shift
  code=0
  timeout 20 "$@" >"$name.out" 2>"$name.err" </dev/null || code=$?
  if ((code == 124)); then fail "$name: hangs ($*)"; fi
}

# The file outside the work folders that planted links point at.
mkdir outside
printf 'must stay as it is\n' >outside/victim
victim_sum=$(md5sum <outside/victim)
victim_kept() {  # WHAT
  [ -f outside/victim ] && [ "$(md5sum <outside/victim)" = "$victim_sum" ] ||
    fail "$1: the file outside the folder changed"
}

# ---- texforge-cli: pipes and devices among the textures ---------------------------------
cp -r "$textures" plain
run reference "$texforge" compile plain -o reference.bin --keep-going
[ -s reference.bin ] || fail "texforge-cli wrote no pack for the plain textures: $(cat reference.err)"
reference_code=$code

cp -r "$textures" odd
mkfifo odd/fifo.dds
ln -s /dev/zero odd/zero.dds
ln -s "$work/odd/fifo.dds" odd/link_to_fifo.dds
run odd "$texforge" compile odd -o odd.bin --keep-going
if ((code != 124)); then
  ((code == reference_code || code == 1)) || fail "texforge-cli with pipes and devices exits $code"
  cmp -s reference.bin odd.bin ||
    fail "texforge-cli with pipes and devices writes another pack than without them"
  for name in fifo.dds zero.dds link_to_fifo.dds; do
    grep -q "$name" odd.err || fail "texforge-cli says nothing on stderr about $name: $(cat odd.err)"
  done
fi

# ---- texforge-cli: links at the pack's name and at its old temporary name ------------
for planted in out.bin out.bin.partial; do
  rm -rf pack && mkdir pack
  ln -s "$work/outside/victim" "pack/$planted"
  run "texforge-$planted" "$texforge" compile plain -o pack/out.bin --keep-going
  victim_kept "texforge-cli with a link planted at $planted"
  if [ -e pack/out.bin ] && [ ! -L pack/out.bin ]; then
    cmp -s reference.bin pack/out.bin || fail "texforge-cli with a link at $planted writes another pack"
  elif [ "$planted" = out.bin.partial ]; then
    fail "texforge-cli with a link at $planted writes no pack: $(cat "texforge-$planted.err")"
  fi
done

# ---- jdlz: pipes and devices as input -----------------------------------------------------
head -c 100000 /dev/urandom >data
mkfifo input.fifo
ln -s /dev/zero zero.link
for command in compress decompress; do
  for input in input.fifo /dev/zero zero.link; do
    rm -f out.jdlz
    run "jdlz-$command" "$jdlz" "$command" "$input" out.jdlz
    if ((code != 124)); then
      ((code == 1)) || fail "jdlz $command $input exits $code, expected 1"
      [ -s "jdlz-$command.err" ] || fail "jdlz $command $input gives no message"
      grep -q "$input" "jdlz-$command.err" || fail "jdlz $command $input: message names no file: $(cat "jdlz-$command.err")"
      [ ! -e out.jdlz ] || fail "jdlz $command $input leaves an output file"
    fi
  done
done

# ---- jdlz: links at the output's name and at its old temporary name -------------------
for planted in out.jdlz out.jdlz.partial; do
  rm -rf packed && mkdir packed
  ln -s "$work/outside/victim" "packed/$planted"
  run "jdlz-$planted" "$jdlz" compress data packed/out.jdlz
  victim_kept "jdlz with a link planted at $planted"
  if ((code == 0)); then
    [ ! -L packed/out.jdlz ] || fail "jdlz with a link at $planted reports success but wrote through the link"
    run "jdlz-$planted-back" "$jdlz" decompress packed/out.jdlz packed/back
    cmp -s data packed/back || fail "jdlz with a link at $planted writes a block that does not unpack to its input"
  elif [ "$planted" = out.jdlz.partial ]; then
    fail "jdlz with a link at $planted fails: $(cat "jdlz-$planted.err")"
  fi
done

echo "pipes and devices: $failed failures"
((failed == 0))
