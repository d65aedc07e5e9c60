#!/usr/bin/env bash
# The web edition: built with Emscripten into build-web/site, then driven in
# headless Chromium (tests/web/page_test.mjs): the station example typed and
# pasted, a bad cell, a book from the address, and every field book of the
# tests opened in the page and exported byte-equal to traverse-sheet's files.
# Pictures of the page stay in build-web/page-test/screenshots.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
# Emscripten's JS optimizer needs Debian's acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release
cmake --build build-web -j"$jobs"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs" --target traverse-sheet
for f in index.html traverse-core.js style.css manifest.webmanifest sw.js icon.svg; do
  test -s "build-web/site/$f" || { echo "build-web/site/$f is missing" >&2; exit 1; }
done

work=build-web/page-test
rm -rf "$work"
mkdir -p "$work/books"
# One book in each encoding a Chinese desktop saves, read by the page through
# the same reader as by traverse-sheet.
bash tests/sheet/encoded_books.sh "$work/books"

# Heights by trigonometric levelling and slope distances: the 高程 tab and H
# in the CASS file.
cat >"$work/books/heights.csv" <<'BOOK'
start,1000,1000,0.0000,50.000
end,950.010,1099.980,180.0010,52.330
高程等级,图根
distance,horizontal
trig,A,导1,0.4550,100,1.500,1.600
trig,导1,A,-0.4410,100,1.550,1.500
距离,斜距
竖直角,天顶距
trig,导1,B,88.4114,50.0131,1.450,1.500
三角高程,B,导1,91.1359,50.0116,1.480,1.500
station,A,90.0000,100
station,导1,270.0000,
station,B,180.0000
BOOK

# A job: known points, a closed and an open traverse; the 成果表 tab.
cat >"$work/books/job.csv" <<'BOOK'
project,一号路图根控制
known,GP1,3456000,512000,45.12
known,GP2,3456200,511900
traverse,closed,一号路闭合
start,GP1,GP2
station,GP1,45-00-00,200.004
station,P1,90°00′05″,199.996
station,P2,89.5950,200.010
station,P3,90°00'10",199.990
station,GP1,90.0000,
traverse,open
start,P2,P1
station,P2,180.0000,100
station,Z1,,
BOOK

# More stations than one of the writers' blocks.
python3 tests/web/make_book.py 9000 >"$work/large.csv"

node tests/web/page_test.mjs build-web/site build/traverse-sheet "$work" "$work/large.csv" "$work/books/heights.csv" "$work/books/job.csv" \
  tests/data/*.csv fuzz/corpus/sheet/*.csv "$work"/books/*
# The 高程观测 section: typed, pasted, opened, a bad cell.
node tests/web/heights_test.mjs build-web/site build/traverse-sheet "$work" "$work/books/heights.csv"
echo "The page's pictures: $work/screenshots"
