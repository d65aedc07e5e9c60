#include "book/line_source.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/number_text.h"
#include "base/utf8.h"
#include "book/field_book_error.h"

namespace traverse {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 16;
// A UTF-16 line takes up to two bytes for each byte of its UTF-8; the exact
// cap is checked on the line as UTF-8.
constexpr std::size_t kMaxRawLineBytes = 2 * kMaxLineBytes + 2;
// GB18030 is checked in pieces cut after a line end, which lies within
// kMaxRawLineBytes of any point.
constexpr std::size_t kScanBytes = std::size_t{4} << 20;

std::string Count(std::size_t k) { return GeneralText(static_cast<double>(k)); }

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// What a surveyor's book holds beyond ASCII: hanzi, kana, CJK and full-width
// punctuation, the degree and minute signs. A GB18030 book read as UTF-8
// gives Latin-extended letters, IPA and combining marks instead (平台 as
// "ƽ̨"); a UTF-8 book read as GB18030 gives rare hanzi and private-use code
// points, or is broken.
bool FieldBookCharacter(char32_t c) {
  if (c < 0x80) return true;
  switch (c) {
    case 0xB0:  // °
    case 0xB1:  // ±
    case 0xB7:  // ·
    case 0xD7:  // ×
    case 0xF7: return true;  // ÷
    default: break;
  }
  return (c >= 0x2000 && c <= 0x206F) || (c >= 0x2100 && c <= 0x26FF) ||
         (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

std::size_t OddCharacters(std::string_view utf8) {
  std::size_t odd = 0;
  for (std::size_t i = 0; i < utf8.size(); i += Utf8Step(utf8, i)) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) continue;
    if (!FieldBookCharacter(DecodeUtf8(utf8, i).code_point)) ++odd;
  }
  return odd;
}

// Fit to be quoted in a message: no controls, no marks that reorder or hide.
bool Showable(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); i += Utf8Step(utf8, i)) {
    const char32_t c = DecodeUtf8(utf8, i).code_point;
    if (c < 0xA0 || (c >= 0x2000 && c <= 0x206F) || (c >= 0xE000 && c <= 0xF8FF) || c >= 0xFFF0 ||
        IsNoncharacter(c) || IsBidiControl(c)) {
      return false;
    }
  }
  return !utf8.empty();
}

// A file without a byte-order mark whose sample is half zero bytes, all on
// one side: ASCII in UTF-16. 0: not so; 1: LE; 2: BE. Hanzi whose low byte is
// zero put a few zeros on the other side.
int Utf16WithoutMark(std::string_view all) {
  const std::size_t n = std::min<std::size_t>(all.size(), 4096) & ~std::size_t{1};
  std::size_t even = 0, odd = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (all[i] == '\0') ++(i % 2 == 0 ? even : odd);
  }
  const std::size_t pairs = n / 2;
  if (pairs < 2) return 0;
  if (odd * 4 >= pairs && even * 8 <= odd) return 1;
  if (even * 4 >= pairs && odd * 8 <= even) return 2;
  return 0;
}

// Two-byte sequences of a valid GB18030 text outside GB2312 (lead 0xA1…0xF7,
// trail 0xA1…0xFE), and its four-byte ones: rare in a Chinese field book.
std::size_t OutsideGb2312(std::string_view gb) {
  std::size_t rare = 0;
  for (std::size_t i = 0; i < gb.size();) {
    const unsigned char lead = static_cast<unsigned char>(gb[i]);
    if (lead < 0x80 || i + 1 >= gb.size()) {
      ++i;
      continue;
    }
    const unsigned char trail = static_cast<unsigned char>(gb[i + 1]);
    if (trail >= 0x30 && trail <= 0x39) {
      ++rare;
      i += 4;
      continue;
    }
    rare += lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE ? 0 : 1;
    i += 2;
  }
  return rare;
}

// What is left of a seekable input, or what its buffer holds; 0 when unknown.
std::size_t RemainingBytes(std::istream& in) {
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr) return 0;
  const auto in_only = std::ios_base::in;
  const std::streampos here = buffer->pubseekoff(0, std::ios_base::cur, in_only);
  if (here != std::streampos(-1)) {
    const std::streampos end = buffer->pubseekoff(0, std::ios_base::end, in_only);
    if (buffer->pubseekpos(here, in_only) != here) {
      in.setstate(std::ios_base::badbit);  // read as a failure, never as an empty book
      return 0;
    }
    if (end != std::streampos(-1) && end > here) return static_cast<std::size_t>(end - here);
  }
  const std::streamsize held = buffer->in_avail();
  return held > 0 ? static_cast<std::size_t>(held) : 0;
}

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
  // fewer than all where a sequence is broken or cut short by its end.
  std::size_t Convert(std::string_view in, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    const std::size_t start = out.size();
    // Two bytes of GB18030 or UTF-16 become at most three of UTF-8, four of
    // them at most four.
    out.resize(start + in.size() * 3 / 2 + 8);
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = out.data() + start;
    std::size_t outLeft = out.size() - start;
    iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return in.size() - inLeft;
  }

 private:
  iconv_t cd_;
};

LineSource::LineSource(std::istream& in, std::string source, std::string_view encoding)
    : in_(in), source_(std::move(source)), told_(Upper(encoding)) {
  if (told_ == "UTF8") told_ = "UTF-8";
  if (!told_.empty() && told_ != "UTF-8" && told_ != "GB18030") {
    Fail(0, "不认识的编码 " + std::string(encoding) + "：应为 UTF-8 或 GB18030");
  }
}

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

void LineSource::ReadAll() {
  std::size_t lineBytes = 0, lf = 0, cr = 0;
  const auto lineNow = [&] { return (lf > 0 ? lf : cr) + 1; };
  // Only the bytes read are appended: a megabyte made ready for a book of a
  // few hundred bytes costs more than reading it.
  std::vector<char> chunk(kChunkBytes);
  // A file says how much is left, so a large book is not grown by doubling
  // (twice its size touched and copied); a pipe says nothing and is grown.
  text_.reserve(std::min(RemainingBytes(in_), kMaxFieldBookBytes + 1));
  for (;;) {
    const std::size_t kept = text_.size();
    in_.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const std::size_t got = static_cast<std::size_t>(in_.gcount());
    text_.append(chunk.data(), got);
    if (in_.bad()) Fail(0, "读取失败");
    // Endless input (/dev/zero, a line without end) stops here, not at the cap.
    for (std::size_t i = kept; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == '\n' || c == '\r') {
        ++(c == '\n' ? lf : cr);
        lineBytes = 0;
      } else if (++lineBytes > kMaxRawLineBytes) {
        Fail(lineNow(), "这一行超过 " + Count(kMaxLineBytes) + " 字节，不是外业记录簿的一行");
      }
    }
    if (text_.size() > kMaxFieldBookBytes) {
      Fail(lineNow(), "外业记录簿超过 " + Count(kMaxFieldBookBytes >> 20) +
                          " MB：一百万个测站的记录簿也只有约 40 MB，这不是外业记录簿");
    }
    if (got == 0 || !in_) break;
  }
}

std::size_t LineSource::LineOf(std::size_t offset) const {
  return static_cast<std::size_t>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                              text_.begin() + static_cast<std::ptrdiff_t>(offset), end_)) +
         1;
}

void LineSource::ConvertUtf16(std::size_t body, bool mark) {
  const std::string name(Encoding());
  Converter utf16(name.c_str());
  if (!utf16.ok()) Fail(1, "这个系统的 iconv 不能转换 UTF-16");
  std::string utf8;
  const std::size_t taken = utf16.Convert(std::string_view(text_).substr(body), utf8);
  const bool whole = taken == text_.size() - body;
  text_ = std::move(utf8);
  pos_ = 0;
  if (text_.find('\n') == std::string::npos && text_.find('\r') != std::string::npos) end_ = '\r';
  if (!whole) {
    Fail(LineOf(text_.size()),
         "不是有效的 " + name + " 文本" +
             (mark ? "（文件以 " + name + " 的字节顺序标记开头）"
                   : "（文件中一半是零字节，看来是没有字节顺序标记的 " + name + "）"));
  }
}

void LineSource::ChooseUtf8OrGb18030(std::size_t body) {
  const std::string_view all = std::string_view(text_).substr(body);
  if (std::all_of(all.begin(), all.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return;
  }
  const std::size_t badUtf8 = FirstInvalidUtf8(all);
  if (told_ == "UTF-8") {
    if (badUtf8 != all.size()) Fail(LineOf(body + badUtf8), "不是有效的 UTF-8 文本（按指定的编码 UTF-8 读）");
    return;
  }
  gb18030_ = std::make_unique<Converter>("GB18030");
  if (!gb18030_->ok()) {
    if (badUtf8 == all.size()) return;
    Fail(LineOf(body + badUtf8), "不是有效的 UTF-8 文本（这个系统的 iconv 不能转换 GB18030）");
  }
  // The whole file as GB18030: where it breaks, and how much of it is what no
  // field book holds.
  std::size_t badGb = all.size(), oddGb = 0;
  std::string piece;
  for (std::size_t at = 0; at < all.size();) {
    std::size_t n = std::min(kScanBytes, all.size() - at);
    if (at + n < all.size()) {
      // No GB18030 sequence holds a CR or an LF.
      const std::size_t cut = all.find_last_of("\r\n", at + n - 1);
      if (cut != std::string_view::npos && cut >= at) n = cut + 1 - at;
    }
    piece.clear();
    const std::size_t taken = gb18030_->Convert(all.substr(at, n), piece);
    oddGb += OddCharacters(piece);
    if (taken != n) {
      badGb = at + taken;
      break;
    }
    at += n;
  }
  const bool utf8 = badUtf8 == all.size(), gb = badGb == all.size();
  if (told_ == "GB18030") {
    if (!gb) Fail(LineOf(body + badGb), "不是有效的 GB18030 文本（按指定的编码 GB18030 读）");
    mode_ = Mode::kGb18030;
    return;
  }
  if (!utf8 && !gb) {
    const std::size_t lineUtf8 = LineOf(body + badUtf8), lineGb = LineOf(body + badGb);
    if (lineUtf8 == lineGb) {
      Fail(lineUtf8, "既不是有效的 UTF-8 文本，也不是有效的 GB18030 文本（试过的编码：UTF-8、GB18030；"
                     "UTF-16 的文件应以字节顺序标记开头）");
    }
    // The line that breaks later is the odd one out.
    const bool gbLater = lineGb > lineUtf8;
    const std::string is = gbLater ? "GB18030" : "UTF-8", isNot = gbLater ? "UTF-8" : "GB18030";
    Fail(std::max(lineUtf8, lineGb),
         "不是有效的 " + is + " 文本（第 " + Count(std::min(lineUtf8, lineGb)) + " 行不是 " + isNot +
             "，这个文件只能是 " + is + "，这一行却不是；一个文件只能有一种编码）");
  }
  if (!gb) return;
  if (!utf8) {
    mode_ = Mode::kGb18030;
    return;
  }
  // Both readings hold: the one with fewer characters no field book holds,
  // UTF-8 on a tie. A UTF-8 book read as GB18030 falls outside GB2312 (its
  // continuation bytes make lead and trail bytes below 0xA1).
  const std::size_t oddUtf8 = OddCharacters(all);
  oddGb += OutsideGb2312(all);
  if (oddUtf8 < oddGb) return;
  const bool chooseGb = oddGb < oddUtf8;
  if (chooseGb) mode_ = Mode::kGb18030;
  // Both readings of the first run beyond ASCII, when it is short and shows.
  std::string example;
  const auto first = std::find_if(all.begin(), all.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  const auto last = std::find_if(first, all.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const std::string_view run(&*first, static_cast<std::size_t>(last - first));
  std::string asGb;
  if (run.size() <= 24 && gb18030_->Convert(run, asGb) == run.size() && Showable(asGb) && Showable(run)) {
    example = chooseGb ? "：“" + asGb + "”，读作 UTF-8 则是“" + std::string(run) + "”"
                       : "：“" + std::string(run) + "”，读作 GB18030 则是“" + asGb + "”";
  }
  const std::string chosen = chooseGb ? "GB18030" : "UTF-8", other = chooseGb ? "utf-8" : "gb18030";
  note_ = "外业记录簿既是有效的 GB18030 文本，也是有效的 UTF-8 文本；按其中的文字读作 " + chosen + example +
          "。若不对，请用 --encoding " + other + " 指定";
}

void LineSource::Choose() {
  const std::string_view all = text_;
  // A workbook given for its CSV: said as such, not as bytes of no encoding.
  if (all.substr(0, 4) == "PK\x03\x04" || all.substr(0, 8) == "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") {
    if (all.substr(0, 100).find("opendocument.spreadsheet") != std::string_view::npos) {
      Fail(0, "这是 OpenDocument 表格文件（.ods），请另存为 CSV（逗号分隔的文本）再读");
    }
    Fail(0, "这是 Excel 文件，请另存为 CSV（在 Excel 或 WPS 中“另存为”“CSV（逗号分隔）”）再读");
  }
  std::size_t body = 0;
  const bool utf16Mark = all.substr(0, 2) == "\xFF\xFE" || all.substr(0, 2) == "\xFE\xFF";
  if (all.substr(0, 3) == "\xEF\xBB\xBF") {
    body = 3;
  } else if (utf16Mark) {
    mode_ = all[0] == '\xFF' ? Mode::kUtf16Le : Mode::kUtf16Be;
    return ConvertUtf16(2, true);
  } else if (const int guess = told_.empty() ? Utf16WithoutMark(all) : 0) {
    mode_ = guess == 1 ? Mode::kUtf16Le : Mode::kUtf16Be;
    return ConvertUtf16(0, false);
  }
  pos_ = body;
  if (all.find('\n', body) == std::string_view::npos && all.find('\r', body) != std::string_view::npos) {
    end_ = '\r';
  }
  if (body == 3) {
    const std::size_t bad = FirstInvalidUtf8(all.substr(body));
    if (bad != all.size() - body) {
      Fail(LineOf(body + bad), "不是有效的 UTF-8 文本（文件以 UTF-8 的字节顺序标记开头）");
    }
    return;
  }
  ChooseUtf8OrGb18030(body);
}

bool LineSource::Next(std::string& line) {
  if (!started_) {
    started_ = true;
    ReadAll();
    Choose();
  }
  if (pos_ >= text_.size()) {
    std::string().swap(text_);  // read to the end: the file's bytes are no longer needed
    pos_ = 0;
    return false;
  }
  const std::size_t end = text_.find(end_, pos_);
  const std::size_t stop = end == std::string::npos ? text_.size() : end;
  line.assign(text_, pos_, stop - pos_);
  pos_ = end == std::string::npos ? text_.size() : end + 1;
  ++lineNumber_;
  if (end_ == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kMaxLineBytes) {
    Fail(lineNumber_, "这一行超过 " + Count(kMaxLineBytes) + " 字节，不是外业记录簿的一行");
  }
  if (mode_ == Mode::kGb18030) {
    std::string utf8;
    if (gb18030_->Convert(line, utf8) != line.size()) {
      Fail(lineNumber_, "不是有效的 GB18030 文本");  // checked on the whole file before
    }
    line = std::move(utf8);
  }
  return true;
}

}  // namespace traverse
