#pragma once
// The command line of traverse-sheet, apart from main so that tests reach it.

#include <stdexcept>
#include <string>
#include <vector>

#include "book/sheet_table.h"

namespace traverse {

struct CommandLine {
  bool help = false;
  std::string input;                 // "-" is standard input
  std::vector<std::string> outputs;  // none: the text table on standard output
  SheetOptions options;
};

// A command line that cannot be used: the message says what was wrong.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// args without the program name. Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// "3+2", "3mm+2ppm", "3 mm + 2 ppm"; throws UsageError.
DistanceSigma ParseDistanceSigma(const std::string& text);

// The one-line usage and the whole --help text, Chinese.
extern const char* const kUsage;
std::string HelpText();

}  // namespace traverse
