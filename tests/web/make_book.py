#!/usr/bin/env python3
"""A field book of N stations for the benchmark and the browser tests: a
wandering traverse of 100-200 m sides whose end row is where the typed values
lead, a few centimetres off, so it closes as a real one does.
    make_book.py N > book.csv"""
import math
import random
import sys

n = int(sys.argv[1])
rng = random.Random(7)


def packed(deg):
    d = int(deg)
    m_full = (deg - d) * 60
    m = int(m_full)
    s = round((m_full - m) * 60)
    if s == 60:
        s, m = 0, m + 1
    if m == 60:
        m, d = 0, d + 1
    return f"{d}.{m:02d}{s:02d}", d + m / 60 + s / 3600


# The arrival at A is TA + 180°; each side turns by its angle − 180°.
x, y, az = 1000.0, 2000.0, 225.0
rows = []
for k in range(n + 1):
    text, angle = packed(180 + rng.uniform(-25, 25))
    az = (az + angle - 180) % 360
    if k < n:
        side = round(rng.uniform(100, 200), 3)
        x += side * math.cos(math.radians(az))
        y += side * math.sin(math.radians(az))
        rows.append(f"station,P{k},{text},{side}")
    else:
        rows.append(f"station,P{k},{text}")
tb, _ = packed(az)
x += rng.uniform(-0.05, 0.05)
y += rng.uniform(-0.05, 0.05)
print("start,1000,2000,45.0000")
print(f"end,{x:.3f},{y:.3f},{tb}")
print("\n".join(rows))
