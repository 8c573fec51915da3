#!/usr/bin/env bash
# Every C++ file (.cpp, .h) the repository holds must be as clang-format-14
# writes it with the repository's .clang-format, except the files listed in
# scripts/format-pending.txt: those are formatted whole, and taken off the
# list, when they are next worked on, so no change reformats files nobody
# touched. The list, not the history, says what is checked, so a shallow
# clone checks the same files.
# Usage: scripts/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=clang-format-14
if ! command -v "$formatter" >/dev/null; then
  echo "check-format: $formatter is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

declare -A pending=()
while IFS= read -r line; do
  [[ -z "$line" || "$line" == \#* ]] && continue
  pending["$line"]=1
done <scripts/format-pending.txt

mapfile -t files < <({
  git ls-files -- '*.cpp' '*.h'
  git ls-files --others --exclude-standard -- '*.cpp' '*.h'
} | sort -u)

failed=() done_pending=() checked=0
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  if [ -n "${pending[$file]:-}" ]; then
    "$formatter" --style=file --dry-run -Werror "$file" >/dev/null 2>&1 && done_pending+=("$file")
    continue
  fi
  checked=$((checked + 1))
  "$formatter" --style=file --dry-run -Werror "$file" >/dev/null 2>&1 || failed+=("$file")
done

if ((${#done_pending[@]})); then
  echo "check-format: formatted now, take off scripts/format-pending.txt:" >&2
  for file in "${done_pending[@]}"; do echo "  $file" >&2; done
fi
if ((${#failed[@]})); then
  echo "check-format: ${#failed[@]} of $checked checked file(s) are not formatted:" >&2
  for file in "${failed[@]}"; do echo "  $file" >&2; done
  echo "Format each one whole with the repository's .clang-format:" >&2
  for file in "${failed[@]}"; do echo "  $formatter -i $file" >&2; done
  exit 1
fi
if ((${#done_pending[@]})); then exit 1; fi
echo "check-format: $checked file(s) formatted, ${#pending[@]} pending"
