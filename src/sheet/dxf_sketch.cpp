#include "sheet/dxf_sketch.h"

#include <iconv.h>

#include <algorithm>
#include "base/float_chars.h"  // std::to_chars of doubles, also under Emscripten
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace traverse {
namespace {

// Layer names stay ASCII: a CAD program takes no escape in a name, and a
// code page's bytes would tie the file to one.
constexpr std::string_view kTraverseLayer = "TRAVERSE";
constexpr std::string_view kPointLayer = "POINTS";
constexpr std::string_view kNameLayer = "NAMES";

// Shortest text that reads back as the same double.
std::string Number(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A name in the drawing's code page (ANSI_936, GBK: what CAD programs on a
// Chinese desktop read); a character GBK has not, or a broken sequence, as
// its \\U+XXXX escape (a surrogate pair beyond the BMP), which CAD programs
// decode whatever the code page.
std::string Encoded(std::string_view utf8) {
  std::string out;
  auto hex4 = [&out](std::uint32_t u) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\U+";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xFU];
  };
  iconv_t cd = iconv_open("GBK", "UTF-8");
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c >= 0x20 ? c : '?');
      ++i;
      continue;
    }
    const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    std::uint32_t u = len == 4 ? c & 0x07U : len == 3 ? c & 0x0FU : c & 0x1FU;
    bool ok = len != 0 && i + len <= utf8.size();
    for (std::size_t j = 1; ok && j < len; ++j) {
      const auto cc = static_cast<unsigned char>(utf8[i + j]);
      ok = (cc & 0xC0U) == 0x80U;
      u = (u << 6) | (cc & 0x3FU);
    }
    if (!ok) {
      hex4(0xFFFD);
      ++i;
      continue;
    }
    char gbk[8];
    char* in = const_cast<char*>(utf8.data() + i);  // iconv's signature; the input is not written
    std::size_t in_left = len;
    char* to = gbk;
    std::size_t to_left = sizeof gbk;
    if (cd != reinterpret_cast<iconv_t>(-1) &&
        iconv(cd, &in, &in_left, &to, &to_left) != static_cast<std::size_t>(-1)) {
      out.append(gbk, sizeof gbk - to_left);
    } else if (u >= 0x10000) {
      hex4(0xD800 + ((u - 0x10000) >> 10));
      hex4(0xDC00 + ((u - 0x10000) & 0x3FFU));
    } else {
      hex4(u);
    }
    i += len;
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return out;
}

class Writer {
 public:
  explicit Writer(std::ostream& out) : out_(out) {}
  void Tag(int code, std::string_view value) {
    out_ << std::to_string(code) << '\n' << value << '\n';
  }
  void Tag(int code, double value) { Tag(code, Number(value)); }
  void Layer(std::string_view name) { Tag(8, name); }
  // DXF's X is east, Y north.
  void At(const DxfPoint& p, int offset = 0) {
    Tag(10 + offset, p.y);
    Tag(20 + offset, p.x);
    Tag(30 + offset, 0.0);
  }

 private:
  std::ostream& out_;
};

void Polyline(Writer& w, const std::vector<DxfPoint>& points, bool closed, std::string_view layer) {
  w.Tag(0, "POLYLINE");
  w.Layer(layer);
  w.Tag(66, "1");
  w.Tag(10, 0.0);
  w.Tag(20, 0.0);
  w.Tag(30, 0.0);
  w.Tag(70, closed ? "1" : "0");
  for (const DxfPoint& p : points) {
    w.Tag(0, "VERTEX");
    w.Layer(layer);
    w.At(p);
  }
  w.Tag(0, "SEQEND");
  w.Layer(layer);
}

}  // namespace

void WriteDxfSketch(const DxfSketch& sketch, std::ostream& out) {
  double min_x = std::numeric_limits<double>::infinity(), max_x = -min_x;
  double min_y = min_x, max_y = -min_x;
  for (const DxfPoint& p : sketch.points) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  const bool any = !sketch.points.empty();
  const double extent = any ? std::max(max_x - min_x, max_y - min_y) : 0.0;
  const double height = sketch.text_height > 0 ? sketch.text_height : std::max(extent / 50, 0.5);

  Writer w(out);
  w.Tag(0, "SECTION");
  w.Tag(2, "HEADER");
  w.Tag(9, "$ACADVER");
  w.Tag(1, "AC1009");
  w.Tag(9, "$DWGCODEPAGE");
  w.Tag(3, "ANSI_936");
  if (any) {
    w.Tag(9, "$EXTMIN");
    w.At({"", min_x, min_y, false});
    w.Tag(9, "$EXTMAX");
    w.At({"", max_x, max_y, false});
  }
  w.Tag(0, "ENDSEC");

  w.Tag(0, "SECTION");
  w.Tag(2, "TABLES");
  w.Tag(0, "TABLE");
  w.Tag(2, "LAYER");
  w.Tag(70, "3");
  const std::string_view colours[] = {"1", "7", "3"};  // red traverses, white points, green names
  const std::string_view layers[] = {kTraverseLayer, kPointLayer, kNameLayer};
  for (int i = 0; i < 3; ++i) {
    w.Tag(0, "LAYER");
    w.Tag(2, layers[i]);
    w.Tag(70, "0");
    w.Tag(62, colours[i]);
    w.Tag(6, "CONTINUOUS");
  }
  w.Tag(0, "ENDTAB");
  w.Tag(0, "ENDSEC");

  w.Tag(0, "SECTION");
  w.Tag(2, "ENTITIES");
  for (const DxfTraverse& t : sketch.traverses) {
    if (t.points.size() >= 2) Polyline(w, t.points, t.closed, kTraverseLayer);
  }
  for (const DxfPoint& p : sketch.points) {
    w.Tag(0, "POINT");
    w.Layer(kPointLayer);
    w.At(p);
    if (p.known) {
      // A triangle around the point, the mark of a control point on a plan.
      const double r = height * 0.6;
      Polyline(w,
               {{"", p.x + r, p.y, false},
                {"", p.x - r / 2, p.y - r * 0.8660254037844386, false},
                {"", p.x - r / 2, p.y + r * 0.8660254037844386, false}},
               true, kPointLayer);
    }
    w.Tag(0, "TEXT");
    w.Layer(kNameLayer);
    w.At({"", p.x + height * 0.5, p.y + height * 0.8, false});
    w.Tag(40, height);
    w.Tag(1, Encoded(p.name));
  }
  w.Tag(0, "ENDSEC");
  w.Tag(0, "EOF");
}

}  // namespace traverse
