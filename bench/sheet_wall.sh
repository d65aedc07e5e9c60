#!/usr/bin/env bash
# Wall time, CPU time and peak memory of whole traverse-sheet runs on a
# generated field book of SIDES sides: CSV, JSON, text and HTML alone, then
# every stream format in one run. /usr/bin/time -v measures each run; the
# load average is printed beside them, for the wall time on a shared machine
# says little without it. Exits 1 beyond the limits at 10⁶ sides: CSV 2 s and
# 400 MiB, JSON 3 s, every format at once 1.5× the slowest alone (wall).
#
#   bench/sheet_wall.sh [BUILD_DIR] [SIDES]     (build, 1000000)
#
# Needs traverse-sheet and traverse-write-field-book built in BUILD_DIR and
# /usr/bin/time (Debian package "time").
set -euo pipefail

build=$(realpath "${1:-build}")
sides=${2:-1000000}
for program in traverse-sheet traverse-write-field-book; do
  [ -x "$build/$program" ] || { echo "sheet_wall.sh: $build/$program missing" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "sheet_wall.sh: /usr/bin/time missing (apt-get install time)" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/traverse-write-field-book" "$sides" >"$tmp/book.csv"
echo "field book: $sides sides, $(du -m "$tmp/book.csv" | cut -f1) MB"

# run NAME OUTPUT... : one run; prints its figures and keeps its wall time.
declare -A wall
run() {
  local name=$1
  shift
  local args=()
  for output in "$@"; do args+=(-o "$tmp/$output"); done
  local load
  load=$(cut -d' ' -f1 /proc/loadavg)
  /usr/bin/time -v -o "$tmp/time" "$build/traverse-sheet" "$tmp/book.csv" "${args[@]}" 2>"$tmp/err" ||
    { cat "$tmp/err" >&2; exit 1; }
  local w u s kib
  w=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$tmp/time")
  u=$(awk -F': ' '/User time/ { print $2 }' "$tmp/time")
  s=$(awk -F': ' '/System time/ { print $2 }' "$tmp/time")
  kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$tmp/time")
  wall[$name]=$w
  printf '%-6s wall %6.2f s  user %6.2f s  system %5.2f s  peak %4d MiB  (load %s)\n' \
    "$name" "$w" "$u" "$s" $((kib / 1024)) "$load"
  [ "$name" = csv ] && csv_mib=$((kib / 1024))
  rm -f "$tmp"/out.*
}

csv_mib=0
run csv out.csv
run json out.json
run text out.txt
run html out.html
run all out.csv out.json out.txt out.html out.svg out.dat out.dxf

if [ "$sides" -ge 1000000 ]; then
  awk -v c="${wall[csv]}" -v m="$csv_mib" -v j="${wall[json]}" -v t="${wall[text]}" -v h="${wall[html]}" \
    -v a="${wall[all]}" 'BEGIN {
      slowest = c; if (j > slowest) slowest = j; if (t > slowest) slowest = t; if (h > slowest) slowest = h
      printf "every format at once: %.2f× the slowest alone\n", a / slowest
      exit !(c <= 2 && m <= 400 && j <= 3 && a <= 1.5 * slowest)
    }' || { echo "sheet_wall.sh: beyond the limits (CSV 2 s, 400 MiB; JSON 3 s; all 1.5× the slowest)" >&2; exit 1; }
fi
