#pragma once
// The field book: a text file of rows of cells, one start row, one end row
// and the station rows from A to B (see --help and the guide), as a
// spreadsheet or a text editor writes it. Values stay the texts as written;
// the computation reads them with the window's own functions.
//
// The reader has three parts: book/line_source.h (bytes and encodings to
// lines), book/cell_splitter.h (a line to cells) and the row grammar here.

#include <cstddef>
#include <functional>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "book/field_book_error.h"
#include "book/settings.h"
#include "survey/traverse_forms.h"
#include "book/height_rows.h"

namespace traverse {

// Which turning angle the book records: the left angle (the window's) or the
// right angle, whose left angle is 360° − it (LeftAngleOfRight).
enum class AngleKind { kLeft, kRight };

struct FieldBookStation {
  std::string name;
  std::string angle;  // DDD.MMSS as written: a right angle in a book of right angles
  std::string side;   // metres as written; empty on the last station (B)
  std::string remark{};  // the cell after the side, as written
  std::size_t line = 0;  // of the file; 0 for a book not read from one
};

// ---- A job: known points, traverses of any form, the sheet's header ---------
// A book with a `known` or a `traverse` row is a job; its traverses are in
// `traverses` (a job without `traverse` rows has one connecting traverse made
// from its start, end and station rows) and the fields above stay empty.

struct FieldBookKnown {
  std::string name, x, y, h;  // as written; h empty where the row has none
  std::size_t line = 0;
};

// A start or end row: a named point (and the point it sights), or today's
// three numbers with an optional height.
struct FieldBookEnd {
  bool given = false;
  bool named = false;
  std::string name, sighted;  // named: the point and its backsight/foresight ("" if none)
  std::string x, y, azimuth, h;  // numbers as written
  std::size_t line = 0;
};

struct FieldBookTraverse {
  TraverseForm form = TraverseForm::kConnecting;
  std::string title;
  std::size_t line = 0;  // of its traverse row; 0 for the one a book without them has
  FieldBookEnd start, end;
  std::vector<FieldBookStation> stations;  // angle "" where the form has none
};

struct FieldBookHeader {
  std::string key;    // "project", "date", … whichever language the row used
  std::string label;  // "工程名称", "日期", …
  std::string value;
  std::size_t line = 0;
};

// The header rows a sheet prints (blank lines to sign when absent).
struct HeaderKey {
  const char* keyword;
  const char* label;
};
const std::vector<HeaderKey>& HeaderKeys();

struct FieldBook {
  std::string xa, ya, ta;  // start row
  std::string xb, yb, tb;  // end row
  std::vector<FieldBookStation> stations;  // N + 1 rows, A first, B last
  AngleKind angle_kind = AngleKind::kLeft;
  // Where the book came from, for messages and the sheet's notes; empty and
  // 0 for a book not read from a file.
  std::string source{};    // "文件 book.csv" or "标准输入"
  std::string encoding{};  // "UTF-8", "GB18030", "UTF-16LE", "UTF-16BE"
  std::string encoding_note{};  // why, for a file that reads both as UTF-8 and GB18030
  std::size_t start_line = 0, end_line = 0;
  // The settings rows (`grade,一级`, `等级,一级`) and traverse-book's setting
  // comments (`# 等级：一级`) above the first station, in the book's order;
  // each value already read by ApplySetting.
  std::vector<BookSetting> settings{};
  // A job (see below); all empty for a book of today's rows.
  std::vector<FieldBookKnown> known{};
  std::vector<FieldBookTraverse> traverses{};
  std::vector<FieldBookHeader> header{};
  bool IsJob() const { return !traverses.empty(); }
  HeightRows heights{};  // the height rows (book/height_rows.h)
};

// Called now and then while reading with the bytes and station rows so far.
using ReadProgress = std::function<void(std::size_t bytes, std::size_t stations)>;

// Reads a whole field book. `file_name` names the input in messages ("-" is
// shown as 标准输入). `size_bytes`, when known, lets the rows be reserved at
// once instead of moved as they grow. `encoding` "UTF-8" or "GB18030" reads
// a file without a byte-order mark so, else it is found (book/line_source.h).
// Throws FieldBookError.
FieldBook ReadFieldBook(std::istream& in, std::string_view file_name,
                        const ReadProgress& progress = nullptr, std::size_t size_bytes = 0,
                        std::string_view encoding = {});

// The reader's check of one value, named `what` ("边长"), without its place:
// empty when the text reads, else what is wrong with it. The book window
// checks each cell with these, so a cell and a file get the same words.
std::string NumberProblem(std::string_view text, const std::string& what);
std::string AngleProblem(std::string_view text, const std::string& what);

// ---- Warnings: what is plainly mistyped, never a changed number -------------

enum class FieldBookRow { kStart, kEnd, kStation };
enum class FieldBookCell { kName, kAngle, kSide, kX, kY, kAzimuth };

// The column of a cell as a spreadsheet counts it: the kind is column 1.
std::size_t ColumnOf(FieldBookCell cell);

struct FieldBookWarning {
  FieldBookRow row = FieldBookRow::kStation;
  std::size_t station = 0;  // index into FieldBook::stations for a station row
  FieldBookCell cell = FieldBookCell::kAngle;
  std::string message;      // Chinese, one sentence without its place
};

// Minutes or seconds of 60 or more, an angle of 360° or more (the azimuths
// and the station angles), a side of zero, a negative one or one over 10 km,
// a point name used twice. Nothing here changes a value: the computation goes
// on as the window's would.
std::vector<FieldBookWarning> CheckFieldBook(const FieldBook& book);

// A closure fβ near ±180° or ±360° (fb in seconds) says that TA or TB was
// taken in the reverse direction: one warning at TB, or none.
std::vector<FieldBookWarning> CheckAngleClosure(double fb_sec);

// "文件 book.csv 第 5 行第 3 列：<message>。" for a book read from a file,
// "测站 3（P2）的转角：<message>。" for one that was not.
std::string PlacedWarning(const FieldBook& book, const FieldBookWarning& warning);

// The left angle 360° − `right` as packed DDD.MMSS text, formed digit by digit
// from the text as written (a text the window reads otherwise, "１５０.２",
// "1.502e2", is first written as the shortest decimal of the number the
// window reads). Minutes and seconds come out below 60, the decimals of the
// second as many as written: "150.2015" → "209.3945", "90" → "270.0000".
// A text that is no number comes back as it is, for the window's reading to
// refuse; one of kMaxRightAngle or more throws FieldBookError.
std::string LeftAngleOfRight(std::string_view right);
// Degrees of a right angle whose seconds still fit a 64-bit count.
constexpr double kMaxRightAngle = 1e12;

}  // namespace traverse
