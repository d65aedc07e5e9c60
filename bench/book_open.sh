#!/usr/bin/env bash
# How long traverse-book takes to open a generated field book of SIDES sides
# and show its first result, and its peak memory: the program, started with
# TRAVERSE_BOOK_QUIT_AFTER_RESULT, ends once the result is shown; /usr/bin/time
# -v measures it. Exits 1 beyond the limits (3 s wall, 600 MiB) at 10⁶ sides.
#
#   bench/book_open.sh [BUILD_DIR] [SIDES]     (build, 1000000)
#
# Needs traverse-book and traverse-write-field-book built in BUILD_DIR and
# /usr/bin/time (Debian package "time"); runs on the offscreen platform.
set -euo pipefail

build=$(realpath "${1:-build}")
sides=${2:-1000000}
for program in traverse-book traverse-write-field-book; do
  [ -x "$build/$program" ] || { echo "book_open.sh: $build/$program missing" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "book_open.sh: /usr/bin/time missing (apt-get install time)" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/traverse-write-field-book" "$sides" >"$tmp/book.csv"
echo "field book: $sides sides, $(du -m "$tmp/book.csv" | cut -f1) MB; load: $(cut -d' ' -f1-3 /proc/loadavg)"

# Settings and recovery copies of its own: no question about another run's copy.
XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" QT_QPA_PLATFORM=offscreen \
  TRAVERSE_BOOK_QUIT_AFTER_RESULT=1 /usr/bin/time -v -o "$tmp/time" \
  "$build/traverse-book" "$tmp/book.csv" 2>"$tmp/err" || { cat "$tmp/err" >&2; exit 1; }
grep -q "result shown" "$tmp/err" || { echo "book_open.sh: no result was shown" >&2; cat "$tmp/err" >&2; exit 1; }

wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$tmp/time")
kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$tmp/time")
mib=$((kib / 1024))
# CPU time (user + system, every thread): what a loaded machine disturbs least.
cpu=$(awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.2f", s }' "$tmp/time")
grep "result shown" "$tmp/err"
echo "wall ${wall} s, CPU ${cpu} s, peak ${mib} MiB; load after: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$sides" -ge 1000000 ]; then
  awk -v w="$wall" -v m="$mib" 'BEGIN { exit !(w <= 3 && m <= 600) }' ||
    { echo "book_open.sh: beyond 3 s or 600 MiB" >&2; exit 1; }
fi
