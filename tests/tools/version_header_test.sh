#!/usr/bin/env bash
# cmake/write-version.cmake names the commit the build comes from, which is
# what a player compares with a release: HEAD's hash only when the sources
# are a git checkout of their own, "-modified" when tracked files differ from
# it, and one fixed "unknown" elsewhere, also inside somebody else's
# checkout. An unchanged text leaves the header as it was, so a build after
# the same commit compiles nothing again.
#
# Usage: version_header_test.sh WRITE_VERSION_CMAKE   (exit 77 without git)
set -euo pipefail
source "$(dirname "$0")/../support/test_lib.sh"
script=$(absolute "$1")
command -v git >/dev/null || { echo "no git: skipped"; exit 77; }
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE
git_in() { git -C "$1" -c user.name=Test -c user.email=test@example.invalid -c init.defaultBranch=main "${@:2}"; }

# commit_of FOLDER [VERSION]: the VKR_COMMIT the script writes for FOLDER.
header=$work/vkr_version.h
commit_of() {
  cmake -DVERSION="${2:-0.5.0}" -DSOURCE_DIR="$1" -DOUTPUT="$header" -P "$script" >/dev/null
  sed -n 's/^#define VKR_COMMIT "\(.*\)"$/\1/p' "$header"
}

# A checkout with one commit, a folder inside it, and a plain folder.
repo=$work/repo
mkdir -p "$repo/inner" "$work/plain"
git_in "$repo" init -q
echo one >"$repo/inner/file.txt"
git_in "$repo" add inner/file.txt
git_in "$repo" commit -q -m first
hash=$(git_in "$repo" rev-parse HEAD)

expect() {  # WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok    $1"; else fail "$1: \"$3\", expected \"$2\""; fi
}
expect "a plain folder" unknown "$(commit_of "$work/plain")"
expect "a folder inside another checkout" unknown "$(commit_of "$repo/inner")"
expect "the top of a checkout" "${hash:0:10}" "$(commit_of "$repo")"
echo new >"$repo/untracked.txt"
expect "an untracked file changes nothing" "${hash:0:10}" "$(commit_of "$repo")"
echo two >"$repo/inner/file.txt"
expect "a changed tracked file" "${hash:0:10}-modified" "$(commit_of "$repo")"
git_in "$repo" commit -q -a -m second
hash=$(git_in "$repo" rev-parse HEAD)
expect "the next commit" "${hash:0:10}" "$(commit_of "$repo")"

commit_of "$repo" 1.2.3 >/dev/null
expect "--version's text" "1.2.3 (commit ${hash:0:10})" "$(sed -n 's/^#define VKR_VERSION "\(.*\)"$/\1/p' "$header")"
expect "the version resource's numbers" "1,2,3,0" "$(sed -n 's/^#define VKR_VERSION_RC \(.*\)$/\1/p' "$header")"
touch -d '2001-01-01' "$header"
before=$(stat -c '%i %Y' "$header")
commit_of "$repo" 1.2.3 >/dev/null
expect "the same text leaves the header as it was" "$before" "$(stat -c '%i %Y' "$header")"

[ "$failed" = 0 ]
