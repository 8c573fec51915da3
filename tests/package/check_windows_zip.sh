#!/usr/bin/env bash
# A Windows release zip as a Windows user meets it: every text file meant
# for people (README.txt, docs/*.txt, the example mod's readme.txt and
# mod.ini, SHA256SUMS.txt) ends every line in CR LF, so that Notepad of any
# Windows version shows its lines, and the checksums, CR LF and all, still
# check with sha256sum -c.
#
# Usage: tests/package/check_windows_zip.sh [PACKAGE.zip...]
#   default: the newest build/win32 and build/win64 packages there are
set -euo pipefail
cd "$(dirname "$0")/../.."

packages=("$@")
if ((${#packages[@]} == 0)); then
  for width in win32 win64; do
    p=$(ls -t build/"$width"/packages/vkr-modkit-*-"$width".zip 2>/dev/null | head -n1 || true)
    [ -n "$p" ] && packages+=("$p")
  done
fi
((${#packages[@]})) || { echo "windows zip: no package (cmake --build --preset win64 --target package)" >&2; exit 1; }

passed=0
failed=0
ok() { passed=$((passed + 1)); printf 'ok    %s\n' "$1"; }
fail() { failed=$((failed + 1)); printf 'FAIL  %s\n' "$1"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for package in "${packages[@]}"; do
  package=$(cd "$(dirname "$package")" && pwd)/$(basename "$package")
  name=$(basename "$package")
  rm -rf "${work:?}"/*
  (cd "$work" && cmake -E tar xf "$package")
  top=$(ls "$work")
  dir=$work/$top
  [ -f "$dir/README.txt" ] || { fail "$name: README.txt at the top"; continue; }
  texts=()
  while IFS= read -r -d '' f; do texts+=("$f"); done < <(cd "$dir" && find . -type f \( -iname '*.txt' -o -iname '*.ini' \) -print0 | sort -z)
  for f in README.txt SHA256SUMS.txt docs/making-a-car-mod.txt mod/readme.txt mod/mod.ini; do
    [ -f "$dir/$f" ] || fail "$name holds $f"
  done
  bare=()
  for f in "${texts[@]}"; do
    # A line feed without a carriage return before it, or a last line
    # without an end.
    if LC_ALL=C grep -q $'[^\r]$' "$dir/$f" || LC_ALL=C grep -qx '' "$dir/$f" || [ -n "$(tail -c1 "$dir/$f")" ]; then
      bare+=("${f#./}")
    fi
  done
  if ((${#bare[@]})); then fail "$name: lines without CR LF in ${bare[*]}"; else ok "$name: ${#texts[@]} text files end every line in CR LF"; fi
  if (cd "$dir" && sha256sum --quiet --strict -c SHA256SUMS.txt); then
    ok "$name: sha256sum -c SHA256SUMS.txt"
  else
    fail "$name: sha256sum -c SHA256SUMS.txt"
  fi
  listed=$(tr -d '\r' <"$dir/SHA256SUMS.txt" | sed 's/^[0-9a-f]\{64\}  //' | sort)
  present=$(cd "$dir" && find . -type f ! -name SHA256SUMS.txt | sed 's|^\./||' | sort)
  if [ "$listed" = "$present" ]; then ok "$name: SHA256SUMS.txt lists every other file"; else fail "$name: SHA256SUMS.txt lists every other file"; fi
done

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
