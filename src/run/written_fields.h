#pragma once
// The boundary as a run sees it: everything passes on to the real one, and the
// fields the run has written are remembered, so that a failed run leaves only
// its own values in the window.

#include <array>
#include <string>

#include "base/user_interface.h"

namespace traverse {

class WrittenFields : public UserInterface {
 public:
  explicit WrittenFields(UserInterface& ui) : ui_(ui) {}

  std::string PromptDialog(const std::string& message) override;
  void SetFieldText(Field field, const std::string& text) override;
  // First writes the empty text into every field this run has not written, in
  // field-number order, whatever it shows: the previous run's values there
  // would read as if they belonged to this one. Then shows the failure.
  void ShowFailure(const std::string& message) override;

 private:
  UserInterface& ui_;
  std::array<bool, kFieldCount> written_{};
};

}  // namespace traverse
