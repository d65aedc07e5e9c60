#!/usr/bin/env bash
# Installs the Release build into a temporary prefix and packs it as a .deb,
# then checks what a desktop user gets: the programs, their manual pages, the
# menu entry, the icons, the AppStream metadata, the copyright file and the
# changelog, in both; the .deb has to pass lintian without error or warning.
# Usage: bash tests/install/ci.sh [BUILD_DIR]  (default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
repo=$PWD  # root is taken for other trees below
build=$(realpath "${1:-build}")

fail() {
  echo "tests/install: FAIL: $*" >&2
  exit 1
}

[ -f "$build/CMakeCache.txt" ] || fail "no configured build in $build"
[ -x "$build/traverse-adjust" ] ||
  fail "$build/traverse-adjust is missing: build with TRAVERSE_GUI=ON before this test"
[ -f "$build/CPackConfig.cmake" ] ||
  fail "no packaging rules in $build: the top-level CMakeLists.txt has to include packaging/Packaging.cmake"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
arch=$(dpkg --print-architecture)

sizes=(16 24 32 48 64 128 256)
programs=(traverse-adjust traverse-replay traverse-sheet traverse-book)
# The desktop programs: each has its entry, icons and AppStream file.
desktop_programs=(traverse-adjust traverse-book)
metainfo_of() { echo "share/metainfo/org.traverse_adjust.${1//-/_}.metainfo.xml"; }
expected_files() {  # relative to the prefix
  local p
  for p in "${programs[@]}"; do
    echo "bin/$p"
    echo "share/man/man1/$p.1.gz"
    echo "share/man/zh_CN/man1/$p.1.gz"
  done
  for p in "${desktop_programs[@]}"; do
    echo "share/applications/$p.desktop"
    metainfo_of "$p"
    for s in "${sizes[@]}"; do echo "share/icons/hicolor/${s}x${s}/apps/$p.png"; done
    echo "share/icons/hicolor/scalable/apps/$p.svg"
  done
  echo libexec/traverse-adjust/traverse-sheet-pdf
  echo share/doc/traverse-adjust/changelog.gz
  echo share/doc/traverse-adjust/copyright
  # The user guide and its pictures, which traverse-book opens on F1.
  echo share/doc/traverse-adjust/user-guide.zh-CN.md
  (cd "$repo/docs" && find guide -type f) | sed 's|^|share/doc/traverse-adjust/|'
}

# Exactly these files: a stray header, library or test program is a fault too.
check_file_list() {  # what, actual list
  local want
  want=$(expected_files | sort)
  if [ "$2" != "$want" ]; then
    diff <(echo "$want") <(echo "$2") >&2 || true
    fail "$1: installed files differ from the expected list (< expected, > installed)"
  fi
}

# The lines each entry must have beyond the common ones.
entry_lines() {  # program
  case "$1" in
    traverse-adjust) printf '%s\n' 'Name=附合导线平差' 'Name[zh_CN]=附合导线平差' 'Exec=traverse-adjust' ;;
    traverse-book) printf '%s\n' 'Name=导线计算表' 'Name[zh_CN]=导线计算表' 'Exec=traverse-book %f' 'MimeType=text/csv;' ;;
  esac
}

check_desktop_entry() {  # file program
  local line
  while read -r line; do
    grep -Fqx -- "$line" "$1" || fail "$1 lacks the line: $line"
  done < <(printf '%s\n' 'Type=Application' "Icon=$2" 'Categories=Science;Geoscience;'; entry_lines "$2")
  if command -v desktop-file-validate >/dev/null; then
    local report
    report=$(desktop-file-validate "$1" 2>&1) || { echo "$report" >&2; fail "desktop-file-validate rejects $1"; }
    if [ -n "$report" ]; then
      echo "$report" >&2
      fail "desktop-file-validate warns about $1"
    fi
  else
    echo "tests/install: NOTE: desktop-file-validate not installed, entry not validated" >&2
  fi
}

check_metainfo() {  # file program
  local report
  command -v appstreamcli >/dev/null || fail "appstreamcli missing (apt-get install appstream)"
  report=$(appstreamcli validate --no-net --pedantic "$1" 2>&1) ||
    { echo "$report" >&2; fail "appstreamcli rejects $1"; }
  grep -Fq "<launchable type=\"desktop-id\">$2.desktop</launchable>" "$1" ||
    fail "$1 does not launch $2.desktop"
}

# The licence in the copyright file is the one in LICENSE, word for word, and
# the changelog's latest entry is this version.
check_documents() {  # doc folder
  local licence
  head -n1 "$1/copyright" | grep -Fqx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$1/copyright is not machine-readable"
  licence=$(awk '/^License: Expat$/ { n++; next } n == 2 && /^ / { sub(/^ \.?/, ""); print }' "$1/copyright")
  diff <(echo "$licence") <(sed -n '/^Permission/,$p' "$root/LICENSE") >&2 ||
    fail "$1/copyright and LICENSE differ in the licence text"
  grep -Fq 'Copyright (c) 2026 the traverse-adjust developers' "$root/LICENSE" || fail "LICENSE names another holder"
  zcat "$1/changelog.gz" >"$tmp/changelog"
  [ "$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)" = "$version" ] ||
    fail "the changelog's latest entry is not version $version"
}

check_icons() {  # icon root (…/share/icons/hicolor), program
  local s file header
  for s in "${sizes[@]}"; do
    file="$1/${s}x${s}/apps/$2.png"
    # Signature, then the IHDR chunk: width and height, 4 bytes each, big-endian.
    header=$(od -An -tx1 -N24 "$file" | tr -d ' \n')
    [ "${header:0:16}" = 89504e470d0a1a0a ] || fail "$file is not a PNG"
    [ $((16#${header:32:8})) -eq "$s" ] && [ $((16#${header:40:8})) -eq "$s" ] ||
      fail "$file is not ${s}x${s}"
  done
  grep -q '<svg' "$1/scalable/apps/$2.svg" || fail "the scalable icon of $2 is no SVG"
}

# ---- cmake --install
prefix="$tmp/prefix"
log=$(cmake --install "$build" --prefix "$prefix" 2>&1) || { echo "$log" >&2; fail "cmake --install failed"; }
check_file_list "cmake --install" "$(cd "$prefix" && find . -type f -printf '%P\n' | sort)"
for p in "${programs[@]}"; do
  program="$prefix/bin/$p"
  [ -x "$program" ] || fail "bin/$p is not executable"
  [ "$(head -c4 "$program" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ] || fail "bin/$p is no ELF program"
  if command -v readelf >/dev/null; then
    dynamic=$(readelf -d "$program")
    if grep -E 'R(UN)?PATH' <<<"$dynamic" | grep -Fq "$build"; then
      fail "the installed $p still looks for libraries in the build tree"
    fi
  fi
  libraries=$(ldd "$program" 2>&1) || fail "ldd cannot read the installed $p"
  if grep -q 'not found' <<<"$libraries"; then
    echo "$libraries" >&2
    fail "the installed $p lacks shared libraries"
  fi
done
program="$prefix/bin/traverse-adjust"
for p in "${desktop_programs[@]}"; do
  check_desktop_entry "$prefix/share/applications/$p.desktop" "$p"
  check_icons "$prefix/share/icons/hicolor" "$p"
  check_metainfo "$prefix/$(metainfo_of "$p")" "$p"
done
check_documents "$prefix/share/doc/traverse-adjust"

# The scripted run, installed, writes the golden transcript of its answers.
for answers in "$root"/tests/data/*.answers; do
  "$prefix/bin/traverse-replay" "$answers" >"$tmp/replay.transcript" ||
    fail "the installed traverse-replay failed on $(basename "$answers")"
  cmp -s "$tmp/replay.transcript" "${answers%.answers}.transcript" ||
    fail "the installed traverse-replay does not reproduce ${answers%.answers}.transcript"
done
# The installed sheet program reads a field book and writes its files,
# the PDF with the Qt libraries the package depends on.
"$prefix/bin/traverse-sheet" "$root/tests/data/sheet-small.csv" -o "$tmp/sheet.csv" -o "$tmp/sheet.pdf" ||
  fail "the installed traverse-sheet failed on tests/data/sheet-small.csv"
# The sheet's own tests check the contents; here, one row per point of the book.
[ "$(cut -d, -f1 "$tmp/sheet.csv" | tr '\n' ' ')" = $'\xEF\xBB\xBFpoint A 导1 B ' ] ||
  fail "the installed traverse-sheet wrote another CSV: $(cat "$tmp/sheet.csv")"
[ "$(head -c5 "$tmp/sheet.pdf")" = %PDF- ] || fail "the installed traverse-sheet wrote no PDF"
# Qt and the workbook library only in the program it starts for those runs.
ldd "$prefix/bin/traverse-sheet" | grep -E 'Qt|xlsxwriter' >/dev/null && fail "the installed traverse-sheet links Qt or libxlsxwriter"
"$prefix/bin/traverse-sheet" "$root/tests/data/sheet-small.csv" -o "$tmp/sheet.xlsx" ||
  fail "the installed traverse-sheet wrote no .xlsx"

# The installed program must start and wait for its commands. With the
# benchmarks' quit-after-first-paint plugin it also has to paint and end
# cleanly; without it, it has to be still running after two seconds.
plugins="$build/bench-plugins"
status=0
if compgen -G "$plugins/generic/*traverse_quit_after_start*" >/dev/null; then
  QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$plugins" QT_QPA_GENERIC_PLUGINS=traversequitafterstart \
    timeout 60 "$program" >"$tmp/start.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] && grep -q 'first paint' "$tmp/start.log" ||
    { cat "$tmp/start.log" >&2; fail "the installed program did not start, paint and end (status $status)"; }
else
  QT_QPA_PLATFORM=offscreen timeout 2 "$program" >"$tmp/start.log" 2>&1 || status=$?
  [ "$status" -eq 124 ] || { cat "$tmp/start.log" >&2; fail "the installed program ended at start (status $status)"; }
fi

# ---- cpack: the .deb
log=$(cpack --config "$build/CPackConfig.cmake" -B "$tmp/deb" 2>&1) || { echo "$log" >&2; fail "cpack failed"; }
deb="$tmp/deb/traverse-adjust_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$tmp/deb" >&2; fail "cpack did not write traverse-adjust_${version}_${arch}.deb"; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = traverse-adjust ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
[ "$(field Section)" = science ] || fail "Section is '$(field Section)'"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
[[ "$(field Maintainer)" =~ \.(invalid|example|localhost|test)\>$ ]] && fail "Maintainer '$(field Maintainer)' is a placeholder"
[ -n "$(field Description | head -n1)" ] || fail "no Description"
depends=", $(field Depends),"
# Every library a program names comes from a package the .deb depends on.
needed=()
for p in "${programs[@]}"; do
  for library in $(readelf -d "$prefix/bin/$p" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$prefix/bin/$p" | awk -v l="$library" '$1 == l { print $3 }')
    path=$(realpath "$path")
    # With merged /usr a library is known to dpkg under /lib or /usr/lib.
    package=$({ dpkg -S "$path" || dpkg -S "${path#/usr}"; } 2>/dev/null | head -n1 | sed 's/[:,].*//')
    [ -n "$package" ] || fail "no package holds $library ($path) of $p"
    needed+=("$package")
  done
done
for package in $(printf '%s\n' "${needed[@]}" | sort -u) qt6-translations-l10n; do
  [[ "$depends" == *", $package "* || "$depends" == *", $package,"* ]] || fail "Depends lacks $package: $depends"
done
[[ "$depends" == *", fonts-arphic-uming | fonts-noto-cjk,"* ]] || fail "Depends lacks the CJK font: $depends"
twice=$(field Depends | tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | sort | uniq -d)
[ -z "$twice" ] || fail "Depends names $twice more than once"

contents=$(dpkg-deb -c "$deb")
files=$(awk '$1 ~ /^-/ { sub(/^\.\/usr\//, "", $6); print $6 }' <<<"$contents" | sort)
check_file_list "the .deb" "$files"
while read -r mode owner _ _ _ path; do
  case "$path" in
    ./usr/bin/* | ./usr/libexec/traverse-adjust/*) want=-rwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
  esac
  [ "$mode" = "$want" ] && [ "$owner" = root/root ] || fail "$path in the .deb is $mode $owner, not $want root/root"
done < <(grep '^-' <<<"$contents")

unpacked="$tmp/unpacked"
dpkg-deb -x "$deb" "$unpacked"
for p in "${desktop_programs[@]}"; do
  check_desktop_entry "$unpacked/usr/share/applications/$p.desktop" "$p"
  check_icons "$unpacked/usr/share/icons/hicolor" "$p"
  check_metainfo "$unpacked/usr/$(metainfo_of "$p")" "$p"
  cmp -s "$unpacked/usr/share/applications/$p.desktop" "$root/packaging/$p.desktop" ||
    fail "the .deb's desktop entry differs from packaging/$p.desktop"
done
check_documents "$unpacked/usr/share/doc/traverse-adjust"

# lintian judges the rest: stripped programs, manual pages, permissions, the
# changelog's compression. No override file: a tag is fixed, not silenced.
command -v lintian >/dev/null || fail "lintian missing (apt-get install lintian)"
status=0
report=$(lintian --fail-on error,warning "$deb" 2>&1) || status=$?
report=$(grep -v '^running with root privileges' <<<"$report" || true)
[ "$status" -eq 0 ] || { echo "$report" >&2; fail "lintian finds errors or warnings in $(basename "$deb") (status $status)"; }
[ -z "$report" ] || echo "$report" >&2

echo "tests/install: ok (prefix install, program start, $(basename "$deb"))"
