#!/usr/bin/env bash
# The web edition's figures, in one run (benchmarks, not tests):
#   - the WASM core against the native one on one book of STATIONS (read,
#     compute, write the CSV, as BM_SheetCsv does): traverse-sheet and the
#     page's core in Chromium, each the best of two, and their ratio;
#   - the page with a 1,000-station book opened (computed and every tab
#     rendered) and one angle of a 10,000-station book edited to new results;
#   - the page's size, plain and gzip -9.
#   tests/web/bench.sh [STATIONS]   (after tests/web/ci.sh has built both)
set -euo pipefail
cd "$(dirname "$0")/../.."
n=${1:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 tests/web/make_book.py "$n" >"$work/book.csv"

native=""
for _ in 1 2; do
  start=$(date +%s%N)
  build/traverse-sheet "$work/book.csv" -o "$work/out.csv"
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  if [ -z "$native" ] || [ "$ms" -lt "$native" ]; then native=$ms; fi
done
wasm=$(node tests/web/bench.mjs build-web/site "$work/book.csv" 2 |
  python3 -c 'import json,sys; print(round(json.load(sys.stdin)["best"]))')
echo "$n stations to CSV: native traverse-sheet $native ms, WASM core in Chromium $wasm ms," \
  "ratio $(python3 -c "print(f'{$wasm / max($native, 1):.1f}')")×"

python3 tests/web/make_book.py 1000 >"$work/1000.csv"
python3 tests/web/make_book.py 10000 >"$work/10000.csv"
node tests/web/page_bench.mjs build-web/site "$work/1000.csv" 3 | python3 -c '
import json, sys
r = json.load(sys.stdin)
print("page, 1,000 stations opened, computed and rendered: %.0f ms (%s)" % (r["open"]["total"], r["status"]))
print("  where:", r["open"])'
node tests/web/page_bench.mjs build-web/site "$work/10000.csv" 3 | python3 -c '
import json, sys
r = json.load(sys.stdin)
print("page, 10,000 stations: one angle edited to new results %.0f ms; opened %.0f ms (%s)" % (r["edit"]["total"], r["open"]["total"], r["status"]))
print("  edit:", r["edit"])
print("  open:", r["open"])'

size=$(cat build-web/site/* | wc -c)
gz=$(cat build-web/site/* | gzip -9 | wc -c)
echo "site/: $size bytes, $gz bytes gzip -9 ($(ls build-web/site | tr '\n' ' '))"
