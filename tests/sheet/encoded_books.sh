#!/usr/bin/env bash
# One field book as a Chinese desktop saves it, written into DIR: utf8.csv
# (plain UTF-8), gb18030.csv ("CSV（逗号分隔）"), utf16le.txt (UTF-16 LE with
# BOM and tabs, "Unicode 文本"), utf16be.csv and bom.csv (UTF-8 with BOM and
# CRLF). Used by encodings_test.sh and by the web suite (tests/web/ci.sh).
#   encoded_books.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
cat >"$dir/utf8.csv" <<'BOOK'
# 外业记录簿：附合导线 甲—乙
起始点,1000,1000,0.0000
闭合点,950.010,1099.980,180.0010
测站,甲,90.0000,100,后视K0
测站,导１,270.0000,50
测站,乙,180.0000,,前视K9
BOOK
iconv -f UTF-8 -t GB18030 "$dir/utf8.csv" >"$dir/gb18030.csv"
{ printf '\xFF\xFE'; sed 's/,/\t/g; s/$/\r/' "$dir/utf8.csv" | iconv -f UTF-8 -t UTF-16LE; } >"$dir/utf16le.txt"
{ printf '\xFE\xFF'; iconv -f UTF-8 -t UTF-16BE "$dir/utf8.csv"; } >"$dir/utf16be.csv"
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' "$dir/utf8.csv"; } >"$dir/bom.csv"
