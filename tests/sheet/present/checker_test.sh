#!/usr/bin/env bash
# What a checker signs, as each reader shows it: the .xlsx through LibreOffice
# (the values of the text sheet, numbers as numbers, names never formulas),
# the stamp of a failed sheet on every printed page of the PDF and the HTML,
# 辅助计算 never split across pages. Pictures of the .xlsx and of the PDFs
# (long names, 40 stations, a traverse that turns back to A) are left in
# PICTURE_DIR to be looked at.
#   checker_test.sh TRAVERSE_SHEET DATA_DIR PICTURE_DIR
set -euo pipefail
sheet=$1
data=$2
pictures=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "checker_test: $*" >&2; exit 1; }
for tool in soffice pdftotext pdftoppm pdfinfo python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || fail "chromium is missing (scripts/setup.sh installs it)"
mkdir -p "$pictures"

# LibreOffice with a profile of its own, every sheet to a CSV of its own;
# $3 true: the cells as shown (printed decimals), false: their values.
to_csv() {
  soffice -env:UserInstallation="file://$work/office" --headless --convert-to \
    "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,$3,false,false,-1" \
    --outdir "$2" "$1" >"$work/office.log" 2>&1 || { cat "$work/office.log" >&2; fail "LibreOffice could not read $1"; }
}

# ---- .xlsx: the text sheet's values, numbers as numbers ---------------------
"$sheet" "$data/station-example.csv" --grade fourth -o "$work/s.xlsx" -o "$work/s.txt"
to_csv "$work/s.xlsx" "$work/shown" true
to_csv "$work/s.xlsx" "$work/values" false
python3 - "$work/s.txt" "$work/shown" "$work/values" <<'PY' || fail ".xlsx differs from the text sheet"
import csv, glob, sys
text, shown, values = sys.argv[1:4]
lines = open(text, encoding="utf-8").read().split("\n")
rules = [i for i, l in enumerate(lines) if l.startswith("---")]
printed = [l.split() for l in lines[rules[0] + 1:rules[1]] + [lines[rules[1] + 1]]]
def sheet(folder, name):
    [path] = glob.glob(folder + "/*-" + name + ".csv")
    return list(csv.reader(open(path, encoding="utf-8")))
rows = sheet(shown, "计算表")
start = next(i for i, r in enumerate(rows) if r[0] == "点号") + 2
cells = [[c for c in r if c] for r in rows[start:start + len(printed)]]
if cells != printed:
    for a, b in zip(cells, printed):
        if a != b: print("xlsx:", a, "\ntext:", b)
    sys.exit(1)
assert rows[1][0] == "超限：成果不能使用，请检查外业观测", rows[1]
# Numbers are numbers: their values lose the printed trailing zeros.
raw = sheet(values, "计算表")[start:start + len(printed)]
assert raw[2][5] == "300" and raw[2][6] == "-288.62", raw[2]
assert raw[1][1] == "150°20′00.0″", raw[1]  # angles stay 度分秒 text
aux = [r for r in sheet(shown, "辅助计算") if r and r[0]]
assert any(r[0].startswith("结论：按 GB 50026—2020") and r[0].endswith("超限") for r in aux), aux
assert any(r[0].startswith("容许角度闭合差") and r[2] == "超限" for r in aux), aux
assert any(r[0] == "最弱点" for r in sheet(shown, "严密平差")), "no 严密平差 sheet"
assert any(r[0] == "检查原因" for r in sheet(shown, "粗差检查")), "no 粗差检查 sheet"
PY

# Names a spreadsheet would run stay the text typed.
cat >"$work/formula.csv" <<'BOOK'
start,0,0,0
end,0,30,0
station,"=HYPERLINK(""http://x"",""y"")",270,10
station,+1,180,10
station,@A,180,10
station,-1,90
BOOK
"$sheet" "$work/formula.csv" -o "$work/formula.xlsx" -o "$work/formula.out.csv"
to_csv "$work/formula.xlsx" "$work/formula" false
python3 - "$work/formula" <<'PY' || fail "a name became a formula"
import csv, glob, sys
[path] = glob.glob(sys.argv[1] + "/*-计算表.csv")
names = [r[0] for r in csv.reader(open(path, encoding="utf-8")) if r and r[0]]
for name in ['=HYPERLINK("http://x","y")', "+1", "@A", "-1"]:
    assert name in names, (name, names)
PY
to_csv "$work/formula.out.csv" "$work/formula-csv" false
python3 - "$work/formula-csv" <<'PY' || fail "a CSV name became a formula"
import csv, glob, sys
[path] = glob.glob(sys.argv[1] + "/*.csv")
names = [r[0] for r in csv.reader(open(path, encoding="utf-8"))][1:]
assert names == ["'=HYPERLINK(\"http://x\",\"y\")", "'+1", "'@A", "'-1"], names
PY

soffice -env:UserInstallation="file://$work/office" --headless --convert-to pdf --outdir "$work" \
  "$work/s.xlsx" >"$work/office.log" 2>&1 || fail "LibreOffice could not print the .xlsx"
pdftoppm -r 70 -png -f 1 -l 1 "$work/s.pdf" "$pictures/xlsx-station-example"

# ---- PDF and HTML: long names, 40 stations, a traverse back to A ------------
python3 - "$work" <<'PY'
import math, sys
work = sys.argv[1]
def book(path, names, angles, sides, start=(1000.0, 2000.0), ta=45.5, off=(0.012, -0.009), tb_off=9):
    x, y = start
    az = (ta + 180) % 360
    for k, a in enumerate(angles):
        az = (az + a - 180) % 360
        if k < len(sides):
            x += sides[k] * math.cos(math.radians(az))
            y += sides[k] * math.sin(math.radians(az))
    dms = lambda d: "%d.%02d%02d" % (int(d), int(d * 60) % 60, round(d * 3600) % 60)
    tb = (az + tb_off / 3600) % 360
    with open(path, "w", encoding="utf-8") as f:
        f.write("start,%.3f,%.3f,%s\nend,%.3f,%.3f,%s\n" % (start[0], start[1], dms(ta), x + off[0], y + off[1], dms(tb)))
        for k, (n, a) in enumerate(zip(names, angles)):
            f.write("station,%s,%s%s\n" % (n, dms(a), ",%.3f" % sides[k] if k < len(sides) else ""))
# Names that differ only at their ends.
long_names = ["东方红水库大坝左岸控制点甲", "东方红水库大坝左岸控制点乙", "GPS-2020-北区-0001-加密点",
              "GPS-2020-北区-0001-加密点改", "B"]
book(work + "/names.csv", long_names, [150.25, 200.1, 170.75, 160.5, 175.0], [300.5, 250.25, 280.125, 199.9])
# Forty sides, bent a little at each point.
n = 40
book(work + "/forty.csv", ["A"] + ["P%d" % k for k in range(1, n)] + ["B"],
     [180 + (7 * k % 13 - 6) / 6 for k in range(n + 1)], [150 + (37 * k % 200) for k in range(n)])
# Round a hexagon and back beside A.
book(work + "/back.csv", ["A", "P1", "P2", "P3", "P4", "P5", "B"], [120.0] * 7, [200.0] * 6, tb_off=4)
PY
for name in names forty back; do
  grade=mapping
  [ "$name" = forty ] && grade=third  # fails: stamped on every page
  "$sheet" "$work/$name.csv" --grade "$grade" -o "$work/$name.pdf" -o "$work/$name.html" -o "$work/$name.txt"
  pdftoppm -r 60 -png "$work/$name.pdf" "$pictures/pdf-$name"
done
pages=$(pdfinfo "$work/forty.pdf" | sed -n 's/^Pages: *//p')
[ "$pages" -ge 3 ] || fail "40 stations took only $pages pages"
for page in $(seq 1 "$pages"); do
  pdftotext -f "$page" -l "$page" "$work/forty.pdf" - | tr -d ' \n' | grep -q '超限：成果不能使用，请检查外业观测' ||
    fail "PDF page $page of a failed sheet has no stamp"
done
# 辅助计算 with its verdict on one page.
for page in $(seq 1 "$pages"); do
  text=$(pdftotext -f "$page" -l "$page" "$work/forty.pdf" - | tr -d ' \n')
  if [[ "$text" == *辅助计算角度闭合差* ]]; then
    [[ "$text" == *结论：按GB50026* ]] || fail "辅助计算 on page $page without its verdict"
  fi
done
# Every name whole in the PDF's text; in the text sheet a long one goes on
# below its row.
for name in 东方红水库大坝左岸控制点甲 东方红水库大坝左岸控制点乙 GPS-2020-北区-0001-加密点改; do
  pdftotext "$work/names.pdf" - | tr -d ' \n' | grep -qF "$name" || fail "$name cut in the PDF"
done
for rest in 甲 乙 点改; do
  grep -qx "$rest" "$work/names.txt" || fail "a long name's end ($rest) missing in the text sheet"
done

# The page as a browser prints it: the stamp on every page.
"$browser" --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$work/profile" \
  --no-pdf-header-footer --print-to-pdf="$work/printed.pdf" "file://$work/forty.html" >/dev/null 2>"$work/chromium.log"
printed=$(pdfinfo "$work/printed.pdf" | sed -n 's/^Pages: *//p')
for page in $(seq 1 "$printed"); do
  pdftotext -f "$page" -l "$page" "$work/printed.pdf" - | tr -d ' \n' | grep -q '超限：成果不能使用，请检查外业观测' ||
    fail "printed HTML page $page of a failed sheet has no stamp"
  text=$(pdftotext -f "$page" -l "$page" "$work/printed.pdf" - | tr -d ' \n')
  if [[ "$text" == *辅助计算角度闭合差* ]]; then
    [[ "$text" == *结论：按GB50026* ]] || fail "printed 辅助计算 split from its verdict on page $page"
  fi
done
pdftoppm -r 50 -png -f 1 -l 2 "$work/printed.pdf" "$pictures/html-forty"
echo "checker_test: passed (PDF $pages pages, printed page $printed pages; pictures in $pictures)"
