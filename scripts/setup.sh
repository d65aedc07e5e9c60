#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, only what is missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev libeigen3-dev
  libgeographiclib-dev  # the heights tests' independent projection and geodesics
  nlohmann-json3-dev  # the sheet's JSON output
  clang-14 libclang-rt-14-dev  # one version: libFuzzer and the sanitizer runtimes of that clang
  fonts-arphic-uming fonts-dejavu-core  # the PDF's Chinese face; its digits and ′ ″ marks
  libxlsxwriter-dev libreoffice-calc-nogui  # the .xlsx sheet; read back by the test
  zlib1g-dev  # a written workbook is inflated again to see that every part is whole
  unzip  # the tests list a written workbook's parts
  chromium poppler-utils python3  # the sheet's HTML and PDF checked
  python3-ezdxf  # the job's DXF read back by an independent reader
  emscripten node-acorn  # the web edition (node-acorn: Emscripten's JS optimizer); its tests run in chromium
  libfmt-dev libfast-float-dev  # the web build's double to text (fmt's shortest digits) and back, as fast as native
  xvfb xauth x11-utils xdotool
  xclip  # traverse-book's display test puts a 成果表 on the clipboard as a spreadsheet does
  locales qt6-translations-l10n
  dpkg-dev file time desktop-file-utils lintian appstream
  at-spi2-core dbus python3-pyatspi gir1.2-atspi-2.0  # traverse-book's accessible names read over AT-SPI
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The tests run the number texts and the window again where the number format
# writes a decimal comma.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the locale de_DE.UTF-8"
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
