"""Finds traverse-book on the AT-SPI bus and checks that each control a
screen reader must reach is there under its Chinese name, and that the
verdict's own words (not only its name 结论) can be read."""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# More names to find may follow on the command line (a job's panes).
WANTED = ["测站记录", "已知点", "计算表", "结论", "导线略图", "严密平差", "高程观测", "高程"] + sys.argv[1:]


def names(node, found, said, depth=0):
    if node is None or depth > 40:
        return
    try:
        name = node.get_name()
        count = node.get_child_count()
        if name == "结论":
            said.append(node.get_description() or "")
    except Exception:  # a control that went away while being read
        return
    if name:
        found.add(name)
    for i in range(count):
        names(node.get_child_at_index(i), found, said, depth + 1)


def main():
    found = set()
    said = []
    for _ in range(100):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() in ("traverse-book", "导线计算表"):
                found = set()
                said = []
                names(app, found, said)
        # The station example computes: the verdict says whether it is graded.
        verdict = [d for d in said if "结论" in d or "不评定" in d]
        if all(w in found for w in WANTED) and verdict:
            print("tests/display/book: accessible names: " + " ".join(WANTED))
            print("tests/display/book: the verdict reads: " + verdict[0])
            return 0
        time.sleep(0.2)
    missing = [w for w in WANTED if w not in found]
    print("missing accessible names: %s; found: %s; the verdict read: %s" % (missing, sorted(found), said),
          file=sys.stderr)
    return 1


sys.exit(main())
