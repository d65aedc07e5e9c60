#!/usr/bin/env bash
# traverse-book on a real X server (Xvfb): the window's pictures with the
# station example (book-display-test), a book recovered after kill -9, and
# the accessible names read over AT-SPI.
# Usage: bash tests/display/book_ci.sh [BUILD_DIR] [PICTURE_DIR]
# The pictures go to PICTURE_DIR if given (docs/guide/book to remake the
# guide's), else to a temporary folder that is removed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath -m "${1:-build}")

fail() {
  echo "tests/display/book: FAIL: $*" >&2
  exit 1
}

for program in book-display-test traverse-book traverse-sheet; do
  [ -x "$build/$program" ] || fail "$build/$program is missing: build with TRAVERSE_GUI=ON and tests on"
done
for tool in Xvfb xdotool dbus-run-session python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done

tmp=$(mktemp -d)
xvfb_pid=
program_pid=
stop() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap stop EXIT
trap 'exit 1' HUP INT TERM

pictures=${2:-$tmp/pictures}
mkdir -p "$pictures"

source tests/display/start_xvfb.sh
# A 1366×768 laptop screen: the default window must fit it.
start_xvfb 1366x768x24
mkdir -m 700 "$tmp/runtime"

# Every program sees the same clean desktop: its own data and settings folders.
# An array, not a function: a program started in the background must keep the
# process number that xdotool and kill are given.
qt_env=(env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_QPA_PLATFORMTHEME -u QT_STYLE_OVERRIDE
  DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$tmp/runtime"
  XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config")

# ---- The pictures ----
"${qt_env[@]}" TRAVERSE_BOOK_PICTURES="$pictures" timeout 60 "$build/book-display-test" \
  >"$tmp/display-test.log" 2>&1 || { cat "$tmp/display-test.log" >&2; fail "book-display-test failed"; }
echo "tests/display/book: $(grep '^Totals:' "$tmp/display-test.log")"
shown=$(grep -o 'guide/book/[0-9a-z-]*\.png' docs/user-guide.zh-CN.md | sed 's#^guide/book/##' | sort -u)
made=$(cd "$pictures" && find . -maxdepth 1 -name '*.png' -size +0 -printf '%f\n' | sort)
[ "$shown" = "$made" ] ||
  fail "the guide's chapter shows [$(echo $shown)] but book-display-test made [$(echo $made)]"

# ---- A new station typed as in a spreadsheet, then recovery after kill -9 ----
recovery="$tmp/data/traverse-adjust/traverse-book/recovery"
copy_of() {  # the recovery copy of process $1
  find "$recovery" -maxdepth 1 -name "$1-*.csv" -size +0 2>/dev/null | head -n 1
}
cp tests/data/station-example.csv "$tmp/book.csv"
start_book() {  # arguments of traverse-book
  "${qt_env[@]}" "$build/traverse-book" "$@" >>"$tmp/book.log" 2>&1 &
  program_pid=$!
  window=$("${qt_env[@]}" timeout 20 xdotool search --sync --onlyvisible --pid "$program_pid" | head -n 1) || true
  [ -n "$window" ] || { cat "$tmp/book.log" >&2; fail "traverse-book showed no window within 20 s"; }
}
start_book "$tmp/book.csv"
sleep 1
# In the * row below B: a new station, cell by cell with Tab, as in Excel.
"${qt_env[@]}" xdotool windowfocus --sync "$window" key ctrl+End Home
"${qt_env[@]}" xdotool type --delay 50 'A1'
"${qt_env[@]}" xdotool key Tab type --delay 50 '150.2000'
"${qt_env[@]}" xdotool key Tab type --delay 50 '300.5'
"${qt_env[@]}" xdotool key Tab
sleep 0.5
"${qt_env[@]}" xdotool key ctrl+s
for _ in $(seq 50); do
  grep -q '^station,A1,150.2000,300.5' "$tmp/book.csv" && break
  sleep 0.1
done
grep -q '^station,A1,150.2000,300.5$' "$tmp/book.csv" ||
  { cat "$tmp/book.csv" >&2; fail "A1 Tab 150.2000 Tab 300.5 did not make one new station"; }
echo "tests/display/book: a new station typed with Tab stays on its row"
# The grid's first cell: a new name for A, as a user types it.
"${qt_env[@]}" xdotool key ctrl+Home
"${qt_env[@]}" xdotool type --delay 50 'K9'
"${qt_env[@]}" xdotool key Return
first_pid=$program_pid
for _ in $(seq 150); do
  [ -n "$(copy_of "$first_pid")" ] && break
  sleep 0.1
done
first_copy=$(copy_of "$first_pid")
[ -n "$first_copy" ] || fail "no recovery file within 15 s of an edit"
grep -q '^station,K9,' "$first_copy" || fail "the recovery file lacks the edit"
# Not reaped yet when the next one starts: its lock is gone all the same.
kill -9 "$first_pid"
program_pid=

start_book
# The question comes first and names the book; Enter takes its default, 恢复.
sleep 1
"${qt_env[@]}" xdotool key Return
wait "$first_pid" 2>/dev/null || true
recovered=
for _ in $(seq 100); do
  copy=$(copy_of "$program_pid")
  if [ -n "$copy" ] && grep -q '^station,K9,' "$copy"; then
    recovered=yes
    break
  fi
  sleep 0.1
done
[ -n "$recovered" ] || { cat "$tmp/book.log" >&2; fail "the book was not recovered after kill -9"; }
[ ! -e "$first_copy" ] || fail "the ended process's recovery file is still there"
title=$("${qt_env[@]}" xdotool getwindowname "$("${qt_env[@]}" xdotool search --onlyvisible --pid "$program_pid" | head -n 1)")
case "$title" in
  "book.csv* — 导线计算表") ;;
  *) fail "the recovered window's title is [$title], not unsaved book.csv" ;;
esac
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=
echo "tests/display/book: recovered after kill -9 ($title)"

# ---- A control job by keyboard: a 成果表 pasted, a closed traverse added ----
command -v xclip >/dev/null || fail "xclip is not installed (scripts/setup.sh installs it)"
clip() {  # puts stdin on the clipboard as a spreadsheet does
  "${qt_env[@]}" xclip -selection clipboard -t UTF8_STRING
}
"${qt_env[@]}" XDG_DATA_HOME="$tmp/job-data" "$build/traverse-book" >>"$tmp/book.log" 2>&1 &
program_pid=$!
window=$("${qt_env[@]}" timeout 20 xdotool search --sync --onlyvisible --pid "$program_pid" | head -n 1) || true
[ -n "$window" ] || { cat "$tmp/book.log" >&2; fail "traverse-book showed no window within 20 s"; }
sleep 1
# As Excel copies a 成果表: a heading row, tabs, CRLF, a column beyond H.
printf '点名\tX\tY\tH\t备注\r\nGP1\t3456000.000\t512000.000\t45.120\t一级点\r\nGP2\t3456200.000\t511900.000\t\t\r\n' | clip
"${qt_env[@]}" xdotool windowfocus --sync "$window" key ctrl+shift+v
sleep 0.5
# 添加导线: the form's list opens on 闭合导线; then its name.
"${qt_env[@]}" xdotool key ctrl+shift+n
sleep 0.7
"${qt_env[@]}" xdotool key Return
sleep 0.7
"${qt_env[@]}" xdotool type --delay 50 'L1'
"${qt_env[@]}" xdotool key Return
sleep 0.5
# 作业 → 起始点和后视点: A and its backsight by name. Without a window
# manager the closed dialog leaves no window focused: the window is focused again.
"${qt_env[@]}" xdotool windowfocus --sync "$window" key alt+w
sleep 0.3
"${qt_env[@]}" xdotool key s
sleep 0.3
"${qt_env[@]}" xdotool type --delay 50 'GP1'
"${qt_env[@]}" xdotool key Tab type --delay 50 'GP2'
"${qt_env[@]}" xdotool key Tab
sleep 0.5
# The stations pasted into the grid: a square of 200 m, back to GP1.
printf 'GP1\t45.0000\t200\nP1\t90.0000\t200\nP2\t90.0000\t200\nP3\t90.0000\t200\nGP1\t90.0000\n' | clip
"${qt_env[@]}" xdotool key ctrl+g ctrl+Home ctrl+v
sleep 0.5
"${qt_env[@]}" xdotool key alt+w
sleep 0.3
"${qt_env[@]}" xdotool key t
sleep 1
"${qt_env[@]}" xdotool key ctrl+s
sleep 1
"${qt_env[@]}" xdotool type --delay 20 "$tmp/job.csv"
"${qt_env[@]}" xdotool key Return
for _ in $(seq 50); do
  [ -s "$tmp/job.csv" ] && break
  sleep 0.1
done
[ -s "$tmp/job.csv" ] || { cat "$tmp/book.log" >&2; fail "the job was not saved"; }
sed '1s/^\xEF\xBB\xBF//' "$tmp/job.csv" >"$tmp/job.rows"  # the BOM a Chinese spreadsheet wants
for row in 'known,GP1,3456000.000,512000.000,45.120' 'known,GP2,3456200.000,511900.000' 'traverse,closed,L1' \
  'start,GP1,GP2' 'station,P3,90.0000,200'; do
  grep -qx "$row" "$tmp/job.rows" || { cat "$tmp/job.csv" >&2; fail "the saved job lacks the row $row"; }
done
# traverse-sheet reads the saved job to its 控制点成果表: P2 opposite GP1.
"$build/traverse-sheet" "$tmp/job.csv" >"$tmp/job.txt" 2>&1 || { cat "$tmp/job.txt" >&2; fail "traverse-sheet refused the saved job"; }
grep -q '^控制点成果表' "$tmp/job.txt" || fail "traverse-sheet's sheet of the job has no 控制点成果表"
grep -Eq '^P2 +3456252\.[0-9]{3} +511873\.[0-9]{3}' "$tmp/job.txt" || { cat "$tmp/job.txt" >&2; fail "P2 is not where the square puts it"; }
title=$("${qt_env[@]}" xdotool getwindowname "$window")
[ "$title" = "job.csv — 导线计算表" ] || fail "after saving, the title is [$title]"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=
echo "tests/display/book: a 成果表 pasted and a closed traverse added by keyboard, saved and read by traverse-sheet"
# ---- A trigonometric-height traverse typed with Tab, saved, read by traverse-sheet ----
cat >"$tmp/heights.csv" <<'BOOK'
start,1000,1000,0.0000,50.000
end,950.010,1099.980,180.0010,52.330
height-grade,mapping
station,A,90.0000,100
station,P1,270.0000,50.000
station,B,180.0000
BOOK
# The recovered book above left its copy: no question this time.
rm -rf "$recovery"
start_book "$tmp/heights.csv"
sleep 1
# Ctrl+T: the 高程观测 page's trig grid; each sight one row, Tab from cell to
# cell and on to the next row, the mode cells named where the mode changes.
"${qt_env[@]}" xdotool windowfocus --sync "$window" key ctrl+t
sleep 0.3
for row in 'A P1 0.4550 100 1.500 1.600 angle horizontal' 'P1 A -0.4410 100 1.550 1.500 - -' \
  'P1 B 88.4114 50.0131 1.450 1.500 zenith slope' 'B P1 91.1359 50.0116 1.480 1.500 - -'; do
  for cell in $row; do
    [ "$cell" = - ] || "${qt_env[@]}" xdotool type --delay 40 -- "$cell"
    "${qt_env[@]}" xdotool key Tab
  done
done
sleep 0.5
"${qt_env[@]}" xdotool key ctrl+s
for _ in $(seq 50); do
  grep -q '^trig,B,P1,' "$tmp/heights.csv" && break
  sleep 0.1
done
for line in 'vertical,angle' 'distance,horizontal' 'trig,A,P1,0.4550,100,1.500,1.600' 'trig,P1,A,-0.4410,100,1.550,1.500' \
  'vertical,zenith' 'distance,slope' 'trig,P1,B,88.4114,50.0131,1.450,1.500' 'trig,B,P1,91.1359,50.0116,1.480,1.500'; do
  grep -qx "$line" "$tmp/heights.csv" || { cat "$tmp/heights.csv" >&2; fail "the saved book lacks the row $line"; }
done
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=
"$build/traverse-sheet" "$tmp/heights.csv" >"$tmp/heights.txt" 2>&1 || { cat "$tmp/heights.txt" >&2; fail "traverse-sheet refused the saved heights book"; }
closure=$(grep -o '高程闭合差 fh = [^，]* mm' "$tmp/heights.txt" | head -n 1)
[ -n "$closure" ] && grep -q '高程合格' "$tmp/heights.txt" ||
  { cat "$tmp/heights.txt" >&2; fail "traverse-sheet gives no 高程合格 for the typed heights"; }
echo "tests/display/book: a trigonometric-height traverse typed with Tab: the saved book gives $closure, 高程合格"

# ---- Accessible names over AT-SPI ----
# A data folder of its own: the copy the recovery run left would be offered first.
"${qt_env[@]}" XDG_DATA_HOME="$tmp/atspi-data" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 timeout 60 dbus-run-session -- \
  bash tests/display/book_atspi.sh "$build/traverse-book" tests/data/station-example.csv \
  >"$tmp/atspi.log" 2>&1 || { cat "$tmp/atspi.log" >&2; fail "the accessible names were not all found"; }
cat "$tmp/atspi.log"
# A job's panes too.
"${qt_env[@]}" XDG_DATA_HOME="$tmp/atspi-data" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 timeout 60 dbus-run-session -- \
  bash tests/display/book_atspi.sh "$build/traverse-book" "$tmp/job.csv" 已知点表 导线列表 "起始点 A 的点名" \
  控制点成果表 各导线计算表 \
  >"$tmp/atspi.log" 2>&1 || { cat "$tmp/atspi.log" >&2; fail "the job's accessible names were not all found"; }
cat "$tmp/atspi.log"
echo "tests/display/book: ok (Xvfb $display)"
