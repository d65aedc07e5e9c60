#!/usr/bin/env bash
# traverse-sheet loads Qt and the workbook library only for a run that writes
# a PDF or an .xlsx: --help and a CSV run load neither (ldd and the dynamic
# loader's own record); such a run is handed to traverse-sheet-pdf and still
# writes all outputs or none.
# Usage: no_qt_test.sh TRAVERSE_SHEET TESTS_DATA_DIR
set -euo pipefail
sheet=$1
data=$2
book=$data/sheet-small.csv
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "no_qt_test: FAIL: $*" >&2
  exit 1
}

pdf_program=$(dirname "$sheet")/traverse-sheet-pdf
# Without traverse-sheet-pdf (a build without Qt) the workbook is written here.
unwanted=Qt
[ -x "$pdf_program" ] && unwanted='Qt|xlsxwriter|crypto'
linked=$(ldd "$sheet")
if grep -Eq "$unwanted" <<<"$linked"; then
  fail "traverse-sheet is linked with $(grep -E "$unwanted" <<<"$linked" | tr '\n' ' ')"
fi
# What the loader really opens, libraries opened later by a library included.
loaded() {  # log file
  grep -o 'file=[^ ]*' "$1" | sed 's/^file=//' | sort -u
}
LD_DEBUG=libs LD_DEBUG_OUTPUT=$tmp/help "$sheet" --help >/dev/null
LD_DEBUG=libs LD_DEBUG_OUTPUT=$tmp/csv "$sheet" "$book" -o "$tmp/out.csv" -o "$tmp/out.json"
[ -s "$tmp/out.csv" ] || fail "the CSV run wrote no CSV"
for run in help csv; do
  ls "$tmp/$run".* >/dev/null 2>&1 || fail "LD_DEBUG recorded nothing for the $run run"
  cat "$tmp/$run".* >"$tmp/$run.log"
  grep -q 'file=[^ ]*libstdc' "$tmp/$run.log" || fail "the loader's record of the $run run is not what this test reads"
  if loaded "$tmp/$run.log" | grep -E "$unwanted" >/dev/null; then
    fail "the $run run loads $(loaded "$tmp/$run.log" | grep -E "$unwanted" | tr '\n' ' ')"
  fi
done

[ -x "$pdf_program" ] || exit 0  # a build without Qt writes no PDF

# Handed over with the standard input, and Qt loaded then.
rm -f "$tmp"/pdf.*
LD_DEBUG=libs LD_DEBUG_OUTPUT=$tmp/pdf "$sheet" - -o "$tmp/out.pdf" <"$book"
[ "$(head -c5 "$tmp/out.pdf")" = %PDF- ] || fail "the PDF run wrote no PDF"
cat "$tmp"/pdf.* >"$tmp/pdf.log"
grep -q 'file=[^ ]*libQt6Gui' "$tmp/pdf.log" || fail "the PDF run did not reach the PDF writer"
"$sheet" "$book" -o "$tmp/out.xlsx"
[ "$(head -c2 "$tmp/out.xlsx")" = PK ] || fail "the .xlsx run wrote no workbook"

# A PDF that cannot be written leaves every old output as it was, exit 2.
echo old >"$tmp/keep.csv"
status=0
"$sheet" "$book" -o "$tmp/keep.csv" -o "$tmp/missing-dir/x.pdf" 2>"$tmp/err" || status=$?
[ "$status" -eq 2 ] || fail "an unwritable PDF ended with status $status, not 2"
[ "$(cat "$tmp/keep.csv")" = old ] || fail "an unwritable PDF replaced the CSV"

# Without its PDF program (copied alone), the PDF run fails the same way and
# says what is missing; the other runs do not notice.
mkdir "$tmp/alone"
cp "$sheet" "$tmp/alone/traverse-sheet"
for format in pdf xlsx; do
  status=0
  "$tmp/alone/traverse-sheet" "$book" -o "$tmp/keep.csv" -o "$tmp/alone.$format" 2>"$tmp/err" || status=$?
  [ "$status" -eq 2 ] || fail "without traverse-sheet-pdf the $format run ended with status $status, not 2"
  grep -q 'traverse-sheet-pdf' "$tmp/err" || fail "without traverse-sheet-pdf the message does not name it: $(cat "$tmp/err")"
  [ "$(cat "$tmp/keep.csv")" = old ] && [ ! -e "$tmp/alone.$format" ] || fail "without traverse-sheet-pdf an output was written"
done
ls -A "$tmp" | grep '^\.' >/dev/null && fail "a temporary file was left behind: $(ls -A "$tmp")"
"$tmp/alone/traverse-sheet" "$book" -o "$tmp/alone.csv" || fail "without traverse-sheet-pdf a CSV run failed"
echo "no_qt_test: ok"
