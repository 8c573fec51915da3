#!/usr/bin/env bash
# Every C++ file (.cpp, .h) changed since the commit named in
# .clang-format-base must be as clang-format-14 writes it with the
# repository's .clang-format. Files nobody has touched since are neither
# checked nor rewritten: the tree is formatted as it is worked on.
# Usage: scripts/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=clang-format-14
if ! command -v "$formatter" >/dev/null; then
  echo "check-format: $formatter is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
base=$(tr -d '[:space:]' <.clang-format-base)
if ! git cat-file -e "$base^{commit}" 2>/dev/null; then
  echo "check-format: the base commit $base named in .clang-format-base is not in this clone;" >&2
  echo "  a shallow clone lacks it: git fetch --unshallow" >&2
  exit 1
fi

# Changed since the base, committed or not, and new files git does not know yet.
mapfile -t files < <({
  git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.h'
  git ls-files --others --exclude-standard -- '*.cpp' '*.h'
} | sort -u)

failed=()
for file in "${files[@]}"; do
  "$formatter" --style=file --dry-run -Werror "$file" >/dev/null 2>&1 || failed+=("$file")
done

if ((${#failed[@]})); then
  echo "check-format: ${#failed[@]} of ${#files[@]} changed file(s) are not formatted:" >&2
  for file in "${failed[@]}"; do echo "  $file" >&2; done
  echo "Format each one whole with the repository's .clang-format:" >&2
  for file in "${failed[@]}"; do echo "  $formatter -i $file" >&2; done
  exit 1
fi
echo "check-format: ${#files[@]} changed file(s) formatted"
