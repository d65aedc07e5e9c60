#pragma once
// What a run showed, event by event: recorded from a run (support/recorder.h)
// or read back from a transcript of traverse-replay. Both give the same events,
// so a test asks the same questions of either.

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/user_interface.h"

namespace traverse::test {

struct Event {
  enum class Kind { kPrompt, kAnswer, kField, kFailure, kEnd };
  Kind kind = Kind::kEnd;
  std::string text;           // the prompt, answer, field text or message
  Field field = Field::Text1;  // for kField only

  friend bool operator==(const Event& a, const Event& b) {
    return a.kind == b.kind && a.text == b.text && (a.kind != Kind::kField || a.field == b.field);
  }
  friend bool operator!=(const Event& a, const Event& b) { return !(a == b); }
};

Event PromptEvent(std::string text);
Event AnswerEvent(std::string text);
Event FieldEvent(Field field, std::string text);

// As a line of a transcript, the way a failed check prints an event.
std::ostream& operator<<(std::ostream& out, const Event& event);

class Transcript {
 public:
  void Add(Event event);
  // Keeps only the last text of each field and the failure: the memory of a
  // run with millions of prompts stays that of its fields.
  void KeepLastTextsOnly() { lastOnly_ = true; }

  const std::vector<Event>& Events() const { return events_; }
  // The events as traverse-replay writes them, one line each (no newline).
  std::vector<std::string> Lines() const;
  std::vector<std::string> Prompts() const;
  // Every text written to `field`, in order.
  std::vector<std::string> History(Field field) const;
  // The text the field shows at the end; "" if it was never written.
  std::string Last(Field field) const;
  bool Written(Field field) const;
  // True if any field ever showed `piece`.
  bool AnyFieldShowed(std::string_view piece) const;
  // The message of the failure, "" if the run did not fail.
  std::string Failure() const;

 private:
  std::vector<Event> events_;
  bool lastOnly_ = false;
};

// A text of a transcript as it was: \\, \t, \n and \r undone.
std::string UnescapeTranscriptText(std::string_view text);

// One transcript line (without its newline) as an event; nothing for a line
// that is no event of the transcript format, a raw carriage return included.
std::optional<Event> ReadTranscriptLine(std::string_view line);

// A whole transcript; a line that is no event throws std::invalid_argument
// naming it.
Transcript ReadTranscript(std::string_view text);
Transcript ReadTranscriptFile(const std::string& path);

}  // namespace traverse::test
