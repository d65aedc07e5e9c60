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
cat >"$work/books/utf8.csv" <<'BOOK'
# 外业记录簿：附合导线 甲—乙
起始点,1000,1000,0.0000
闭合点,950.010,1099.980,180.0010
测站,甲,90.0000,100,后视K0
测站,导１,270.0000,50
测站,乙,180.0000,,前视K9
BOOK
iconv -f UTF-8 -t GB18030 "$work/books/utf8.csv" >"$work/books/gb18030.csv"
{ printf '\xFF\xFE'; sed 's/,/\t/g; s/$/\r/' "$work/books/utf8.csv" | iconv -f UTF-8 -t UTF-16LE; } >"$work/books/utf16le.txt"
{ printf '\xFE\xFF'; iconv -f UTF-8 -t UTF-16BE "$work/books/utf8.csv"; } >"$work/books/utf16be.csv"

# More stations than one of the writers' blocks.
python3 tests/web/make_book.py 9000 >"$work/large.csv"

node tests/web/page_test.mjs build-web/site build/traverse-sheet "$work" "$work/large.csv" \
  tests/data/*.csv $(ls fuzz/corpus/sheet/*.csv | grep -v gb18030-valid-as-utf8) "$work"/books/*
echo "The page's pictures: $work/screenshots"
