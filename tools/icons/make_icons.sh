#!/usr/bin/env bash
# Rebuilds the committed icons carkit/win/carkit.ico and texforge/win/texforge.ico
# from tools/icons/make_icons.cpp, built with the release preset.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release --target make-icons
build/release/bin/make-icons carkit/win/carkit.ico texforge/win/texforge.ico
echo "Wrote carkit/win/carkit.ico and texforge/win/texforge.ico"
