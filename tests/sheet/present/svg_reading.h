#pragma once
// Reading back what the sketch and the page wrote: elements by their opening
// text, attributes, numbers.

#include <cstdlib>
#include <string>
#include <vector>

namespace traverse::test {

// Every element whose text starts with `opening` (e.g. `<circle class="station"`),
// up to its closing '>'.
inline std::vector<std::string> Elements(const std::string& text, const std::string& opening) {
  std::vector<std::string> found;
  for (std::size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1)) {
    found.push_back(text.substr(at, text.find('>', at) - at + 1));
  }
  return found;
}

inline std::string Attribute(const std::string& element, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const std::size_t at = element.find(key);
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size();
  return element.substr(start, element.find('"', start) - start);
}

inline double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

inline double NumberAttribute(const std::string& element, const std::string& name) {
  return Number(Attribute(element, name));
}

struct Vertex {
  double x, y;
};

inline std::vector<Vertex> PolylinePoints(const std::string& element) {
  std::vector<Vertex> points;
  const std::string list = Attribute(element, "points");
  const char* p = list.c_str();
  char* end = nullptr;
  while (*p) {
    const double x = std::strtod(p, &end);
    if (end == p) break;
    p = end + 1;  // the comma
    const double y = std::strtod(p, &end);
    points.push_back({x, y});
    p = end;
    while (*p == ' ') ++p;
  }
  return points;
}

// The text between the element opened by `opening` and the next '<'.
inline std::string TextOf(const std::string& text, const std::string& opening) {
  const std::size_t at = text.find(opening);
  if (at == std::string::npos) return "";
  const std::size_t start = text.find('>', at) + 1;
  return text.substr(start, text.find('<', start) - start);
}

}  // namespace traverse::test
