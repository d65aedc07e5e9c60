#pragma once
// Points formatted in blocks on every core and written in their order: the
// numbers' texts are most of an output's cost at a million points.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sheet/write_progress.h"

namespace traverse {

// Points a thread formats at a time; a table of one block stays on one thread.
constexpr std::size_t kWriteBlock = 4096;

// Text appended through a raw cursor: a row's cells are written straight into
// room asked for once per cell, with no std::string of their own and no zero
// fill of the room.
class BlockText {
 public:
  // At least n writable bytes at the end; Advance says how many were used.
  char* Room(std::size_t n) {
    if (size_ + n > capacity_) Grow(size_ + n);
    return data_.get() + size_;
  }
  void Advance(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void Append(std::string_view s) {
    char* at = Room(s.size());
    if (!s.empty()) std::memcpy(at, s.data(), s.size());
    size_ += s.size();
  }
  void Append(char c) {
    *Room(1) = c;
    ++size_;
  }
  void clear() { size_ = 0; }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  void Grow(std::size_t need) {
    const std::size_t capacity = std::max(need, capacity_ * 2 + 4096);
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
  }
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

// Threads that format at once: every core, and one block ahead of each so
// that a core never waits while the main thread writes.
inline std::size_t FormatThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores == 0 ? 2 : cores, 1, 16);
}

// format(begin, end, text) appends the points [begin, end) to text; it runs on
// several threads at once and must only read shared data. `text` arrives
// holding what is to come first (a header) and is written out first; the
// blocks follow in their order, each written whole while later ones are
// formatted. `begin` is always a multiple of kWriteBlock. Text is a
// std::string or a BlockText; each block's text is reused for a later block.
template <typename Text, typename Format>
void WriteInBlocks(std::size_t total, const Format& format, Text& text, std::ostream& out,
                   const WriteProgress& progress) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  text.clear();
  const std::size_t blocks = (total + kWriteBlock - 1) / kWriteBlock;
  if (blocks <= 1) {
    // A small table stays on this thread.
    if (total > 0) format(0, total, text);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
    if (progress && total > 0) progress(total, total);
    return;
  }
  const std::size_t window = std::min(blocks, 2 * FormatThreads());
  std::vector<Text> texts(window);
  // Declared after the texts: on a failure the futures wait for their
  // threads before the texts they fill are gone.
  std::vector<std::future<void>> pending(window);
  const auto start = [&](std::size_t block) {
    Text& t = texts[block % window];
    t.clear();
    const std::size_t begin = block * kWriteBlock;
    const std::size_t end = std::min(total, begin + kWriteBlock);
    // A failure on another thread (memory) comes back through the future.
    pending[block % window] = std::async(std::launch::async, [&format, &t, begin, end] { format(begin, end, t); });
  };
  for (std::size_t b = 0; b < window; ++b) start(b);
  for (std::size_t b = 0; b < blocks; ++b) {
    pending[b % window].get();
    const Text& t = texts[b % window];
    out.write(t.data(), static_cast<std::streamsize>(t.size()));
    // A full disk: the caller reports the stream's failure; formatting the
    // rest would only take time.
    if (!out) return;
    if (b + window < blocks) start(b + window);
    if (progress) progress(std::min(total, (b + 1) * kWriteBlock), total);
  }
}

}  // namespace traverse
