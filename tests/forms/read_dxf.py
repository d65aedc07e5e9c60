"""Reads a DXF with ezdxf and prints what a CAD user would see, as JSON."""
import json
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1])
out = {"layers": sorted(layer.dxf.name for layer in doc.layers), "polylines": [], "points": [], "texts": []}
for e in doc.modelspace():
    kind = e.dxftype()
    if kind == "POLYLINE":
        out["polylines"].append({"layer": e.dxf.layer, "closed": e.is_closed,
                                 "vertices": [[v.dxf.location.x, v.dxf.location.y] for v in e.vertices]})
    elif kind == "POINT":
        out["points"].append({"layer": e.dxf.layer, "at": [e.dxf.location.x, e.dxf.location.y]})
    elif kind == "TEXT":
        out["texts"].append({"layer": e.dxf.layer, "text": e.plain_text()})
print(json.dumps(out, ensure_ascii=False))
