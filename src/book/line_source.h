#pragma once
// The first part of the field-book reader: bytes in, lines of UTF-8 out.
//
// The encoding is found once: a UTF-16 byte-order mark (LE or BE) makes the
// file UTF-16 and a UTF-8 one makes it UTF-8. Otherwise lines are UTF-8 until
// the first line that is not, and that line and every later one are read as
// GB18030 (which holds GBK and GB2312) — provided no line before was UTF-8
// beyond ASCII, where both encodings agree. The first line beyond ASCII is
// taken for UTF-8 only when the bytes read after it (up to 64 KiB) are UTF-8
// too. Conversions are glibc's iconv.
// Lines end at LF; a CR before it is not part of the line.

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace traverse {

class LineSource {
 public:
  // `source` is the input as messages name it ("文件 book.csv", "标准输入").
  LineSource(std::istream& in, std::string source);
  ~LineSource();
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

  // The next line as UTF-8 without its end; false at the end of the input.
  // Throws FieldBookError for a line beyond kMaxLineBytes, input beyond
  // kMaxFieldBookBytes, a read error and bytes of no encoding tried.
  bool Next(std::string& line);

  std::size_t LineNumber() const { return lineNumber_; }
  std::size_t BytesRead() const { return bytes_; }
  // "UTF-8", "GB18030", "UTF-16LE" or "UTF-16BE": what the lines so far were.
  std::string_view Encoding() const;

 private:
  enum class Mode { kUtf8, kGb18030, kUtf16Le, kUtf16Be };
  class Converter;

  bool Fill();
  bool RawLine(std::string& line);
  bool DecodedLine(std::string& line);
  void Decode(std::string& line);
  bool Utf8Ahead() const;
  [[noreturn]] void Fail(std::size_t line, const std::string& what) const;

  std::istream& in_;
  std::string source_;
  Mode mode_ = Mode::kUtf8;
  bool started_ = false;
  bool utf8BeyondAscii_ = false;  // committed to UTF-8: no GB18030 from here on
  bool utf8Bom_ = false;
  std::unique_ptr<Converter> converter_;
  std::string raw_;  // bytes read and not yet taken
  std::size_t rawPos_ = 0;
  bool rawEnd_ = false;
  std::string decoded_;  // UTF-16 converted and not yet taken
  std::size_t decodedPos_ = 0;
  bool brokenAfterDecoded_ = false;
  std::size_t bytes_ = 0;
  std::size_t lineNumber_ = 0;
};

}  // namespace traverse
