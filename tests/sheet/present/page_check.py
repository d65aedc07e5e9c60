#!/usr/bin/env python3
"""Checks on what a browser or poppler made of the sheet (standard library only).

  page_check.py screenshot PNG ROWS    the page: not blank, the sketch's frame with
                                       its line colour inside, ROWS table rules above it
  page_check.py sketch PNG             a page with the sketch (its line colour)
  page_check.py dom DOM                no element a point name could have made
  page_check.py text PDFTEXT HTML      every point name and coordinate of the page in the text
  page_check.py beside OUT PNG...      the pictures side by side into OUT (for the README)
  page_check.py straight OUT N SIDE    a field book of N sides of SIDE m due east, closing exactly
"""
import html
import re
import struct
import sys
import zlib

FRAME = (0xF7, 0xF9, 0xFC)  # the sketch's background
LINE = (0x1F, 0x5F, 0xBF)   # the adjusted traverse


def fail(message):
    print("page_check: " + message, file=sys.stderr)
    sys.exit(1)


def read_png(path):
    """Rows of (r, g, b) tuples of an 8-bit, non-interlaced RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(path + " is no PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        fail("unexpected PNG format in " + path)
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = previous[i]
            corner = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, bpp)])
        previous = line
    return rows


def near(pixel, colour, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def not_blank(rows, path):
    width, height = len(rows[0]), len(rows)
    inked = sum(1 for row in rows for p in row if min(p) < 200)
    if inked < width * height // 200:
        fail("%s is blank: %d inked pixels" % (path, inked))


def line_pixels(rows, box):
    left, top, right, bottom = box
    return sum(1 for y in range(top, bottom + 1) for x in range(left, right + 1)
               if near(rows[y][x], LINE, 40))


def screenshot(path, table_rows):
    rows = read_png(path)
    not_blank(rows, path)
    width = len(rows[0])
    frame = [(x, y) for y, row in enumerate(rows) for x, p in enumerate(row) if near(p, FRAME, 1)]
    if not frame:
        fail("no sketch on the page (no pixel of its background)")
    left, right = min(x for x, _ in frame), max(x for x, _ in frame)
    top, bottom = min(y for _, y in frame), max(y for _, y in frame)
    if right - left < 400 or bottom - top < 250:
        fail("the sketch's box is only %dx%d" % (right - left, bottom - top))
    drawn = line_pixels(rows, (left, top, right, bottom))
    if drawn < 300:
        fail("only %d pixels of the traverse's colour inside the sketch" % drawn)
    outside = line_pixels(rows, (0, 0, width - 1, top - 1)) if top > 0 else 0
    if outside > 50:
        fail("%d pixels of the traverse's colour outside the sketch" % outside)
    # The table's horizontal rules: rows above the sketch dark over half the page.
    rules = sum(1 for y in range(top) if sum(1 for p in rows[y] if max(p) < 170) > width // 2)
    if rules < table_rows:
        fail("%d table rules above the sketch, expected at least %d" % (rules, table_rows))
    print("page: sketch %dx%d at (%d,%d), %d traverse pixels, %d table rules"
          % (right - left, bottom - top, left, top, drawn, rules))


def sketch(path):
    rows = read_png(path)
    not_blank(rows, path)
    drawn = line_pixels(rows, (0, 0, len(rows[0]) - 1, len(rows) - 1))
    if drawn < 100:
        fail("only %d pixels of the traverse's colour on %s" % (drawn, path))
    print("sketch page: %d traverse pixels" % drawn)


def dom(path):
    text = open(path, encoding="utf-8").read()
    tags = set(t.lower() for t in re.findall(r"<([A-Za-z][A-Za-z0-9]*)", text))
    ours = {"html", "head", "meta", "title", "style", "body", "h1", "h2", "h3", "p", "section", "table",
            "thead", "tbody", "tr", "th", "td", "span", "svg", "rect", "text", "line", "polyline",
            "polygon", "circle", "ellipse", "g"}
    if tags - ours:
        fail("the browser built elements no writer made: " + ", ".join(sorted(tags - ours)))
    if "&lt;script&gt;" not in text or "&lt;img" not in text:
        fail("the hostile names are not shown as text")
    print("dom: only the page's own elements")


def text(pdf_text_path, html_path):
    pdf = re.sub(r"\s+", "", open(pdf_text_path, encoding="utf-8").read())
    page = open(html_path, encoding="utf-8").read()
    rows = re.findall(r'<tr class="point"><td class="name">(.*?)</td>(.*?)</tr>', page)
    if not rows:
        fail("no point rows in " + html_path)
    for name, cells in rows:
        values = [html.unescape(name)] + [html.unescape(v) for v in re.findall(r"<td>(.*?)</td>", cells)
                                          if re.fullmatch(r"-?\d+\.\d{3}", v)]
        for value in values:
            if re.sub(r"\s+", "", value) not in pdf:
                fail("'%s' of point %s is not in the PDF's text" % (value, html.unescape(name)))
    for heading in ("附合导线坐标计算表", "辅助计算", "导线略图"):
        if heading not in pdf:
            fail(heading + " is not in the PDF's text")
    print("text: %d points with names and coordinates found" % len(rows))


def beside(out, paths):
    pictures = [read_png(p) for p in paths]
    height = max(len(p) for p in pictures)
    gap = 16
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for i, picture in enumerate(pictures):
            width = len(picture[0])
            row = picture[y] if y < len(picture) else [(255, 255, 255)] * width
            for p in row:
                raw.extend(p)
            if i + 1 < len(pictures):
                raw.extend(b"\xd0\xd0\xd0" * gap)
    width = sum(len(p[0]) for p in pictures) + gap * (len(pictures) - 1)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def straight(out, n, side):
    with open(out, "w") as f:
        f.write("start,0,0,0.0000\nend,0,%d,90.0000\n" % (n * side))
        for i in range(n + 1):
            f.write("station,P%d,%s%s\n" % (i, "90.0000" if i == 0 else "180.0000",
                                            ",%d" % side if i < n else ""))


if __name__ == "__main__":
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "screenshot":
        screenshot(sys.argv[2], int(sys.argv[3]))
    elif command == "sketch":
        sketch(sys.argv[2])
    elif command == "dom":
        dom(sys.argv[2])
    elif command == "text":
        text(sys.argv[2], sys.argv[3])
    elif command == "beside":
        beside(sys.argv[2], sys.argv[3:])
    elif command == "straight":
        straight(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        fail(__doc__)
