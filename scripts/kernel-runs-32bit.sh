#!/usr/bin/env bash
# Exit status 0 when this machine's kernel starts 32-bit x86 programs itself,
# 1 when it cannot (a 64-bit kernel without IA-32 emulation, or one whose
# virtual machine turns it off: `exec` then fails with "Exec format error").
# Asked by compiling and running a tiny `gcc -m32` program, the only answer
# that cannot be wrong: the kernel's configuration may claim the emulation
# while the machine refuses it. Needs gcc with 32-bit support (g++-multilib);
# without it the answer is "cannot".
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'int main(void) { return 42; }\n' >"$dir/probe.c"
gcc -m32 -o "$dir/probe" "$dir/probe.c" 2>/dev/null || exit 1
"$dir/probe" 2>/dev/null
[ $? = 42 ]
