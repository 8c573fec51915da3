#!/usr/bin/env bash
# Command-line checks of the jdlz tool: exit codes, exact messages, and that
# a failed run never touches an existing output file.
# Usage: jdlz_tool_test.sh PATH_TO_JDLZ [EMULATOR [ARGS...]]
# A 32-bit build's tool runs through the emulator given after the path.
set -u
source "$(dirname "$0")/../support/test_lib.sh"
jdlz=$(absolute "$1")
shift
emulator=("$@")
# Runs the jdlz under test; "$jdlz" alone names the file itself.
tool() { "${emulator[@]}" "$jdlz" "$@"; }
cd "$work"

passed=0
pass() { passed=$((passed + 1)); }

hex() { od -An -tx1 -v "$1" | tr -d ' \n'; }

# run EXPECTED_CODE EXPECTED_STDERR ARGS...: runs jdlz, checks code and stderr.
run() {
  local code=$1 err=$2
  shift 2
  tool "$@" >out.txt 2>err.txt
  local got=$?
  local got_err
  got_err=$(cat err.txt)
  if [ "$got" != "$code" ]; then
    fail "jdlz $*: exit $got, expected $code (stderr: $got_err)"
  elif [ "$got_err" != "$err" ]; then
    fail "jdlz $*: stderr '$got_err', expected '$err'"
  else
    pass
  fi
}

hint="Try 'jdlz --help' for more information."

# ---- help, version, usage errors
run 0 "" --help
grep -q '^Usage: jdlz compress IN OUT$' out.txt && pass || fail "--help prints no usage on stdout"
run 0 "" --version
grep -q '^jdlz [0-9]' out.txt && pass || fail "--version prints '$(cat out.txt)'"
run 2 "jdlz: missing command (compress or decompress)
$hint"
run 2 "jdlz: unknown command: pack
$hint" pack a b
run 2 "jdlz: unknown option: -f
$hint" compress -f a b
run 2 "jdlz: compress takes an input file and an output file
$hint" compress a
run 2 "jdlz: decompress takes an input file and an output file
$hint" decompress a b c

# ---- exact block for a small input
printf 'abcabcabcabc' >abc4
run 0 "" compress abc4 abc4.jdlz
expected="4a444c5a021000000c00000017000000f8ff6162630206"
[ "$(hex abc4.jdlz)" = "$expected" ] && pass || fail "abc x4 block is $(hex abc4.jdlz)"

# ---- round trips: empty, small, larger structured, names after --
: >empty
awk 'BEGIN { srand(7); for (i = 0; i < 40000; i++) printf "%s %d\n", (rand() < 0.5 ? "wheel" : "texture"), int(rand() * 1000) }' >text
head -c 300000 /dev/zero | tr '\0' 'a' >run
for f in empty abc4 text run; do
  run 0 "" compress "$f" "$f.jdlz"
  run 0 "" decompress "$f.jdlz" "$f.back"
  cmp -s "$f" "$f.back" && pass || fail "$f does not survive the round trip"
done
[ "$(stat -c %s empty.jdlz)" = 18 ] && pass || fail "empty input gives $(stat -c %s empty.jdlz) bytes"
cp abc4 ./-dash
run 0 "" compress -- -dash -dash.jdlz
run 0 "" decompress -- -dash.jdlz -dash.back
cmp -s -- -dash -dash.back && pass || fail "names after -- are not files"

# ---- failures leave an existing OUT untouched and no temporary file
keep() { printf 'precious' >"$1"; }
untouched() {
  [ "$(cat "$1")" = precious ] && pass || fail "$2: $1 was changed"
  [ ! -e "$1.partial" ] && pass || fail "$2: $1.partial left behind"
}

keep out1
run 1 "jdlz: text: not a JDLZ block" decompress text out1
untouched out1 "not a JDLZ block"

keep out2
run 1 "jdlz: missing: cannot open file" compress missing out2
untouched out2 "missing input"
run 1 "jdlz: missing: cannot open file" decompress missing out2
untouched out2 "missing input"

mkdir folder
keep out3
run 1 "jdlz: folder: is a folder" compress folder out3
untouched out3 "folder as input"

# A block cut short: the header's compressed size no longer fits.
size=$(stat -c %s text.jdlz)
head -c $((size - 10)) text.jdlz >cut.jdlz
keep out4
run 1 "jdlz: cut.jdlz: broken JDLZ block: compressed size does not fit the block" decompress cut.jdlz out4
untouched out4 "cut block"

# The same cut with the header saying so: the stream ends before the declared size.
{ head -c 12 text.jdlz; printf "\\x$(printf %02x $(((size - 10) & 255)))\\x$(printf %02x $(((size - 10) >> 8 & 255)))\\x$(printf %02x $(((size - 10) >> 16 & 255)))\\x00"; tail -c +17 cut.jdlz; } >short.jdlz
keep out5
tool decompress short.jdlz out5 2>err.txt
code=$?
[ "$code" = 1 ] && pass || fail "short stream: exit $code"
grep -Eq '^jdlz: short.jdlz: (truncated JDLZ block: stream ends after [0-9]+ of [0-9]+ bytes|broken JDLZ block: stream runs past the compressed size)$' err.txt &&
  pass || fail "short stream: stderr '$(cat err.txt)'"
untouched out5 "short stream"

# Three literals in a block that declares ten bytes.
printf 'abc' >abc
run 0 "" compress abc abc.jdlz
{ head -c 8 abc.jdlz; printf '\x0a\x00\x00\x00'; tail -c +13 abc.jdlz; } >abc10.jdlz
keep out7
run 1 "jdlz: abc10.jdlz: truncated JDLZ block: stream ends after 3 of 10 bytes" decompress abc10.jdlz out7
untouched out7 "stream stops early"

# A header declaring far more than its stream could ever hold.
{ head -c 8 abc4.jdlz; printf '\xff\xff\xff\xff'; tail -c +13 abc4.jdlz; } >huge.jdlz
keep out6
run 1 "jdlz: huge.jdlz: broken JDLZ block: declares 4294967295 bytes, more than its stream can hold" decompress huge.jdlz out6
untouched out6 "huge declared size"

# Over the compressor's signed 32-bit length: refused before reading (sparse file).
truncate -s 2147483648 big
keep out8
run 1 "jdlz: big: too large to compress (more than 2147483647 bytes)" compress big out8
untouched out8 "input too large"

# ---- decompress --in-place: the file becomes its content; a failure leaves it as it was
run 2 "jdlz: option --in-place does not apply to compress
$hint" compress --in-place text
run 2 "jdlz: decompress --in-place takes one file
$hint" decompress --in-place text.jdlz out
cp text.jdlz inplace
run 0 "" decompress --in-place inplace
cmp -s text inplace && pass || fail "--in-place does not give the content back"
[ ! -e inplace.partial ] && pass || fail "--in-place left inplace.partial"
cp abc10.jdlz inplace10
run 1 "jdlz: inplace10: truncated JDLZ block: stream ends after 3 of 10 bytes" decompress --in-place inplace10
cmp -s abc10.jdlz inplace10 && pass || fail "failed --in-place changed the file"
run 1 "jdlz: text: not a JDLZ block" decompress --in-place text
run 1 "jdlz: empty: file is empty" decompress --in-place empty
run 1 "jdlz: missing: cannot open file" decompress --in-place missing

# Output in a folder that does not exist, and output that is a folder.
run 1 "jdlz: nofolder/out: No such file or directory" compress abc4 nofolder/out
run 1 "jdlz: folder: is a folder" compress abc4 folder
[ -d folder ] && [ ! -e folder.partial ] && pass || fail "output folder was disturbed"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
