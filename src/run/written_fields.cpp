#include "run/written_fields.h"

namespace traverse {

std::string WrittenFields::PromptDialog(const std::string& message) {
  return ui_.PromptDialog(message);
}

void WrittenFields::SetFieldText(Field field, const std::string& text) {
  ui_.SetFieldText(field, text);
  written_[static_cast<std::size_t>(field) - 1] = true;
}

void WrittenFields::ShowFailure(const std::string& message) {
  for (int i = 1; i <= kFieldCount; ++i) {
    if (!written_[static_cast<std::size_t>(i) - 1]) SetFieldText(static_cast<Field>(i), "");
  }
  ui_.ShowFailure(message);
}

}  // namespace traverse
