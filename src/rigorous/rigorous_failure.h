#pragma once
// Why the least-squares cross-check could not be made. The classical result
// does not depend on it: a caller shows what() in place of the rigorous part.

#include <stdexcept>
#include <string>

namespace traverse {

// The message is Chinese, says which value or which property of the
// geometry stops the adjustment and what to check.
class RigorousFailure : public std::runtime_error {
 public:
  explicit RigorousFailure(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace traverse
