#include "entry/confirmed_entry.h"

#include "base/number_text.h"
#include "base/run_failure.h"

namespace traverse {
namespace {

// A confirmation answered with something that is neither empty nor a number.
RunFailure ConfirmationNotUnderstood(std::string_view confirmationPrompt, std::string_view answer) {
  // The prompts are long; their question ends at the first "?".
  const std::size_t q = confirmationPrompt.find('?');
  const std::string_view question =
      q == std::string_view::npos ? confirmationPrompt : confirmationPrompt.substr(0, q + 1);
  return FailureOf({"类型不匹配：对确认提示“", question, "”的回答", QuoteTyped(answer),
                    "既不是空白也不是数值（输入正确请直接按 Enter 键，输入错误请输入 0）。"});
}

std::string EchoText(const Echo& echo, const std::string& value) {
  return echo.prefix + FixedText(value, echo.decimals);
}

enum class Verdict { kConfirmed, kWrong };

Verdict Judge(const std::string& answer, const std::string& prompt) {
  if (answer.empty()) return Verdict::kConfirmed;
  const NumberReading reading = ReadNumber(answer);
  switch (reading.kind) {
    case TextKind::kNumber:
      return reading.value == 0 ? Verdict::kWrong : Verdict::kConfirmed;
    case TextKind::kOutOfRange:
      throw TypedOverflow("对确认提示的回答", answer);
    case TextKind::kNotANumber:
      break;
  }
  throw ConfirmationNotUnderstood(prompt, answer);
}

}  // namespace

std::string ConfirmedEntry(UserInterface& ui, const EntryPrompts& prompts, Field field,
                           const Echo& echo, const Echo& confirmedEcho) {
  std::string value = ui.PromptDialog(prompts.entry);
  ui.SetFieldText(field, EchoText(echo, value));
  const std::string* question = &prompts.confirmation;
  while (Judge(ui.PromptDialog(*question), *question) == Verdict::kWrong) {
    value = ui.PromptDialog(prompts.reentry);
    ui.SetFieldText(field, EchoText(echo, value));
    question = &prompts.reconfirmation;
  }
  ui.SetFieldText(field, EchoText(confirmedEcho, value));
  return value;
}

}  // namespace traverse
