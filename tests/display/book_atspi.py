"""Finds traverse-book on the AT-SPI bus and checks that each control a
screen reader must reach is there under its Chinese name."""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

WANTED = ["测站记录", "已知点", "计算表", "结论", "导线略图", "严密平差"]


def names(node, found, depth=0):
    if node is None or depth > 40:
        return
    try:
        name = node.get_name()
        count = node.get_child_count()
    except Exception:  # a control that went away while being read
        return
    if name:
        found.add(name)
    for i in range(count):
        names(node.get_child_at_index(i), found, depth + 1)


def main():
    found = set()
    for _ in range(100):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() in ("traverse-book", "导线计算表"):
                found = set()
                names(app, found)
        if all(w in found for w in WANTED):
            print("tests/display/book: accessible names: " + " ".join(WANTED))
            return 0
        time.sleep(0.2)
    missing = [w for w in WANTED if w not in found]
    print("missing accessible names: %s; found: %s" % (missing, sorted(found)), file=sys.stderr)
    return 1


sys.exit(main())
