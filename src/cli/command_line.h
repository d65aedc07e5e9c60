#pragma once
// The command line of traverse-sheet: one table of options, the settings
// (book/settings.h) among them, each declared once with its name, value, check
// and help; the usage line and --help are made from it. Apart from main so
// that tests reach it.

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "book/settings.h"
#include "book/sheet_table.h"
#include "cli/sheet_output.h"

namespace traverse {

struct CommandLine {
  bool help = false;
  std::string input;            // "-" is standard input
  std::vector<Output> outputs;  // none: the text table on standard output
  std::string encoding;         // "UTF-8" or "GB18030"; empty: found from the whole file
  SheetOptions options;
  bool cass_utf8 = false;  // --encoding utf-8: the .dat outputs in UTF-8
};

// A command line that cannot be used: what() says what was wrong, in one
// sentence.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& clause) : std::runtime_error(AsSentence(clause)) {}
};

// One option of the table. `value` names the option's value in the usage and
// help; empty for a switch. `apply` checks the value and stores it; it throws
// UsageError naming the option and what was typed.
struct OptionRow {
  std::vector<std::string> names;  // "-o", "--output"
  std::string value;
  bool repeatable = false;
  std::string help;  // lines without indentation
  std::function<void(CommandLine&, const std::string& value)> apply;
};

const std::vector<OptionRow>& OptionTable();

// args without the program name. Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// "3+2", "3mm+2ppm", "3 mm + 2 ppm", each of the two 0 or within the bounds above;
// throws UsageError.
DistanceSigma ParseDistanceSigma(const std::string& text);

// The one-line usage and the whole --help text, Chinese.
std::string UsageLine();
std::string HelpText();

}  // namespace traverse
