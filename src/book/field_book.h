#pragma once
// The field book: a comma- or tab-separated text file with one start row, one
// end row and the station rows from A to B (see --help). Values stay the texts
// as written; the computation reads them with the window's own functions.

#include <cstddef>
#include <functional>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace traverse {

struct FieldBookStation {
  std::string name;
  std::string angle;  // DDD.MMSS as written
  std::string side;   // metres as written; empty on the last station (B)
};

struct FieldBook {
  std::string xa, ya, ta;  // start row
  std::string xb, yb, tb;  // end row
  std::vector<FieldBookStation> stations;  // N + 1 rows, A first, B last
};

// A field book that cannot be read: the message names the file, the line and
// the column, and what was expected there.
class FieldBookError : public std::runtime_error {
 public:
  explicit FieldBookError(const std::string& message) : std::runtime_error(message) {}
};

// The longest line read; a longer one is an error, not a memory exhaustion.
constexpr std::size_t kMaxLineBytes = 1000000;
// The most bytes read: a field book of 10^6 stations takes some 40 MB, and
// endless input (comments without end) stops here instead of running forever.
constexpr std::size_t kMaxFieldBookBytes = std::size_t{256} << 20;

// Called now and then while reading with the bytes and station rows so far.
using ReadProgress = std::function<void(std::size_t bytes, std::size_t stations)>;

// Reads a whole field book. `file_name` names the input in messages ("-" is
// shown as 标准输入). `size_bytes`, when known, lets the rows be reserved at
// once instead of moved as they grow. Throws FieldBookError.
FieldBook ReadFieldBook(std::istream& in, std::string_view file_name,
                        const ReadProgress& progress = nullptr, std::size_t size_bytes = 0);

// The reader's check of one value, named `what` ("边长"), without its place:
// empty when the text reads, else what is wrong with it. The book window
// checks each cell with these, so a cell and a file get the same words.
std::string NumberProblem(std::string_view text, const std::string& what);
std::string AngleProblem(std::string_view text, const std::string& what);

}  // namespace traverse
