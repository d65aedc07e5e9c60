#!/usr/bin/env bash
# The WASM core against the native one on one 100,000-station book, in one
# run: traverse-sheet (read, compute, write the CSV) and the page's core doing
# the same in Chromium, each the best of two; then the page's size.
#   tests/web/bench.sh [STATIONS]   (after tests/web/ci.sh has built both)
set -euo pipefail
cd "$(dirname "$0")/../.."
n=${1:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 tests/web/make_book.py "$n" >"$work/book.csv"

best=""
for _ in 1 2; do
  start=$(date +%s%N)
  build/traverse-sheet "$work/book.csv" -o "$work/out.csv"
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
echo "native traverse-sheet, $n stations to CSV: $best ms"
wasm=$(node tests/web/bench.mjs build-web/site "$work/book.csv" 2)
echo "WASM core in Chromium, $n stations to CSV: $(echo "$wasm" | python3 -c 'import json,sys; print(round(json.load(sys.stdin)["best"]), end="")') ms"

size=$(cat build-web/site/* | wc -c)
gz=$(cat build-web/site/* | gzip -9 | wc -c)
echo "site/: $size bytes, $gz bytes gzip -9 ($(ls build-web/site | tr '\n' ' '))"
