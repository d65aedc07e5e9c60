#pragma once
// Stream buffers that keep input and output out of what a benchmark measures.

#include <streambuf>
#include <string>

namespace traverse::bench {

// Reads a string in place: a run of 10^6 sides has a script of some 30 MB,
// which a copy per iteration would add to the measurement.
class StringViewBuffer : public std::streambuf {
 public:
  explicit StringViewBuffer(const std::string& text) {
    char* begin = const_cast<char*>(text.data());  // never written: get area only
    setg(begin, begin, begin + text.size());
  }
};

// Accepts and forgets everything, in blocks, so that an output costs its
// formatting but no storage.
class DiscardingBuffer : public std::streambuf {
 public:
  DiscardingBuffer() { setp(block_, block_ + sizeof block_); }

 protected:
  int_type overflow(int_type c) override {
    setp(block_, block_ + sizeof block_);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }

 private:
  char block_[4096];
};

}  // namespace traverse::bench
