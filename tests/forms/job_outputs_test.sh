#!/usr/bin/env bash
# A job of three traverses (closed, connecting between known points, open) as
# a checker reads it: the PDF's text (each traverse's title on a page of its
# own, the 成果表's rows, a failed traverse's stamp on its pages only), the
# page as a browser prints it, the .xlsx through LibreOffice (a worksheet per
# traverse and the 成果表, numbers as numbers). Pictures of the PDF are left
# in PICTURE_DIR to be looked at.
#   job_outputs_test.sh TRAVERSE_SHEET BOOK PICTURE_DIR
set -euo pipefail
sheet=$1
book=$2
pictures=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "job_outputs_test: $*" >&2; exit 1; }
for tool in soffice pdftotext pdftoppm pdfinfo python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || fail "chromium is missing (scripts/setup.sh installs it)"
mkdir -p "$pictures"

"$sheet" "$book" --grade mapping -o "$work/job.pdf" -o "$work/job.xlsx" -o "$work/job.html" \
  -o "$work/job.csv" -o "$work/job.json"
pdftoppm -r 60 -png "$work/job.pdf" "$pictures/job"
# The closed traverse's angle at P1 ten minutes out: its sheet fails, the
# others pass.
sed 's/^station,P1,90.0005,/station,P1,90.1005,/' "$book" >"$work/failed.csv"
"$sheet" "$work/failed.csv" --grade mapping -o "$work/failed.pdf" -o "$work/failed.xlsx" -o "$work/failed.html"

# ---- PDF ---------------------------------------------------------------------
pages=$(pdfinfo "$work/job.pdf" | sed -n 's/^Pages: *//p')
[ "$pages" -eq 5 ] || fail "the job took $pages pages, not 5 (three sheets, the 成果表, the sketch)"
page_text() { pdftotext -layout -f "$1" -l "$1" "$2" - | tr -d ' \n'; }
expect=("闭合导线坐标计算表（北环）" "附合导线坐标计算表（东线）" "支导线坐标计算表（支线）" "控制点成果表" "导线略图")
for page in 1 2 3 4 5; do
  text=$(page_text "$page" "$work/job.pdf")
  [[ "$text" == "${expect[$((page - 1))]}"* ]] || fail "PDF page $page does not start with ${expect[$((page - 1))]}"
  [ "$page" -gt 3 ] || [[ "$text" == *计算者：王工检查者：________* ]] || fail "page $page lacks the header to sign"
done
# The failed book's closed traverse runs longer (its 粗差检查): its pages,
# up to the next sheet's title, carry the stamp, no other page does.
failed_pages=$(pdfinfo "$work/failed.pdf" | sed -n 's/^Pages: *//p')
current=
for page in $(seq 1 "$failed_pages"); do
  failed=$(page_text "$page" "$work/failed.pdf")
  for title in "${expect[@]}"; do
    [[ "$failed" == "$title"* ]] && current=$title
  done
  if [ "$current" = "${expect[0]}" ]; then
    [[ "$failed" == *超限：成果不能使用* ]] || fail "the failed traverse's page $page has no stamp"
  else
    [[ "$failed" != *超限：成果不能使用* ]] || fail "PDF page $page carries another sheet's stamp"
  fi
done
control=$(pdftotext -layout -f 4 -l 4 "$work/job.pdf" -)
for row in "G1 +1000\.000 +1000\.000 +45\.120 +已知点" "C1 +1000\.003 +1200\.009 +图根 +东线" \
           "Z1 +1150\.007 +800\.002 +图根 +支线"; do
  grep -Eq "^$row\$" <<<"$control" || fail "成果表 row /$row/ missing in the PDF"
done
sketch=$(page_text 5 "$work/job.pdf")
for name in G1 G2 K2 K3 P1 P2 P3 C1 Z1; do
  [[ "$sketch" == *"$name"* ]] || fail "$name not named on the sketch"
done

# A failed sheet over several pages: the stamp on each of them, on no other.
python3 - "$work/long.csv" <<'PY'
import sys
n = 80  # a regular polygon, its interior angles left, one of them ten minutes out
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write("known,G1,1000,1000\nknown,G2,900,1000\ntraverse,closed,长环\nstart,G1,G2\n")
    f.write("station,G1,90.0000,50\n")
    for k in range(1, n):
        f.write("station,P%d,%s,50\n" % (k, "175.3930" if k == 7 else "175.3000"))
    f.write("station,G1,175.3000,\n")
PY
"$sheet" "$work/long.csv" --grade mapping -o "$work/long.pdf"
long_pages=$(pdfinfo "$work/long.pdf" | sed -n 's/^Pages: *//p')
[ "$long_pages" -ge 4 ] || fail "80 points took only $long_pages pages"
sheet_done=
for page in $(seq 1 "$long_pages"); do
  text=$(page_text "$page" "$work/long.pdf")
  [[ "$text" == 控制点成果表* ]] && sheet_done=yes
  if [ -n "$sheet_done" ]; then
    [[ "$text" != *超限：成果不能使用* ]] || fail "page $page of the 成果表 or sketch is stamped"
  else
    [[ "$text" == *超限：成果不能使用，请检查外业观测* ]] || fail "page $page of the failed sheet has no stamp"
  fi
done

# ---- HTML as printed ---------------------------------------------------------
"$browser" --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$work/profile" \
  --no-pdf-header-footer --print-to-pdf="$work/printed.pdf" "file://$work/job.html" >/dev/null 2>"$work/chromium.log"
printed=$(pdfinfo "$work/printed.pdf" | sed -n 's/^Pages: *//p')
[ "$printed" -ge 5 ] || fail "the printed page has $printed pages"
for title in 闭合导线坐标计算表（北环） 附合导线坐标计算表（东线） 支导线坐标计算表（支线）; do
  found=
  for page in $(seq 1 "$printed"); do
    if [[ "$(page_text "$page" "$work/printed.pdf")" == "$title"* ]]; then found=$page; fi
  done
  [ -n "$found" ] || fail "no printed page starts with $title"
done
pdftoppm -r 50 -png -f 1 -l 1 "$work/printed.pdf" "$pictures/job-html"
"$browser" --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$work/profile" \
  --no-pdf-header-footer --print-to-pdf="$work/failed-printed.pdf" "file://$work/failed.html" >/dev/null 2>>"$work/chromium.log"
[[ "$(page_text 1 "$work/failed-printed.pdf")" == *超限：成果不能使用* ]] || fail "the stamp is not printed"

# ---- .xlsx through LibreOffice -------------------------------------------------
soffice -env:UserInstallation="file://$work/office" --headless --convert-to \
  "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1" \
  --outdir "$work/values" "$work/job.xlsx" "$work/failed.xlsx" >"$work/office.log" 2>&1 ||
  { cat "$work/office.log" >&2; fail "LibreOffice could not read the .xlsx"; }
python3 - "$work/values" <<'PY' || fail ".xlsx differs from the sheet"
import csv, glob, os, sys
folder = sys.argv[1]
def book(name):
    return {os.path.basename(p)[len(name) + 1:-len(".csv")]: list(csv.reader(open(p, encoding="utf-8")))
            for p in glob.glob(folder + "/" + name + "-*.csv")}
sheets = book("job")
assert set(sheets) == {"北环", "东线", "支线", "控制点成果表"}, sorted(sheets)
rows = {r[0]: r for r in sheets["控制点成果表"] if r and r[0]}
# Values, not the printed text: the trailing zeros go.
assert rows["G1"][1:5] == ["1000", "1000", "45.12", ""], rows["G1"]
assert rows["Z1"][1:3] == ["1150.007", "800.002"] and rows["Z1"][5] == "支线", rows["Z1"]
east = sheets["东线"]
assert east[0][0] == "附合导线坐标计算表（东线）", east[0]
# The computation table's rows: the 严密平差 table below names the points again.
table = east[:next((i for i, r in enumerate(east) if r and r[0].startswith("严密平差")), len(east))]
names = [r[0] for r in table if r and r[0] in ("G2", "G1", "C1", "K2", "K3")]
assert names == ["G2", "G1", "C1", "K2", "K3"], names  # the orientation points on the azimuth rows
k3 = next(r for r in table if r and r[0] == "K3")
assert k3[4] == "90°00′00.0″", k3  # angles stay 度分秒 text
assert any(r[0].startswith("结论：") and "合格" in r[0] for r in east if r), "no verdict"
failed = book("failed")
closed = failed["北环"]
assert closed[1][0] == "超限：成果不能使用，请检查外业观测", closed[1]
assert not any("超限：成果不能使用" in c for r in failed["东线"] for c in r), "another traverse's stamp"
assert any(r[0].startswith("结论：") and "超限" in r[0] for r in closed if r), "no failed verdict"
PY

# ---- CSV and JSON keep the job's own schema ------------------------------------
head -1 "$work/job.csv" | grep -q '^name,x,y,h,grade,traverse,remark' || fail "the 成果表 CSV changed its columns"
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert len(d["traverses"]) == 3 and len(d["control_points"]) == 9' \
  "$work/job.json" || fail "the job's JSON lost its traverses or 成果表"
echo "job_outputs_test: passed (PDF $pages pages, printed page $printed pages; pictures in $pictures)"
