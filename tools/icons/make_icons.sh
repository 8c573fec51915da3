#!/usr/bin/env bash
# Rebuilds the committed icons carkit/win/carkit.ico and texforge/win/texforge.ico
# from tools/icons/make_icons.cpp. Needs only a native C++ compiler.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O2 -Wall -Wextra -Wpedantic -Wshadow -Werror -o "$work/make_icons" tools/icons/make_icons.cpp
"$work/make_icons" carkit/win/carkit.ico texforge/win/texforge.ico
echo "Wrote carkit/win/carkit.ico and texforge/win/texforge.ico"
