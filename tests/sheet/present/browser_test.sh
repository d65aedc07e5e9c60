#!/usr/bin/env bash
# The sheet's HTML page in a real browser: headless Chromium renders it to a
# PNG, which must show the table and the sketch, and prints it to PDF (read
# with poppler), which must give A4 landscape pages; a page whose point names
# are markup must come out of the browser's parser as text.
#   browser_test.sh TRAVERSE_SHEET DATA_DIR [PICTURE]   (PICTURE: keep the PNG there)
set -euo pipefail
sheet=$1
data=$2
picture=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "browser_test: Chromium is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi
# Root needs --no-sandbox; the network is closed, so nothing may try it.
chromium_run() {
  "$browser" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/profile" "$@" 2>"$work/chromium.log"
}

"$sheet" "$data/station-example.csv" --grade mapping -o "$work/sheet.html"
# A4 landscape at 96 dpi is 1123 pixels wide.
chromium_run --screenshot="$work/sheet.png" --window-size=1123,1500 "file://$work/sheet.html" >/dev/null
[ -s "$work/sheet.png" ] || { cat "$work/chromium.log" >&2; echo "browser_test: no screenshot" >&2; exit 1; }
# Three sides: the known directions, 4 points, 3 sides, Σ — one rule each at least.
python3 "$here/page_check.py" screenshot "$work/sheet.png" 10
if [ -n "$picture" ]; then cp "$work/sheet.png" "$picture"; fi

# Printed: A4 landscape pages, the table's heading on each of its pages, the
# sketch whole on a page with its heading.
python3 "$here/page_check.py" straight "$work/long.csv" 120 100
"$sheet" "$work/long.csv" -o "$work/long.html"
chromium_run --no-pdf-header-footer --print-to-pdf="$work/printed.pdf" "file://$work/long.html" >/dev/null
pages=$(pdfinfo "$work/printed.pdf" | sed -n 's/^Pages: *//p')
[ "${pages:-0}" -ge 3 ] || { echo "browser_test: the printed page has ${pages:-no} pages" >&2; exit 1; }
if pdfinfo -f 1 -l "$pages" "$work/printed.pdf" | grep '^Page.*size' | grep -qv '841.* x 59[45]'; then
  echo "browser_test: a printed page is not A4 landscape" >&2
  exit 1
fi
sketch_page=0
for page in $(seq 1 "$pages"); do
  text=$(pdftotext -f "$page" -l "$page" "$work/printed.pdf" - 2>/dev/null)
  if [[ "$text" == *导线略图* ]]; then
    [[ "$text" == *附合导线略图* ]] || { echo "browser_test: the sketch is not on its heading's page $page" >&2; exit 1; }
    sketch_page=$page
    break
  fi
  # A page with rows has the heading; 辅助计算, kept whole, may start a page alone.
  [[ "$text" == *点号* && "$text" == *坐标方位角* ]] || [[ "$text" == 辅助计算* && ! "$text" =~ P[0-9]+ ]] ||
    { echo "browser_test: printed page $page has no table heading" >&2; exit 1; }
done
[ "$sketch_page" -gt 2 ] || { echo "browser_test: the sketch is on no page after the table" >&2; exit 1; }

cat >"$work/hostile.csv" <<'BOOK'
start,1000,2000,45.3000
end,258.486,1644.722,186.4530
station,<script>document.title='x'</script>,150.2000,300
station,"<img src=x onerror=""document.title='y'"">",200.1015,250.5
station,</td></tr></table><h1>P2,170.4530,280.25
station,B<svg onload=alert(1)>,160.0010
BOOK
"$sheet" "$work/hostile.csv" -o "$work/hostile.html"
chromium_run --dump-dom "file://$work/hostile.html" >"$work/hostile.dom"
python3 "$here/page_check.py" dom "$work/hostile.dom"
echo "browser_test: passed"
