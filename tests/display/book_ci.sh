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

for program in book-display-test traverse-book; do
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
start_xvfb 1600x1000x24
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

# ---- Recovery after kill -9 ----
recovery="$tmp/data/traverse-book/recovery"
cp tests/data/station-example.csv "$tmp/book.csv"
start_book() {  # arguments of traverse-book
  "${qt_env[@]}" "$build/traverse-book" "$@" >>"$tmp/book.log" 2>&1 &
  program_pid=$!
  window=$("${qt_env[@]}" timeout 20 xdotool search --sync --onlyvisible --pid "$program_pid" | head -n 1) || true
  [ -n "$window" ] || { cat "$tmp/book.log" >&2; fail "traverse-book showed no window within 20 s"; }
}
start_book "$tmp/book.csv"
sleep 1
# The grid has the focus on A's 点号: a new name, as a user types it.
"${qt_env[@]}" xdotool windowfocus --sync "$window" type --delay 50 'K9'
"${qt_env[@]}" xdotool key Return
first_pid=$program_pid
for _ in $(seq 150); do
  [ -s "$recovery/$first_pid.csv" ] && break
  sleep 0.1
done
[ -s "$recovery/$first_pid.csv" ] || fail "no recovery file within 15 s of an edit"
grep -q '^station,K9,' "$recovery/$first_pid.csv" || fail "the recovery file lacks the edit"
kill -9 "$first_pid"
wait "$first_pid" 2>/dev/null || true
program_pid=

start_book
# The question comes first; Enter takes its default, 是 (recover).
sleep 1
"${qt_env[@]}" xdotool key Return
recovered=
for _ in $(seq 100); do
  if [ -s "$recovery/$program_pid.csv" ] && grep -q '^station,K9,' "$recovery/$program_pid.csv"; then
    recovered=yes
    break
  fi
  sleep 0.1
done
[ -n "$recovered" ] || { cat "$tmp/book.log" >&2; fail "the book was not recovered after kill -9"; }
[ ! -e "$recovery/$first_pid.csv" ] || fail "the ended process's recovery file is still there"
title=$("${qt_env[@]}" xdotool getwindowname "$("${qt_env[@]}" xdotool search --onlyvisible --pid "$program_pid" | head -n 1)")
case "$title" in
  "book.csv* — 导线计算表") ;;
  *) fail "the recovered window's title is [$title], not unsaved book.csv" ;;
esac
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=
echo "tests/display/book: recovered after kill -9 ($title)"

# ---- Accessible names over AT-SPI ----
"${qt_env[@]}" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 timeout 60 dbus-run-session -- \
  bash tests/display/book_atspi.sh "$build/traverse-book" tests/data/station-example.csv \
  >"$tmp/atspi.log" 2>&1 || { cat "$tmp/atspi.log" >&2; fail "the accessible names were not all found"; }
cat "$tmp/atspi.log"
echo "tests/display/book: ok (Xvfb $display)"
