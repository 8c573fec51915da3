#!/usr/bin/env bash
# The release packages are reproducible: the same commit gives the same
# archives byte for byte, so that anyone can rebuild a release and compare
# its checksums, and a carkit.exe found in a mod's zip can be compared with
# the release's SHA256SUMS.txt.
#
# For each preset it builds the package a second time, from nothing, in
# another build folder (build/repro-PRESET), later and under other
# conditions than the first: another SOURCE_DATE_EPOCH (which must not
# matter: the commit's time is used), time zone, locale and umask. Then it
# compares the archive with the first one, build/PRESET/packages/, made by
# `cmake --build --preset PRESET --target package`; when they differ it
# names the first member that differs, or, when every member has the same
# bytes, shows how the members' headers (times, modes, owners, order) differ.
# The second build takes only what the package needs: the package presets
# build no tests.
#
# Usage: scripts/check-reproducible.sh [PRESET...]   (default: win32 win64 release)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

presets=("$@")
((${#presets[@]})) || presets=(win32 win64 release)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The archive a preset's package target made last.
archive_of() {  # BUILD_DIR
  local newest
  newest=$(ls -t "$1"/packages/vkr-modkit-*.zip "$1"/packages/vkr-modkit-*.tar.gz 2>/dev/null | head -n 1 || true)
  [ -n "$newest" ] || { echo "reproducible: no package in $1/packages (cmake --build --preset ${1#build/} --target package)" >&2; return 1; }
  printf '%s\n' "$newest"
}

# What differs between two archives, first the members' bytes, then their headers.
explain() {  # FIRST SECOND
  local a=$work/first b=$work/second
  rm -rf "$a" "$b"
  mkdir -p "$a" "$b"
  (cd "$a" && cmake -E tar xf "$1") && (cd "$b" && cmake -E tar xf "$2")
  local only
  only=$(diff <(cd "$a" && find . -type f | LC_ALL=C sort) <(cd "$b" && find . -type f | LC_ALL=C sort) || true)
  if [ -n "$only" ]; then
    echo "   members in one archive only (< first, > second):"
    printf '%s\n' "$only" | grep '^[<>]' | head -n 10 | sed 's/^/     /'
  fi
  local member
  while IFS= read -r member; do
    [ -f "$b/$member" ] || continue
    if ! cmp -s "$a/$member" "$b/$member"; then
      echo "   first differing member: ${member#./}"
      cmp "$a/$member" "$b/$member" 2>&1 | head -n 1 | sed 's/^/     /' || true
      return 0
    fi
  done < <(cd "$a" && find . -type f | LC_ALL=C sort)
  echo "   every member has the same bytes; their headers differ (< first, > second):"
  diff <(cmake -E tar tvf "$1") <(cmake -E tar tvf "$2") | grep '^[<>]' | head -n 10 | sed 's/^/     /' || true
}

failed=()
for preset in "${presets[@]}"; do
  first=$(archive_of "build/$preset")
  second_dir=build/repro-$preset
  echo "== reproducible: $preset, a second build in $second_dir"
  rm -rf "$second_dir"
  started=$SECONDS
  # Another day, another zone, locale and umask: none of them may reach the package.
  (
    umask 0027
    export SOURCE_DATE_EPOCH=1234567890 TZ=Pacific/Kiritimati LC_ALL=C.UTF-8
    cmake --preset "$preset" -B "$second_dir" >"$work/configure.log" 2>&1 ||
      { cat "$work/configure.log" >&2; exit 1; }
    cmake --build "$second_dir" --target package -j 2 >"$work/build.log" 2>&1 ||
      { tail -n 30 "$work/build.log" >&2; exit 1; }
  )
  second=$(archive_of "$second_dir")
  first_sum=$(sha256sum <"$first" | cut -d' ' -f1)
  second_sum=$(sha256sum <"$second" | cut -d' ' -f1)
  if [ "$first_sum" = "$second_sum" ] && cmp -s "$first" "$second"; then
    echo "ok    $(basename "$first"): the same bytes from $second_dir ($((SECONDS - started)) s), SHA-256 $first_sum"
    rm -rf "$second_dir"
  else
    echo "FAIL  $(basename "$first") differs from the one built in $second_dir ($first_sum against $second_sum)"
    explain "$root/$first" "$root/$second"
    failed+=("$preset")
  fi
done

if ((${#failed[@]})); then
  echo "reproducible: the packages of ${failed[*]} differ between two builds of one commit (second builds kept in build/repro-*)" >&2
  exit 1
fi
echo "reproducible: ${#presets[@]} packages, the same bytes from two builds"
