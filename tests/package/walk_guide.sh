#!/usr/bin/env bash
# The Linux release package on its own, as someone who downloaded it would use
# it: unpacked into an empty folder, checked against its checksums, and the
# car mod guide it carries (docs/making-a-car-mod.txt) walked with the
# package's own tools: make the practice game, start a reskin from one of its
# cars, take the textures out as pictures, paint one, compile them back, check
# the package, install it into the practice game (whose pack then has the
# painted pixels), status, restore, and every file of the game compared byte
# for byte with its copy taken before.
# Each step's command must appear in the guide exactly as it is run here, so
# the guide and this walk cannot drift apart. Also: every tool answers
# --help, the packaged documents link only to files the package holds and
# speak of no build system, test or source file, and the manual pages and
# the bash completion the package carries work.
#
# Usage: tests/package/walk_guide.sh [PACKAGE.tar.gz]
#   default: the newest build/release/packages/vkr-modkit-*-linux-*.tar.gz
set -euo pipefail
source "$(dirname "$0")/../support/test_lib.sh"
cd "$(dirname "$0")/../.."

package=${1:-$(ls -t build/release/packages/vkr-modkit-*-linux-*.tar.gz 2>/dev/null | head -n1 || true)}
[ -n "$package" ] && [ -f "$package" ] ||
  { echo "walk guide: no Linux package (cmake --build --preset release --target package)" >&2; exit 1; }
package=$(absolute "$package")

passed=0
ok() { passed=$((passed + 1)); printf 'ok    %s\n' "$1"; }
# Ends the walk: the steps after it need this one.
stop() { fail "$1"; echo "$passed passed, $failed failed"; exit 1; }

cd "$work"
tar xzf "$package"
top=$(ls)
[ "$(printf '%s\n' "$top" | wc -l)" = 1 ] && [ -d "$top" ] || stop "the package holds one top folder (it holds: $top)"
cd "$top"
if sha256sum --quiet -c SHA256SUMS.txt; then ok "checksums match"; else fail "checksums match"; fi

guide=docs/making-a-car-mod.txt
[ -f "$guide" ] || stop "the package carries the guide as $guide"

# ---- documents: links name packaged files ---------------------------------------------
for doc in README.txt docs/*.txt; do
  missing=()
  # Markdown links [text](target) that name a file: no scheme, no bare #anchor.
  while IFS= read -r target; do
    target=${target%%#*}
    case $target in '' | http:* | https:* | mailto:*) continue ;; esac
    [ -e "$(dirname "$doc")/$target" ] || missing+=("$target")
  done < <(grep -o '\]([^)]*)' "$doc" | sed 's/^](\(.*\))$/\1/')
  if ((${#missing[@]})); then fail "$doc links to files the package lacks: ${missing[*]}"; else ok "$doc links to packaged files"; fi
  if grep -qE '[A-Za-z0-9_-]+\.md\b' "$doc"; then
    fail "$doc names .md files: $(grep -oE '[A-Za-z0-9_/-]+\.md\b' "$doc" | sort -u | tr '\n' ' ')"
  fi
  if grep -q '<!--' "$doc"; then fail "$doc keeps writers' notes"; fi
  # Written for players and mod authors, who have no source tree.
  source_words='cmake|ctest|preset|\bbuild/|\.(cpp|h|hpp|cmake|sh)\b|\btests?/|sanitiz|fuzz|mingw|googletest|examples/|(carkit|texforge|common|tools)/(logic|cli|win|format|platform|files|work|jdlz|exampledata)\b|repositor|source tree|benchmark'
  if grep -qiE "$source_words" "$doc"; then
    fail "$doc speaks of the source: $(grep -oiE "$source_words" "$doc" | sort -u | tr '\n' ' ')"
  else
    ok "$doc speaks of no build system, test or source file"
  fi
done

# ---- manual pages and completion ------------------------------------------------------------
for tool in carkit-cli texforge-cli jdlz; do
  if MANWIDTH=80 man -l "man/man1/$tool.1" 2>&1 | grep -q "^NAME"; then ok "man -l man/man1/$tool.1"; else fail "man -l man/man1/$tool.1"; fi
done
if (cd "$work" && bash -c 'source "$1" && complete -p carkit-cli texforge-cli jdlz' _ "$OLDPWD/completion/vkr-modkit.bash") >/dev/null 2>&1
then ok "completion/vkr-modkit.bash completes the three tools"; else fail "completion/vkr-modkit.bash completes the three tools"; fi

# ---- every tool answers --help ------------------------------------------------------------
for tool in carkit-cli texforge-cli jdlz make-fake-game; do
  [ -x "$tool" ] || { fail "the package carries $tool"; continue; }
  code=0
  ./"$tool" --help >help.txt 2>&1 || code=$?
  if [ "$code" = 0 ] && grep -qi '^usage' help.txt; then ok "$tool --help"; else fail "$tool --help: exit $code"; fi
done
rm -f help.txt

# ---- the guide's walk ------------------------------------------------------------------------
# step EXPECTED_EXIT COMMAND: the guide shows "$ COMMAND"; it runs here, in
# the package folder, and must end with EXPECTED_EXIT. Its output is in out.txt.
step() {
  local expected=$1 command=$2 code=0
  grep -qxF "    \$ $command" "$guide" || fail "the guide shows: \$ $command"
  bash -c "$command" >"$work/out.txt" 2>&1 || code=$?
  if [ "$code" = "$expected" ]; then
    ok "$command"
  else
    fail "$command: exit $code, expected $expected"
    sed 's/^/      /' "$work/out.txt"
  fi
}

# Every name in a folder with the checksum of each file.
snapshot() {  # FOLDER
  (cd "$1" && find . -printf '%y %p\n' | sort && find . -type f -exec sha256sum {} + | sort -k2)
}

step 0 "./make-fake-game game VIPER"
[ -f game/VKRU.exe ] || stop "make-fake-game made no game"
cp -a game "$work/game-before"
before=$(snapshot game)

step 0 "./carkit-cli cars | grep -i viper"
grep -q '^VIPER ' "$work/out.txt" || fail "cars lists VIPER"

# A reskin of VIPER, a car other than the example mod's.
example_car=$(sed -n 's/^car_folder=//p' mod/mod.ini | tr -d '\r')
[ -n "$example_car" ] && [ "$example_car" != VIPER ] || fail "the reskin's car is not the example mod's ($example_car)"
step 0 './carkit-cli new my-mod --from-game game --car VIPER --name "Night Viper" --author Kim'
[ -f my-mod/mod.ini ] && [ -f my-mod/viper.umbral ] && [ -f my-mod/geometry.bin ] && [ -f my-mod/textures.bin ] ||
  stop "new --from-game made mod.ini, viper.umbral, geometry.bin and textures.bin"
if cmp -s my-mod/textures.bin game/cars/VIPER/textures.bin && cmp -s my-mod/geometry.bin game/cars/VIPER/geometry.bin
then ok "new copied the stock car's files"; else fail "new copied the stock car's files"; fi
grep -q '^  BODY ' "$work/out.txt" || fail "new lists the car's textures"
grep -qF './texforge-cli extract my-mod/textures.bin -o my-mod-pictures --png' "$work/out.txt" ||
  fail "new names the extract command the guide runs"

step 0 "./texforge-cli extract my-mod/textures.bin -o my-mod-pictures --png"
[ -f my-mod-pictures/BODY.png ] || stop "extract wrote my-mod-pictures/BODY.png"

# The painting: a solid red square in BODY's corner, on whole 4 x 4 blocks so
# that the compression keeps it exact. ImageMagick comes with
# scripts/install-deps.sh.
command -v mogrify >/dev/null && command -v compare >/dev/null ||
  stop "ImageMagick's mogrify and compare are needed to paint (bash scripts/install-deps.sh)"
corner='16x16+0+0'
cp my-mod-pictures/BODY.png "$work/stock-BODY.png"
mogrify -fill '#FF0000' -draw 'rectangle 0,0,15,15' my-mod-pictures/BODY.png
# Pixels that differ between two pictures' corners: 0 when the same.
corner_differences() { compare -metric AE "$1[$corner]" "$2[$corner]" null: 2>&1 || true; }
[ "$(corner_differences "$work/stock-BODY.png" my-mod-pictures/BODY.png)" != 0 ] ||
  stop "the painting changed BODY.png's corner"

step 0 "./texforge-cli compile my-mod-pictures -o my-mod/textures.bin"
if cmp -s my-mod/textures.bin game/cars/VIPER/textures.bin; then fail "compile changed the pack"; else ok "compile changed the pack"; fi

step 0 "./carkit-cli --mod my-mod check"
grep -q 'textures.bin: texture pack with 2 textures' "$work/out.txt" || fail "check reads the compiled pack"

step 0 "./carkit-cli --mod my-mod check --game game"
grep -q 'every stock texture, none unused' "$work/out.txt" || fail "check --game finds every stock texture"

dry_before=$(snapshot game)
step 0 "./carkit-cli --mod my-mod install --dry-run game"
for name in geometry.bin textures.bin GlobalMemoryFile.bin; do
  grep -q "$name" "$work/out.txt" || fail "install --dry-run names $name"
done
[ "$(snapshot game)" = "$dry_before" ] && ok "install --dry-run changed nothing" || fail "install --dry-run changed the game"

step 0 "./carkit-cli --mod my-mod install game"
grep -qx 'Mod installed successfully.' "$work/out.txt" || fail "install says so"
if cmp -s my-mod/textures.bin game/cars/VIPER/textures.bin; then ok "the game has the mod's textures"; else fail "the game has the mod's textures"; fi
# The installed pack, taken out again, has the painted corner.
if ./texforge-cli extract game/cars/VIPER/textures.bin -o "$work/installed" --png >"$work/out.txt" 2>&1 &&
   [ "$(corner_differences my-mod-pictures/BODY.png "$work/installed/BODY.png")" = 0 ]; then
  ok "the installed pack has the painted pixels"
else
  fail "the installed pack has the painted pixels"
  sed 's/^/      /' "$work/out.txt"
fi

step 0 "./carkit-cli status game"
grep -q 'Everything matches the install records.' "$work/out.txt" || fail "status after the install"

step 0 "./carkit-cli --mod my-mod restore game"
grep -qxF 'Mod uninstalled successfully. (VIPER, 2006 Dodge Viper SRT-10)' "$work/out.txt" || fail "restore names its car"
step 0 "./carkit-cli status game"
grep -q 'No mod installed by carkit' "$work/out.txt" || fail "status after the restore"

# The game as before, but for the database backup the install keeps and the
# emptied folder of install records: the same names, and each file the same
# bytes as its copy taken before the install.
after=$(snapshot game | grep -v -e ' \./global/GlobalMemoryFile\.bin\.bak$' -e '^d \./carkit$')
differing=()
while IFS= read -r -d '' file; do
  cmp -s "$work/game-before/$file" "game/$file" || differing+=("$file")
done < <(cd "$work/game-before" && find . -type f -print0)
if [ "$before" = "$after" ] && ((${#differing[@]} == 0)); then
  ok "after the restore every game file is as it was, byte for byte"
else
  fail "after the restore the game differs from before: ${differing[*]}"
  diff <(echo "$before") <(echo "$after") | sed 's/^/      /' || true
fi
if cmp -s game/global/GlobalMemoryFile.bin game/global/GlobalMemoryFile.bin.bak; then
  ok "the database backup holds the original"
else
  fail "the database backup holds the original"
fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
