#!/usr/bin/env bash
# Remakes the committed pictures of the window when it changes: the user
# guide's (docs/guide/*.png) and the README's (docs/window.png), through the
# display suite on Xvfb, which checks each of them as it makes them. The tests
# themselves make their pictures in the build tree and never touch these.
#   bash scripts/remake_guide_pictures.sh [BUILD_DIR]   (default: build, with
#   display-test, guide-pictures and traverse-adjust built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
TRAVERSE_GUIDE_DIR="$PWD/docs/guide" bash tests/display/ci.sh "$build" "$shots"
cp "$shots/window.png" docs/window.png
echo "docs/guide/*.png and docs/window.png remade; review them with git diff before committing"
