#!/usr/bin/env bash
# Remakes the committed pictures of the windows when they change: the user
# guide's (docs/guide/*.png, and traverse-book's in docs/guide/book/) and the
# README's (docs/window.png), through the display suites on Xvfb, which check
# each picture as they make it. The tests themselves make their pictures in
# the build tree or a temporary folder and never touch these.
#   bash scripts/remake_guide_pictures.sh [BUILD_DIR]   (default: build, with
#   display-test, guide-pictures, traverse-adjust, book-display-test and
#   traverse-book built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
TRAVERSE_GUIDE_DIR="$PWD/docs/guide" bash tests/display/ci.sh "$build" "$shots"
cp "$shots/window.png" docs/window.png
bash tests/display/book_ci.sh "$build" "$PWD/docs/guide/book"
echo "docs/guide/, docs/guide/book/ and docs/window.png remade; review them with git diff before committing"
