#include "script/scripted_run.h"

#include <istream>
#include <streambuf>
#include <ostream>

#include "run/run_computation.h"

namespace traverse {

std::string EscapeTranscriptText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

ScriptedInterface::ScriptedInterface(AnswerSource answers, std::ostream& transcript)
    : answers_(std::move(answers)), out_(transcript) {}

std::string ScriptedInterface::PromptDialog(const std::string& message) {
  out_ << "prompt\t" << EscapeTranscriptText(message) << '\n';
  std::optional<std::string> answer = answers_();
  if (!answer) throw AnswersExhausted{};
  out_ << "answer\t" << EscapeTranscriptText(*answer) << '\n';
  return std::move(*answer);
}

void ScriptedInterface::SetFieldText(Field field, const std::string& text) {
  out_ << "field\t" << FieldName(field) << '\t' << EscapeTranscriptText(text) << '\n';
}

void ScriptedInterface::ShowFailure(const std::string& message) {
  failed_ = true;
  out_ << "failure\t" << EscapeTranscriptText(message) << '\n';
}

namespace {

// Thrown by the answer source at an over-long line; like AnswersExhausted it
// is no failure of the run and passes through RunComputation.
struct AnswerLineTooLong {};

// One line without its "\n" and one "\r" before it, read byte by byte so that
// an endless line (/dev/zero) costs no more than kMaxAnswerBytes + 1 bytes.
// False at the end of the input when no byte is left.
bool ReadAnswerLine(std::streambuf& in, std::string& line) {
  line.clear();
  for (;;) {
    const int c = in.sbumpc();
    if (c == std::char_traits<char>::eof()) {
      if (line.empty()) return false;
      break;
    }
    if (c == '\n') break;
    if (line.size() > kMaxAnswerBytes) throw AnswerLineTooLong{};  // even with a "\r" dropped
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kMaxAnswerBytes) throw AnswerLineTooLong{};
  return true;
}

}  // namespace

ReplayEnd Replay(std::istream& answers, std::ostream& transcript, std::size_t* line_number) {
  std::size_t lines = 0;
  AnswerSource next = [&answers, &lines]() -> std::optional<std::string> {
    std::string line;
    ++lines;
    if (!ReadAnswerLine(*answers.rdbuf(), line)) return std::nullopt;
    return line;
  };
  ScriptedInterface ui(next, transcript);
  try {
    RunComputation(ui);
  } catch (const AnswersExhausted&) {
    transcript.flush();
    return ReplayEnd::kAnswersRanOut;
  } catch (const AnswerLineTooLong&) {
    transcript.flush();
    if (line_number) *line_number = lines;
    return ReplayEnd::kLineTooLong;
  }
  if (ui.Failed()) {
    transcript.flush();
    return ReplayEnd::kFailure;
  }
  transcript << "end\n";
  transcript.flush();
  return ReplayEnd::kEnd;
}

int ExitStatus(ReplayEnd end) {
  switch (end) {
    case ReplayEnd::kEnd:
    case ReplayEnd::kFailure:
      return 0;
    case ReplayEnd::kAnswersRanOut:
      return 3;
    case ReplayEnd::kLineTooLong:
      return 2;
  }
  return 2;
}

}  // namespace traverse
