#!/usr/bin/env bash
# The sheet's PDF through poppler: A4 landscape pages, every font embedded,
# every point's name and coordinates in its text, the sketch drawn; a
# traverse too big for paper refused with a message and no file.
#   pdf_test.sh TRAVERSE_SHEET DATA_DIR
set -euo pipefail
sheet=$1
data=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "pdf_test: $*" >&2; exit 1; }
for tool in pdfinfo pdffonts pdftotext pdftoppm; do
  command -v "$tool" >/dev/null || fail "$tool is missing (poppler-utils; scripts/setup.sh installs it)"
done

"$sheet" "$data/station-example.csv" --grade mapping -o "$work/sheet.pdf" -o "$work/sheet.html"
pdfinfo "$work/sheet.pdf" >"$work/info"
pages=$(sed -n 's/^Pages: *//p' "$work/info")
[ "${pages:-0}" -ge 2 ] || fail "$pages pages; the table and the sketch take two at least"
# Every page A4 landscape.
pdfinfo -f 1 -l "$pages" "$work/sheet.pdf" | grep '^Page.*size' >"$work/sizes"
[ "$(grep -c '842 x 595 pts' "$work/sizes")" -eq "$pages" ] || { cat "$work/sizes" >&2; fail "a page is not A4 landscape"; }
pdffonts "$work/sheet.pdf" | tail -n +3 >"$work/fonts"
[ -s "$work/fonts" ] || fail "no fonts"
awk '$(NF-4) != "yes" { bad = 1 } END { exit bad }' "$work/fonts" || { cat "$work/fonts" >&2; fail "a font is not embedded"; }
pdftotext -enc UTF-8 "$work/sheet.pdf" "$work/sheet.txt"
python3 "$here/page_check.py" text "$work/sheet.txt" "$work/sheet.html"
grep -q '合格' "$work/sheet.txt" || fail "the verdict is not in the text"
pdftoppm -r 60 -png -f 1 -l 1 "$work/sheet.pdf" "$work/table"
pdftoppm -r 60 -png -f 2 -l 2 "$work/sheet.pdf" "$work/sketch"
python3 "$here/page_check.py" sketch "$work"/sketch*.png

# More sides than paper takes: refused, nothing written.
python3 - "$work/big.csv" <<'PY'
import sys
n = 10001
with open(sys.argv[1], "w") as f:
    f.write("start,0,0,0.0000\nend,0,10001,90.0000\n")
    for i in range(n + 1):
        f.write("station,P%d,%s%s\n" % (i, "90.0000" if i == 0 else "180.0000", ",1" if i < n else ""))
PY
set +e
"$sheet" "$work/big.csv" -o "$work/big.pdf" 2>"$work/big.err"
status=$?
set -e
[ "$status" -eq 2 ] || fail "a traverse of 10001 sides into PDF ended with status $status"
grep -q '最多容纳' "$work/big.err" || { cat "$work/big.err" >&2; fail "no reason given"; }
[ -z "$(ls -A "$work" | grep -i 'big.pdf')" ] || fail "a PDF was left behind"
echo "pdf_test: passed ($pages pages)"
