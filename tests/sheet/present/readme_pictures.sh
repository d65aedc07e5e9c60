#!/usr/bin/env bash
# Makes the README's pictures of the sheet from the station example:
# docs/sheet.png (the HTML page in Chromium) and docs/sheet-pdf.png (the PDF's
# classical table and its 严密平差 page side by side, through pdftoppm).
#   readme_pictures.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
sheet=$root/${1:-build}/traverse-sheet
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$sheet" "$root/tests/data/station-example.csv" --grade mapping -o "$work/sheet.html" -o "$work/sheet.pdf"
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" --screenshot="$work/page.png" --window-size=1123,1480 \
  "file://$work/sheet.html" >/dev/null 2>&1
python3 "$root/tests/sheet/present/page_check.py" screenshot "$work/page.png" 10
cp "$work/page.png" "$root/docs/sheet.png"
pdftoppm -r 60 -png -f 1 -l 1 "$work/sheet.pdf" "$work/classical"
pdftoppm -r 60 -png -f 3 -l 3 "$work/sheet.pdf" "$work/rigorous"
python3 "$root/tests/sheet/present/page_check.py" beside "$root/docs/sheet-pdf.png" \
  "$work"/classical*.png "$work"/rigorous*.png
echo "docs/sheet.png and docs/sheet-pdf.png written"
