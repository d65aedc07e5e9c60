#include "support/transcript.h"

#include <algorithm>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "script/scripted_run.h"

namespace traverse::test {
namespace {

constexpr std::string_view kKindNames[] = {"prompt", "answer", "field", "failure", "end"};

std::string_view KindName(Event::Kind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// "Text1".."Text22" as the field, nothing for any other text.
std::optional<Field> FieldOfName(std::string_view name) {
  for (int n = 1; n <= kFieldCount; ++n) {
    if (name == FieldName(static_cast<Field>(n))) return static_cast<Field>(n);
  }
  return std::nullopt;
}

}  // namespace

Event PromptEvent(std::string text) { return {Event::Kind::kPrompt, std::move(text)}; }
Event AnswerEvent(std::string text) { return {Event::Kind::kAnswer, std::move(text)}; }
Event FieldEvent(Field field, std::string text) {
  return {Event::Kind::kField, std::move(text), field};
}

std::ostream& operator<<(std::ostream& out, const Event& event) {
  out << KindName(event.kind);
  if (event.kind == Event::Kind::kField) out << '\t' << FieldName(event.field);
  if (event.kind != Event::Kind::kEnd) out << '\t' << EscapeTranscriptText(event.text);
  return out;
}

void Transcript::Add(Event event) {
  if (lastOnly_ && event.kind == Event::Kind::kField) {
    for (Event& e : events_) {
      if (e.kind == Event::Kind::kField && e.field == event.field) {
        e.text = std::move(event.text);
        return;
      }
    }
  } else if (lastOnly_ && event.kind != Event::Kind::kFailure) {
    return;
  }
  events_.push_back(std::move(event));
}

std::vector<std::string> Transcript::Lines() const {
  std::vector<std::string> out;
  out.reserve(events_.size());
  for (const Event& e : events_) {
    std::ostringstream line;
    line << e;
    out.push_back(line.str());
  }
  return out;
}

std::vector<std::string> Transcript::Prompts() const {
  std::vector<std::string> out;
  for (const Event& e : events_) {
    if (e.kind == Event::Kind::kPrompt) out.push_back(e.text);
  }
  return out;
}

std::vector<std::string> Transcript::History(Field field) const {
  std::vector<std::string> out;
  for (const Event& e : events_) {
    if (e.kind == Event::Kind::kField && e.field == field) out.push_back(e.text);
  }
  return out;
}

std::string Transcript::Last(Field field) const {
  for (auto e = events_.rbegin(); e != events_.rend(); ++e) {
    if (e->kind == Event::Kind::kField && e->field == field) return e->text;
  }
  return {};
}

bool Transcript::Written(Field field) const {
  return std::any_of(events_.begin(), events_.end(), [field](const Event& e) {
    return e.kind == Event::Kind::kField && e.field == field;
  });
}

bool Transcript::AnyFieldShowed(std::string_view piece) const {
  return std::any_of(events_.begin(), events_.end(), [piece](const Event& e) {
    return e.kind == Event::Kind::kField && e.text.find(piece) != std::string::npos;
  });
}

std::string Transcript::Failure() const {
  for (const Event& e : events_) {
    if (e.kind == Event::Kind::kFailure) return e.text;
  }
  return {};
}

std::string UnescapeTranscriptText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

std::optional<Event> ReadTranscriptLine(std::string_view line) {
  if (line.find('\r') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (parts.size() == 1 && parts[0] == "end") return Event{};
  if (parts.size() == 3 && parts[0] == "field") {
    const std::optional<Field> field = FieldOfName(parts[1]);
    if (!field) return std::nullopt;
    return FieldEvent(*field, UnescapeTranscriptText(parts[2]));
  }
  if (parts.size() != 2) return std::nullopt;
  for (Event::Kind kind : {Event::Kind::kPrompt, Event::Kind::kAnswer, Event::Kind::kFailure}) {
    if (parts[0] == KindName(kind)) return Event{kind, UnescapeTranscriptText(parts[1])};
  }
  return std::nullopt;
}

Transcript ReadTranscript(std::string_view text) {
  Transcript transcript;
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    ++number;
    std::optional<Event> event = ReadTranscriptLine(line);
    if (!event) {
      throw std::invalid_argument("transcript line " + std::to_string(number) +
                                  " is no event: " + std::string(line.substr(0, 200)));
    }
    transcript.Add(std::move(*event));
    start = end + 1;
  }
  return transcript;
}

Transcript ReadTranscriptFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::invalid_argument("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return ReadTranscript(text.str());
}

}  // namespace traverse::test
