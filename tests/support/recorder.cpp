#include "support/recorder.h"

#include <optional>
#include <utility>

#include "run/run_computation.h"

namespace traverse::test {
namespace {

class RecordingWindow : public UserInterface {
 public:
  RecordingWindow(AnswerSource answers, RecordedRun& run) : answers_(std::move(answers)), run_(run) {}

  std::string PromptDialog(const std::string& message) override {
    ++run_.prompts;
    run_.Add(PromptEvent(message));
    std::optional<std::string> answer = answers_();
    if (!answer) throw AnswersExhausted{};
    run_.Add(AnswerEvent(*answer));
    return std::move(*answer);
  }

  void SetFieldText(Field field, const std::string& text) override {
    run_.Add(FieldEvent(field, text));
  }

  void ShowFailure(const std::string& message) override {
    run_.Add({Event::Kind::kFailure, message});
    failed_ = true;
  }

  bool Failed() const { return failed_; }

 private:
  AnswerSource answers_;
  RecordedRun& run_;
  bool failed_ = false;
};

RecordedRun Run(AnswerSource answers, bool keepAll) {
  RecordedRun run;
  if (!keepAll) run.KeepLastTextsOnly();
  RecordingWindow window(std::move(answers), run);
  try {
    RunComputation(window);
    run.end = window.Failed() ? ReplayEnd::kFailure : ReplayEnd::kEnd;
    if (run.end == ReplayEnd::kEnd) run.Add({});
  } catch (const AnswersExhausted&) {
    run.end = ReplayEnd::kAnswersRanOut;
  }
  return run;
}

}  // namespace

RecordedRun RunAnswers(const std::vector<std::string>& answers) {
  std::size_t next = 0;
  return Run(
      [&answers, &next]() -> std::optional<std::string> {
        if (next == answers.size()) return std::nullopt;
        return answers[next++];
      },
      true);
}

RecordedRun RunGenerated(AnswerSource answers) { return Run(std::move(answers), false); }

}  // namespace traverse::test
