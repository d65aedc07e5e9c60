#include "book/line_source.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "base/number_text.h"
#include "base/utf8.h"
#include "book/field_book.h"

namespace traverse {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 16;

std::string Count(std::size_t k) { return GeneralText(static_cast<double>(k)); }

}  // namespace

// One iconv descriptor to UTF-8, closed with its reader.
class LineSource::Converter {
 public:
  explicit Converter(const char* from) : cd_(iconv_open("UTF-8", from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Appends the conversion of `in` to `out`. Returns the bytes of `in` taken:
  // all of them, or fewer where a sequence is broken (`broken` set) or cut
  // short by the end of `in` (`broken` clear: the rest waits for more bytes).
  std::size_t Convert(std::string_view in, std::string& out, bool& broken) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    broken = false;
    const std::size_t start = out.size();
    // Two bytes of GB18030 or UTF-16 become at most three of UTF-8.
    out.resize(start + in.size() * 3 / 2 + 8);
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = out.data() + start;
    std::size_t outLeft = out.size() - start;
    const std::size_t result = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
    if (result == static_cast<std::size_t>(-1) && errno != EINVAL) broken = true;
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return in.size() - inLeft;
  }

 private:
  iconv_t cd_;
};

LineSource::LineSource(std::istream& in, std::string source) : in_(in), source_(std::move(source)) {}

LineSource::~LineSource() = default;

std::string_view LineSource::Encoding() const {
  switch (mode_) {
    case Mode::kGb18030: return "GB18030";
    case Mode::kUtf16Le: return "UTF-16LE";
    case Mode::kUtf16Be: return "UTF-16BE";
    case Mode::kUtf8: break;
  }
  return "UTF-8";
}

void LineSource::Fail(std::size_t line, const std::string& what) const {
  throw FieldBookErrorAt(source_, line, 0, what);
}

// Moves what is left of raw_ to its front and reads a chunk after it.
bool LineSource::Fill() {
  if (rawEnd_) return false;
  raw_.erase(0, rawPos_);
  rawPos_ = 0;
  const std::size_t kept = raw_.size();
  raw_.resize(kept + kChunkBytes);
  in_.read(raw_.data() + kept, static_cast<std::streamsize>(kChunkBytes));
  const std::size_t got = static_cast<std::size_t>(in_.gcount());
  raw_.resize(kept + got);
  if (in_.bad()) Fail(0, "读取失败");
  if (got == 0 || !in_) rawEnd_ = true;
  bytes_ += got;
  if (bytes_ > kMaxFieldBookBytes) {
    Fail(lineNumber_ + 1, "外业记录簿超过 " + Count(kMaxFieldBookBytes >> 20) +
                              " MB：一百万个测站的记录簿也只有约 40 MB，这不是外业记录簿");
  }
  return got > 0;
}

// One line of bytes up to LF from raw_, the LF dropped.
bool LineSource::RawLine(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (rawPos_ == raw_.size() && !Fill()) return any;
    any = true;
    const char* start = raw_.data() + rawPos_;
    const std::size_t left = raw_.size() - rawPos_;
    const void* nl = std::memchr(start, '\n', left);
    const std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : left;
    // One byte more for the CR of a CRLF, which is not the line's.
    if (line.size() + take > kMaxLineBytes + 1) {
      Fail(lineNumber_ + 1, "这一行超过 " + Count(kMaxLineBytes) + " 字节，不是外业记录簿的一行");
    }
    line.append(start, take);
    rawPos_ += take;
    if (nl) {
      ++rawPos_;
      return true;
    }
  }
}

// One line of the UTF-16 text converted so far, converting more as needed.
bool LineSource::DecodedLine(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (decodedPos_ == decoded_.size()) {
      decoded_.clear();
      decodedPos_ = 0;
      if (brokenAfterDecoded_) {
        Fail(lineNumber_ + 1, std::string("不是有效的 ") + std::string(Encoding()) +
                                  " 文本（文件以 " + std::string(Encoding()) + " 的字节顺序标记开头）");
      }
      if (rawPos_ == raw_.size() && !Fill()) {
        if (rawPos_ != raw_.size()) brokenAfterDecoded_ = true;  // an odd byte at the end
        if (!brokenAfterDecoded_) return any;
        continue;
      }
      bool broken = false;
      rawPos_ += converter_->Convert(std::string_view(raw_).substr(rawPos_), decoded_, broken);
      if (broken) brokenAfterDecoded_ = true;
      // A sequence cut by the end of the chunk: read on before converting it.
      if (decoded_.empty() && !broken && !Fill() && rawPos_ != raw_.size()) brokenAfterDecoded_ = true;
      continue;
    }
    any = true;
    const char* start = decoded_.data() + decodedPos_;
    const std::size_t left = decoded_.size() - decodedPos_;
    const void* nl = std::memchr(start, '\n', left);
    const std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : left;
    if (line.size() + take > kMaxLineBytes + 1) {
      Fail(lineNumber_ + 1, "这一行超过 " + Count(kMaxLineBytes) + " 字节，不是外业记录簿的一行");
    }
    line.append(start, take);
    decodedPos_ += take;
    if (nl) {
      ++decodedPos_;
      return true;
    }
  }
}

// Whether the bytes read beyond the current line are UTF-8 too; a sequence
// cut by the end of what has been read so far is no proof against it.
bool LineSource::Utf8Ahead() const {
  const std::string_view ahead = std::string_view(raw_).substr(rawPos_);
  const std::size_t bad = FirstInvalidUtf8(ahead);
  return bad == ahead.size() || (!rawEnd_ && ahead.size() - bad < 4);
}

// A raw line of the UTF-8 or GB18030 file made UTF-8.
void LineSource::Decode(std::string& line) {
  if (mode_ == Mode::kUtf8) {
    const std::size_t bad = FirstInvalidUtf8(line);
    if (bad == line.size()) {
      if (utf8BeyondAscii_) return;
      bool ascii = true;
      for (const char c : line) ascii &= static_cast<unsigned char>(c) < 0x80;
      if (ascii) return;
      // A few GBK characters are valid UTF-8 by chance ("位" is CE BB, λ):
      // the first line beyond ASCII decides only with the bytes after it.
      if (Utf8Ahead()) {
        utf8BeyondAscii_ = true;
        return;
      }
    } else if (utf8Bom_) {
      Fail(lineNumber_, "不是有效的 UTF-8 文本（文件以 UTF-8 的字节顺序标记开头）");
    } else if (utf8BeyondAscii_) {
      Fail(lineNumber_, "不是有效的 UTF-8 文本（前面的行是 UTF-8，这一行却不是；一个文件只能有一种编码）");
    }
    converter_ = std::make_unique<Converter>("GB18030");
    if (!converter_->ok()) Fail(lineNumber_, "不是有效的 UTF-8 文本（这个系统的 iconv 不能转换 GB18030）");
    mode_ = Mode::kGb18030;
  }
  std::string utf8;
  bool broken = false;
  const std::size_t taken = converter_->Convert(line, utf8, broken);
  if (broken || taken != line.size()) {
    Fail(lineNumber_, "既不是有效的 UTF-8 文本，也不是有效的 GB18030 文本（试过的编码：UTF-8、GB18030；"
                      "UTF-16 的文件应以字节顺序标记开头）");
  }
  line = std::move(utf8);
}

bool LineSource::Next(std::string& line) {
  if (!started_) {
    started_ = true;
    while (raw_.size() < 3 && Fill()) {
    }
    if (raw_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      rawPos_ = 3;
      utf8Bom_ = utf8BeyondAscii_ = true;
    } else if (raw_.compare(0, 2, "\xFF\xFE") == 0 || raw_.compare(0, 2, "\xFE\xFF") == 0) {
      mode_ = raw_[0] == '\xFF' ? Mode::kUtf16Le : Mode::kUtf16Be;
      converter_ = std::make_unique<Converter>(mode_ == Mode::kUtf16Le ? "UTF-16LE" : "UTF-16BE");
      if (!converter_->ok()) Fail(1, "这个系统的 iconv 不能转换 UTF-16");
      rawPos_ = 2;
    }
  }
  const bool utf16 = mode_ == Mode::kUtf16Le || mode_ == Mode::kUtf16Be;
  if (!(utf16 ? DecodedLine(line) : RawLine(line))) return false;
  ++lineNumber_;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kMaxLineBytes) {
    Fail(lineNumber_, "这一行超过 " + Count(kMaxLineBytes) + " 字节，不是外业记录簿的一行");
  }
  if (!utf16) Decode(line);
  return true;
}

}  // namespace traverse
