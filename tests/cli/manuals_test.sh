#!/usr/bin/env bash
# The manual pages and the bash completion that the tools print from their
# command tables: man renders each page without a warning and the page names
# every option the tool's --help names; the completion, driven in bash the
# way readline drives it (COMP_WORDS, COMP_CWORD), offers the commands, the
# options of the command at hand, the car identifiers after --car, the
# choices of --format, folders where a folder is asked for.
#
# Usage: manuals_test.sh MAN_DIR COMPLETION_FILE CARKIT_CLI TEXFORGE_CLI JDLZ
#   MAN_DIR holds carkit-cli.1, texforge-cli.1 and jdlz.1
set -uo pipefail

man_dir=$1
completion=$2
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
declare -A tool_path=([carkit-cli]=$(absolute "$3") [texforge-cli]=$(absolute "$4") [jdlz]=$(absolute "$5"))

passed=0
failed=0
ok() { passed=$((passed + 1)); printf 'ok    %s\n' "$1"; }
fail() { failed=$((failed + 1)); printf 'FAIL  %s\n' "$1"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- manual pages ---------------------------------------------------------------------------
for tool in carkit-cli texforge-cli jdlz; do
  page=$man_dir/$tool.1
  [ -s "$page" ] || { fail "$page exists"; continue; }
  if MANWIDTH=80 MAN_KEEP_FORMATTING=0 man -l "$page" 2>"$work/man-errors" | col -bx >"$work/rendered" &&
     [ ! -s "$work/man-errors" ] && grep -q "^NAME" "$work/rendered" && grep -q "^SYNOPSIS" "$work/rendered"; then
    ok "man -l renders $tool.1"
  else
    fail "man -l renders $tool.1"
    sed 's/^/      /' "$work/man-errors"
  fi
  # groff's own warnings (a request it does not know, a bad escape).
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if [ -z "$warnings" ]; then ok "$tool.1 gives groff no warning"; else fail "$tool.1: $warnings"; fi
  # man fills the line, so the blanks around the dash may be more than one.
  grep -qE "^$tool +- " <(sed -n '/^NAME/{n;s/^ *//;p}' "$work/rendered") || fail "$tool.1 names $tool in NAME"
  # Every long option of the help is on the page, spelled as typed.
  missing=()
  while read -r option; do
    grep -qF -- "$option" "$work/rendered" || missing+=("$option")
  done < <("${tool_path[$tool]}" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
  if ((${#missing[@]})); then fail "$tool.1 lacks ${missing[*]}"; else ok "$tool.1 names every option of --help"; fi
  grep -q -- '--print-' "$work/rendered" && fail "$tool.1 shows the build's hidden switches"
done

# ---- bash completion ------------------------------------------------------------------------
# shellcheck source=/dev/null
source "$completion" || { fail "the completion file loads"; echo "$passed passed, $failed failed"; exit 1; }

# completes WORD... : COMPREPLY for the last word, sorted, one line.
completes() {
  local spec function
  # As bash does: the command word as typed, else its last part ("./tool").
  spec=$(complete -p "$1" 2>/dev/null || complete -p "${1##*/}" 2>/dev/null) || { echo "<no completion for $1>"; return; }
  function=$(sed -n 's/.* -F \([^ ]*\) .*/\1/p' <<<"$spec")
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

mkdir -p "$work/place/game"
: >"$work/place/garage.txt"
cd "$work/place"

# "WORDS|REPLY": the words as bash splits them (at blanks, and "--mod=DIR"
# into "--mod", "=", "DIR"); a trailing blank asks for an empty last word.
cases=(
  "carkit-cli ins|install"
  "carkit-cli |cars check install make-preview make-settings new restore show-settings status"
  "carkit-cli --mod my-mod inst|install"
  "carkit-cli --mod = my-mod ch|check"
  "carkit-cli restore --car VIP|VIPER"
  "carkit-cli new x --car ZOND|ZONDA"
  "carkit-cli new x --car = ZOND|ZONDA"
  "carkit-cli restore --|--all --car --dry-run --help --mod --version"
  "carkit-cli cars --|--help --json --version"
  "carkit-cli --|--help --mod --version"
  "carkit-cli install ga|game"
  "carkit-cli show-settings ga|game garage.txt"
  "carkit-cli cars x|"
  "carkit-cli new x --name Ni|"
  "./carkit-cli ins|install"
  "texforge-cli co|compile convert"
  "texforge-cli compile --format |auto dxt1 dxt5"
  "texforge-cli convert a.png --format = dxt|dxt1 dxt5"
  "texforge-cli list --|--help --json --version"
  "texforge-cli compile -o ga|game garage.txt"
  "texforge-cli compile ga|game"
  "jdlz de|decompress"
  "jdlz decompress --in|--in-place"
  "jdlz compress ga|game garage.txt"
)
for c in "${cases[@]}"; do
  words=${c%%|*}
  expected=${c#*|}
  read -r -a argv <<<"$words"
  [ "${words% }" != "$words" ] && argv+=("")
  got=$(completes "${argv[@]}")
  if [ "$got" = "$expected" ]; then ok "complete '$words' -> '$expected'"; else fail "complete '$words' -> '$got', expected '$expected'"; fi
done

# --car offers every car identifier the tool knows, and only those.
ids=$("${tool_path[carkit-cli]}" cars | awk 'NR > 1 { print $1 }' | sort | tr '\n' ' ' | sed 's/ $//')
got=$(completes carkit-cli make-settings --car "")
if [ -n "$ids" ] && [ "$got" = "$ids" ]; then ok "--car offers the identifiers of cars"; else fail "--car offers: $got"; fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
