#!/usr/bin/env bash
# Runs the display test on a real X server: starts Xvfb at 96 dots per inch,
# runs build/display-test on the xcb platform at scale 1 and at scale 2, and
# at scale 1 again where the number format writes a decimal comma; checks that
# build/traverse-adjust ends when another client destroys its window; stops
# Xvfb again. Usage: bash tests/display/ci.sh [BUILD_DIR] [SHOT_DIR]
# (default build; the screenshots go to SHOT_DIR if given, else to a temporary
# folder that is removed).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath -m "${1:-build}")

fail() {
  echo "tests/display: FAIL: $*" >&2
  exit 1
}

test_program="$build/display-test"
[ -x "$test_program" ] ||
  fail "$test_program is missing: build with TRAVERSE_GUI=ON and tests on before this test"
command -v Xvfb >/dev/null || fail "Xvfb is not installed (package xvfb)"

tmp=$(mktemp -d)
xvfb_pid=
stop() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap stop EXIT
trap 'exit 1' HUP INT TERM

shots=${2:-$tmp}
mkdir -p "$shots"

# Large enough for the window at scale 2 (2064 x 1218):
# the X server hands out only the pixels of a window that is wholly on screen.
source tests/display/start_xvfb.sh
start_xvfb 2560x1600x24

mkdir -m 700 "$tmp/runtime"
run() {  # scale, screenshot, [locale]
  local locale=${3:-}
  local log="$tmp/display-test-$1${locale:+-$locale}.log" status=0
  env -u QT_SCREEN_SCALE_FACTORS -u QT_AUTO_SCREEN_SCALE_FACTOR -u QT_ENABLE_HIGHDPI_SCALING \
    -u QT_FONT_DPI -u QT_QPA_PLATFORMTHEME -u QT_STYLE_OVERRIDE \
    DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$1" XDG_RUNTIME_DIR="$tmp/runtime" \
    TRAVERSE_DISPLAY_SCREENSHOT="$2" LC_ALL="$locale" \
    timeout 40 "$test_program" >"$log" 2>&1 || status=$?
  local what="display-test at scale $1${locale:+ in $locale}"
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    [ "$status" -eq 124 ] && fail "$what did not finish within 40 s"
    fail "$what failed (status $status)"
  fi
  [ -s "$2" ] || fail "$what saved no screenshot"
  echo "tests/display: scale $1${locale:+, $locale}: $(grep '^Totals:' "$log")"
}
run 1 "$shots/window.png"
run 2 "$shots/window-scaled.png"
# Where the number format writes a decimal comma: every text the same.
run 1 "$tmp/window-decimal-comma.png" de_DE.UTF-8

# The program itself ends, as with Stop, when another X client destroys its
# window (a session ending, a window tool): while idle, and while a run waits
# in its first prompt.
command -v xdotool >/dev/null || fail "xdotool is not installed (package xdotool)"
destroy_window() {  # idle | running
  local program_pid window program_status=0
  env -u QT_SCALE_FACTOR -u QT_QPA_PLATFORMTHEME -u QT_STYLE_OVERRIDE \
    DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$tmp/runtime" \
    "$build/traverse-adjust" >"$tmp/program-$1.log" 2>&1 &
  program_pid=$!
  window=$(DISPLAY="$display" timeout 20 xdotool search --sync --onlyvisible --pid "$program_pid" |
    head -n 1) || true
  if [ -z "$window" ]; then
    kill "$program_pid" 2>/dev/null || true
    fail "traverse-adjust showed no window within 20 s"
  fi
  if [ "$1" = running ]; then
    # The middle of Compute (Command1 at 440,528, 65 x 33 pixels); the prompt
    # is a second window.
    DISPLAY="$display" xdotool mousemove --window "$window" 472 544 click 1
    local windows=1
    for _ in $(seq 100); do
      windows=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$program_pid" | wc -l)
      [ "$windows" -ge 2 ] && break
      sleep 0.1
    done
    if [ "$windows" -lt 2 ]; then
      kill "$program_pid" 2>/dev/null || true
      fail "a click on Compute opened no prompt within 10 s"
    fi
  fi
  DISPLAY="$display" xdotool windowclose "$window"
  for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$program_pid" 2>/dev/null; then
    kill "$program_pid" 2>/dev/null || true
    fail "traverse-adjust ($1) lived on for 10 s after its window was destroyed"
  fi
  wait "$program_pid" || program_status=$?
  if [ "$program_status" -ne 0 ]; then
    cat "$tmp/program-$1.log" >&2
    fail "traverse-adjust ($1) ended with status $program_status after its window was destroyed"
  fi
  echo "tests/display: traverse-adjust ($1) ends when its window is destroyed"
}
destroy_window idle
destroy_window running

# The user guide's pictures, made afresh in the build tree (or in
# TRAVERSE_GUIDE_DIR, which scripts/remake_guide_pictures.sh points at
# docs/guide): exactly the pictures the guide shows, each one new and each
# checked by guide-pictures for the window and the dialog it must show. The
# committed pictures are left alone: fonts differ by a pixel from machine to
# machine.
guide_dir=${TRAVERSE_GUIDE_DIR:-$build/guide}
[ -x "$build/guide-pictures" ] || fail "$build/guide-pictures is missing"
mkdir -p "$guide_dir"
rm -f "$guide_dir"/*.png
env -u QT_SCREEN_SCALE_FACTORS -u QT_AUTO_SCREEN_SCALE_FACTOR -u QT_ENABLE_HIGHDPI_SCALING \
  -u QT_FONT_DPI -u QT_QPA_PLATFORMTHEME -u QT_STYLE_OVERRIDE -u QT_SCALE_FACTOR \
  DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$tmp/runtime" \
  TRAVERSE_GUIDE_PICTURES="$guide_dir" timeout 60 "$build/guide-pictures" >"$tmp/guide.log" 2>&1 ||
  { cat "$tmp/guide.log" >&2; fail "guide-pictures failed"; }
shown=$(grep -o 'guide/[0-9a-z-]*\.png' docs/user-guide.zh-CN.md | sed 's#^guide/##' | sort -u)
made=$(cd "$guide_dir" && find . -maxdepth 1 -name '*.png' -size +0 -printf '%f\n' | sort)
[ -n "$shown" ] || fail "docs/user-guide.zh-CN.md shows no picture"
for picture in $shown; do
  [ -f "docs/guide/$picture" ] || fail "docs/guide/$picture, which the guide shows, is not committed"
done
[ "$shown" = "$made" ] ||
  fail "the guide shows [$(echo $shown)] but guide-pictures made [$(echo $made)]"
echo "tests/display: guide pictures: $(echo "$made" | wc -l) in $guide_dir"
echo "tests/display: ok (Xvfb $display)"
