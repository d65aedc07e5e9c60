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
# The sketch's texts are text too, not outlines.
sketch_text=$(pdftotext -f 2 -l 2 "$work/sheet.pdf" - | tr -d ' \n')
for label in 附合导线略图 P1 P2 平差后导线 北 米; do
  [[ "$sketch_text" == *"$label"* ]] || fail "the sketch's text '$label' cannot be found in the PDF"
done

# A GB18030 book of right angles with a remark and a mistyped side: its 说明
# on the page, every line a surveyor looks for as text.
printf 'angle,right\nstart,1000,2000,45.3000\nend,258.486,1644.722,186.4530\nstation,A,209.4000,300,后视K0\nstation,P1,159.4945,0\nstation,B,199.5950\n' |
  iconv -f UTF-8 -t GB18030 >"$work/notes.csv"
"$sheet" "$work/notes.csv" -o "$work/notes.pdf" 2>/dev/null
notes_text=$(pdftotext -enc UTF-8 "$work/notes.pdf" - | tr -d ' ')
for line in '观测角(右角)' 159°49′45.0″ 说明 外业记录簿的编码：GB18030 观测角：右角 右角P1：159.4945 备注A：后视K0 '边长“0”为零'; do
  [[ "$notes_text" == *"$line"* ]] || fail "the notes' '$line' cannot be found in the PDF"
done

# A name of 10,000 characters: the meta line cut with a mark, whole on the
# page with B's name and N after it; the table's cell cut at the page, marked.
python3 -c "
import sys
open(sys.argv[1], 'w', encoding='utf-8').write('start,1000,2000,45.3000\nend,258.486,1644.722,186.4530\nstation,' + '长' * 10000 + ',150.2000,300\nstation,P1,200.1015,250.5\nstation,P2,170.4530,280.25\nstation,B,160.0010\n')
" "$work/longname.csv"
"$sheet" "$work/longname.csv" -o "$work/longname.pdf"
meta=$(pdftotext -enc UTF-8 -f 1 -l 1 "$work/longname.pdf" - | tr -d ' \n')
for part in 起始点长长长长 长… 闭合点B 导线边数N=3; do
  [[ "$meta" == *"$part"* ]] || fail "the meta line of a 10,000-character name lacks '$part' on its page"
done
cells=$(pdftotext -enc UTF-8 "$work/longname.pdf" - | tr -d ' \n' | grep -o '长…' | wc -l)
[ "$cells" -ge 2 ] || fail "the table's cell of a 10,000-character name is not cut with a mark"

# A table over several pages: its heading on each with rows, a page number on
# every page, the sketch after the table.
python3 "$here/page_check.py" straight "$work/long.csv" 120 100
"$sheet" "$work/long.csv" -o "$work/long.pdf"
long_pages=$(pdfinfo "$work/long.pdf" | sed -n 's/^Pages: *//p')
[ "${long_pages:-0}" -ge 4 ] || fail "241 rows took ${long_pages:-no} pages"
for page in $(seq 1 "$long_pages"); do
  text=$(pdftotext -f "$page" -l "$page" "$work/long.pdf" - 2>/dev/null)
  [[ "$text" == *"第 $page 页"* ]] || fail "page $page has no page number"
  if [[ "$text" == *附合导线略图* ]]; then
    [ "$page" -gt 2 ] || fail "the sketch is on page $page, inside the table"
    break
  fi
  # A page with rows (points P1 …) has the heading; 辅助计算 may follow alone.
  if [[ "$text" =~ P[0-9]+ ]]; then
    [[ "$text" == *点号* && "$text" == *坐标方位角* ]] || fail "page $page has no table heading"
  fi
  [ "$page" -lt "$long_pages" ] || fail "no page has the sketch"
done

# More sides than paper takes: refused, nothing written.
python3 "$here/page_check.py" straight "$work/big.csv" 10001 1
set +e
"$sheet" "$work/big.csv" -o "$work/big.pdf" 2>"$work/big.err"
status=$?
set -e
[ "$status" -eq 2 ] || fail "a traverse of 10001 sides into PDF ended with status $status"
grep -q '最多容纳' "$work/big.err" || { cat "$work/big.err" >&2; fail "no reason given"; }
[ -z "$(ls -A "$work" | grep -i 'big.pdf')" ] || fail "a PDF was left behind"
echo "pdf_test: passed ($pages pages)"
