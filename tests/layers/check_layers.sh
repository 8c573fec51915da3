#!/usr/bin/env bash
# Fails when a source file includes a header of a layer it must not see:
#   format    (common/format)    itself and the standard library only
#   work      (common/work)      format: worker threads, the one layer of the
#                                support library that starts any
#   platform  (common/platform)  format
#   files     (common/files)     format, platform
#   cli       (common/cli)       format, platform, files: the tools' parser
#   carkit    (carkit/logic)     format, work, platform, files; never texforge, never cli
#   texforge  (texforge/logic)   format, work, platform, files; never carkit, never cli
#   carkit front-ends   (carkit/cli, carkit/win)     the layers below and carkit
#   texforge front-ends (texforge/cli, texforge/win) the layers below and texforge
# A header is found by its bare name in the layers' folders, as the build's
# include roots find it. Usage: check_layers.sh SOURCE_ROOT
#                               check_layers.sh --self-test SOURCE_ROOT
set -euo pipefail

layer_folders=(common/format common/work common/platform common/files common/cli carkit/logic carkit/cli carkit/win
               texforge/logic texforge/cli texforge/win)

allowed() {  # allowed FROM TO
  case "$1:$2" in
    format:format) return 0 ;;
    work:format | work:work) return 0 ;;
    platform:format | platform:platform) return 0 ;;
    files:format | files:platform | files:files) return 0 ;;
    cli:format | cli:platform | cli:files | cli:cli) return 0 ;;
    carkit:format | carkit:work | carkit:platform | carkit:files | carkit:carkit) return 0 ;;
    texforge:format | texforge:work | texforge:platform | texforge:files | texforge:texforge) return 0 ;;
    carkit-front:format | carkit-front:work | carkit-front:platform | carkit-front:files) return 0 ;;
    carkit-front:cli | carkit-front:carkit | carkit-front:carkit-front) return 0 ;;
    texforge-front:format | texforge-front:work | texforge-front:platform | texforge-front:files) return 0 ;;
    texforge-front:cli | texforge-front:texforge | texforge-front:texforge-front) return 0 ;;
  esac
  return 1
}

layer_of_folder() {
  case "$1" in
    common/format) echo format ;;
    common/work) echo work ;;
    common/platform) echo platform ;;
    common/files) echo files ;;
    common/cli) echo cli ;;
    carkit/logic) echo carkit ;;
    carkit/*) echo carkit-front ;;
    texforge/logic) echo texforge ;;
    texforge/*) echo texforge-front ;;
    *) echo "$1" ;;
  esac
}

check() {
  local root=$1 faults=0
  declare -A owner=()
  local folder header
  for folder in "${layer_folders[@]}"; do
    while IFS= read -r header; do
      owner[$(basename "$header")]=$(layer_of_folder "$folder")
    done < <(find "$root/$folder" -name '*.h')
  done
  local file layer line name target
  for folder in "${layer_folders[@]}"; do
    layer=$(layer_of_folder "$folder")
    while IFS= read -r file; do
      while IFS= read -r line; do
        name=${line#*\"}
        name=$(basename "${name%%\"*}")
        target=${owner[$name]:-}
        [ -n "$target" ] || continue  # generated or outside the layers
        if ! allowed "$layer" "$target"; then
          echo "${file#"$root"/}: $layer must not include $name ($target)" >&2
          faults=$((faults + 1))
        fi
      done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
    done < <(find "$root/$folder" -name '*.h' -o -name '*.cpp')
  done
  if ((faults)); then
    echo "$faults include(s) cross the layers the wrong way" >&2
    return 1
  fi
  echo "layers: every include is allowed"
}

if [ "${1:-}" = "--self-test" ]; then
  # Plants one forbidden include per rule into a copy of the tree; each must fail.
  root=$2
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  plants=(
    "common/format/jdlz/jdlz_decode.cpp:platform.h"
    "common/format/pack/pack_reader.cpp:ordered_work.h"
    "common/work/pack_threads.cpp:file_ops.h"
    "common/files/log.cpp:pack_threads.h"
    "common/format/text/text.cpp:file_ops.h"
    "common/platform/platform_common.cpp:file_ops.h"
    "carkit/logic/car_mod.cpp:texture_pack.h"
    "texforge/logic/compile.cpp:car_mod.h"
    "common/files/log.cpp:command_line.h"
    "common/cli/command_line.cpp:car_mod.h"
    "carkit/logic/car_mod.cpp:command_line.h"
    "carkit/logic/car_mod.cpp:cli_common.h"
    "texforge/cli/main.cpp:car_mod.h"
  )
  for plant in "${plants[@]}"; do
    rm -rf "$work/tree"
    mkdir -p "$work/tree"
    for folder in "${layer_folders[@]}"; do
      [ -d "$root/$folder" ] || continue
      mkdir -p "$work/tree/$(dirname "$folder")"
      cp -r "$root/$folder" "$work/tree/$folder"
    done
    file=${plant%%:*}
    echo "#include \"${plant#*:}\"" >> "$work/tree/$file"
    if check "$work/tree" 2>/dev/null >/dev/null; then
      echo "not caught: $file including ${plant#*:}" >&2
      exit 1
    fi
    echo "caught: $file including ${plant#*:}"
  done
  exit 0
fi

check "${1:?usage: check_layers.sh [--self-test] SOURCE_ROOT}"
