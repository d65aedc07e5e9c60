#!/usr/bin/env bash
# Inside a D-Bus session (book_ci.sh runs it under dbus-run-session): starts the
# accessibility bus, traverse-book with a book, and reads its accessible names.
# Usage: book_atspi.sh TRAVERSE_BOOK FIELD_BOOK [NAME…]  (more names to find)
set -euo pipefail
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
bus=$!
"$1" "$2" >/dev/null 2>&1 &
book=$!
trap 'kill $book $bus 2>/dev/null || true' EXIT
# Debian's own Python: the AT-SPI bindings are its packages.
/usr/bin/python3 "$(dirname "$0")/book_atspi.py" "${@:3}"
