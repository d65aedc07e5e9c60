#pragma once
// The first part of the field-book reader: bytes in, lines of UTF-8 out.
//
// The whole input is read first (it is capped at kMaxFieldBookBytes, and a
// line beyond kMaxLineBytes stops the reading at once), so that the encoding
// is decided on the whole file, never on its first lines:
// - a UTF-16 byte-order mark (LE or BE) makes it UTF-16, a UTF-8 one UTF-8;
// - a file whose bytes are half zeros on one side is UTF-16 without a mark;
// - else it is UTF-8 or GB18030 (which holds GBK and GB2312), whichever the
//   whole file is valid in. Many GB18030 names are valid UTF-8 too (平台 reads
//   as "ƽ̨"); a file valid in both is read the way that gives what a field
//   book holds, CJK and ASCII, rather than Latin-extended letters and
//   combining marks, and EncodingNote() says so. `encoding` ("UTF-8" or
//   "GB18030", any case) decides instead.
// Lines end at LF, a CR before it not being part of the line; a file with
// CRs and no LF at all (Excel for Mac) has its lines end at CR.
// Conversions are glibc's iconv.

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace traverse {

class LineSource {
 public:
  // `source` is the input as messages name it ("文件 book.csv", "标准输入").
  // `encoding` empty: found as above. Throws FieldBookError for an encoding
  // other than UTF-8 or GB18030.
  LineSource(std::istream& in, std::string source, std::string_view encoding = {});
  ~LineSource();
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

  // The next line as UTF-8 without its end; false at the end of the input.
  // Throws FieldBookError for a line beyond kMaxLineBytes, input beyond
  // kMaxFieldBookBytes, a read error and bytes of no encoding tried.
  bool Next(std::string& line);

  std::size_t LineNumber() const { return lineNumber_; }
  // Of the input taken as lines so far (of its UTF-8 text for UTF-16).
  std::size_t BytesRead() const { return pos_; }
  // "UTF-8", "GB18030", "UTF-16LE" or "UTF-16BE".
  std::string_view Encoding() const;
  // For a file that reads as UTF-8 and as GB18030 and was not told which:
  // which was chosen and how to choose the other, Chinese; else empty.
  const std::string& EncodingNote() const { return note_; }

 private:
  enum class Mode { kUtf8, kGb18030, kUtf16Le, kUtf16Be };
  class Converter;

  void ReadAll();
  void Choose();
  void ChooseUtf8OrGb18030(std::size_t body);
  void ConvertUtf16(std::size_t body, bool mark);
  std::size_t LineOf(std::size_t offset) const;
  [[noreturn]] void Fail(std::size_t line, const std::string& what) const;

  std::istream& in_;
  std::string source_;
  std::string told_;  // the encoding asked for, upper case; empty: found
  Mode mode_ = Mode::kUtf8;
  bool started_ = false;
  std::string text_;  // the whole input; UTF-8 already for UTF-16
  std::size_t pos_ = 0;
  char end_ = '\n';
  std::unique_ptr<Converter> gb18030_;
  std::string note_;
  std::size_t lineNumber_ = 0;
};

}  // namespace traverse
