#pragma once
// The one failure path of a run: thrown at the failing step, caught once by
// RunComputation, which shows the message and returns to idle. The builders
// below give every message the same shape: what failed, which value, what was
// typed, and what to do next.

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace traverse {

// what() is the reason and, on a line of its own, the window's advice on how
// to start again; reason() alone serves a program without that window.
class RunFailure : public std::runtime_error {
 public:
  explicit RunFailure(const std::string& message) : std::runtime_error(message), reason_(message) {}
  RunFailure(const std::string& reason, const std::string& advice)
      : std::runtime_error(reason + advice), reason_(reason) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// `what` names the value as a surveyor would ("第 2 条观测边长 S2").
RunFailure TypeMismatch(std::string_view what, std::string_view typed);
RunFailure TypedOverflow(std::string_view what, std::string_view typed);
RunFailure ComputedOverflow(std::string_view what);
RunFailure DivisionByZero(std::string_view reason);
RunFailure OutOfMemory();
// Anything else that stops a run: no user should ever meet it, and if one
// does, the message is still Chinese and says what to do next.
RunFailure InternalFailure();

// A failure of some other kind: `parts` joined, then what to do next, like
// every message above.
RunFailure FailureOf(std::initializer_list<std::string_view> parts);

// Every computed result goes through one of these: a result that left the
// range of a double (inf or nan) is the overflow failure of the step that
// produced it, named by `what` and `detail` ("计算<what><detail>时…"); any other
// value is returned as it is. The message is built only on failure.
double Finite(double value, std::string_view what, std::string_view detail = {});
// The same for a step of side k: the message ends with "（第 k 条边）".
double FiniteOnSide(double value, std::string_view what, std::size_t k);

// The typed text as the message quotes it: at most 40 characters, so that an
// answer of thousands of characters still gives a readable message box.
std::string QuoteTyped(std::string_view typed);
// QuoteTyped for a name the sheet's programs quote in a message: line and
// other controls (C0, C1, U+2028, U+2029) become spaces, and a name holding a
// bidirectional mark is isolated (U+2068 … U+2069, its own isolates closed,
// a stray U+2069 a space) so that it cannot turn the rest of the sentence
// around ("第 13 行" shown as "行 31"). The window keeps QuoteTyped.
std::string QuoteName(std::string_view typed);

}  // namespace traverse
