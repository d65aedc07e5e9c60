#!/usr/bin/env bash
# The same field book as a Chinese desktop saves it — GB18030 ("CSV（逗号分
# 隔）"), UTF-16 LE with BOM and tabs ("Unicode 文本"), UTF-16 BE, UTF-8 with
# BOM and CRLF — gives the same sheet as the plain UTF-8 book; only the
# encoding named in the notes differs. A file in none of them is refused
# with its line and the encodings tried.
#   encodings_test.sh TRAVERSE_SHEET
set -euo pipefail
sheet=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$(dirname "$0")/encoded_books.sh" "$work"

"$sheet" "$work/utf8.csv" -o "$work/utf8.txt" -o "$work/utf8.out.csv" -o "$work/utf8.json"
grep -q '外业记录簿的编码：UTF-8' "$work/utf8.txt"
for book in gb18030.csv:GB18030 utf16le.txt:UTF-16LE utf16be.csv:UTF-16BE bom.csv:UTF-8; do
  file=${book%%:*}
  encoding=${book#*:}
  "$sheet" "$work/$file" -o "$work/$file.txt" -o "$work/$file.out.csv" -o "$work/$file.json"
  cmp "$work/utf8.out.csv" "$work/$file.out.csv"
  grep -q "外业记录簿的编码：$encoding\$" "$work/$file.txt" || { echo "$file: encoding $encoding not noted" >&2; exit 1; }
  diff <(grep -v '外业记录簿的编码' "$work/utf8.txt") <(grep -v '外业记录簿的编码' "$work/$file.txt")
  diff <(sed 's/"encoding":"[^"]*"//' "$work/utf8.json") <(sed 's/"encoding":"[^"]*"//' "$work/$file.json")
  grep -q "\"encoding\":\"$encoding\"" "$work/$file.json"
done

# Neither UTF-8 nor GB18030: the line and the encodings tried.
printf 'start,1,2,3\nend,4,5,6\n\xB2\xE2\xFF,A,90,100\n' >"$work/broken.csv"
if "$sheet" "$work/broken.csv" 2>"$work/broken.err" >/dev/null; then
  echo "a file of no encoding was read" >&2
  exit 1
fi
grep -q "第 3 行：既不是有效的 UTF-8 文本，也不是有效的 GB18030 文本（试过的编码：UTF-8、GB18030；" "$work/broken.err" \
  || { cat "$work/broken.err" >&2; exit 1; }
echo "encodings_test: the same sheet from GB18030, UTF-16LE/BE and UTF-8 with BOM"
