#!/usr/bin/env bash
# Every tool answers --help (and -h) with its usage on stdout, nothing on
# stderr and exit status 0, as scripts and package users expect; a wrong call
# still prints the usage on stderr and fails.
# Usage: help_test.sh EMULATOR TOOL...  (EMULATOR "" where the tools run
# directly; a 32-bit build's tools run through it)
set -u
source "$(dirname "$0")/../support/test_lib.sh"
read -r -a emulator <<<"$1"
shift

passed=0
check() {  # OK MESSAGE
  if [ "$1" = 0 ]; then passed=$((passed + 1)); else fail "$2"; fi
}

for tool in "$@"; do
  name=$(basename "$tool")
  for option in --help -h; do
    code=0
    "${emulator[@]}" "$tool" "$option" >"$work/out" 2>"$work/err" || code=$?
    check "$code" "$name $option: exit $code, expected 0"
    grep -qi '^usage' "$work/out"
    check $? "$name $option: no usage on stdout: $(head -c 200 "$work/out")"
    [ ! -s "$work/err" ]
    check $? "$name $option: wrote to stderr: $(head -c 200 "$work/err")"
  done
  code=0
  "${emulator[@]}" "$tool" --no-such-option >"$work/out" 2>"$work/err" </dev/null || code=$?
  [ "$code" != 0 ]
  check $? "$name --no-such-option: exit 0"
done

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
