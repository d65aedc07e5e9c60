#pragma once
// What the sheet tests share: field books from window answers, transcripts
// read back, files of tests/data.

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "book/field_book.h"
#include "script/scripted_run.h"

namespace traverse::test {

inline std::string DataPath(const std::string& name) { return std::string(TRAVERSE_DATA_DIR) + "/" + name; }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The values a window run takes from its answers: every value is the last one
// typed before a confirmation that does not read as zero.
inline FieldBook FieldBookOfAnswers(const std::vector<std::string>& answers) {
  std::size_t next = 0;
  const auto take = [&]() { return next < answers.size() ? answers[next++] : std::string(); };
  const auto isZero = [](const std::string& a) {
    const NumberReading r = ReadNumber(a);
    return r.kind == TextKind::kNumber && r.value == 0;
  };
  const auto confirmed = [&]() {
    std::string value = take();
    while (isZero(take())) value = take();
    return value;
  };
  FieldBook book;
  const std::size_t n = static_cast<std::size_t>(ReadNumber(take()).value);
  book.xa = confirmed();
  book.ya = confirmed();
  book.xb = confirmed();
  book.yb = confirmed();
  book.ta = confirmed();
  book.tb = confirmed();
  for (std::size_t k = 0; k <= n; ++k) {
    FieldBookStation s;
    s.name = take();
    s.angle = confirmed();
    if (k < n) s.side = confirmed();
    book.stations.push_back(s);
  }
  return book;
}

// Answers that type `book` into the window, each value confirmed at once and
// every point listed.
inline std::vector<std::string> AnswersOfFieldBook(const FieldBook& book) {
  const std::size_t n = book.stations.size() - 1;
  std::vector<std::string> a = {GeneralText(static_cast<double>(n))};
  for (const std::string* v : {&book.xa, &book.ya, &book.xb, &book.yb, &book.ta, &book.tb}) {
    a.push_back(*v);
    a.push_back("");
  }
  for (std::size_t k = 0; k <= n; ++k) {
    const FieldBookStation& s = book.stations[k];
    a.insert(a.end(), {s.name, s.angle, ""});
    if (k < n) a.insert(a.end(), {s.side, ""});
  }
  for (std::size_t k = 0; k <= n; ++k) a.push_back("");
  return a;
}

inline std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

// What a window run showed: the listed coordinates in order, the last text
// of every field, the failure message.
struct WindowResult {
  std::vector<std::string> x, y;
  std::map<std::string, std::string> fields;
  std::string failure;
  bool ended = false;
};

inline WindowResult ReadTranscript(const std::string& transcript) {
  WindowResult w;
  for (const std::string& line : Lines(transcript)) {
    if (line == "end") w.ended = true;
    if (line.rfind("failure\t", 0) == 0) w.failure = Unescape(line.substr(8));
    if (line.rfind("field\t", 0) != 0) continue;
    const std::size_t tab = line.find('\t', 6);
    const std::string name = line.substr(6, tab - 6);
    const std::string text = Unescape(line.substr(tab + 1));
    if (name == "Text11") w.x.push_back(text);
    if (name == "Text12") w.y.push_back(text);
    w.fields[name] = text;
  }
  return w;
}

inline WindowResult RunWindow(const std::vector<std::string>& answers) {
  std::string script;
  for (const std::string& a : answers) script += a + "\n";
  std::istringstream in(script);
  std::ostringstream out;
  Replay(in, out);
  return ReadTranscript(out.str());
}

}  // namespace traverse::test
