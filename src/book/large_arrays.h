#pragma once
// Arrays of a million stations: asked for in huge pages where the system
// grants them on request (transparent huge pages in "madvise" mode). Each
// 4 KiB page of fresh memory otherwise costs a page fault on first touch,
// some 100,000 of them for one sheet of 10^6 stations.

#include <cstddef>
#include <vector>

namespace traverse {

// Advises the whole 2 MiB pages inside [data, data + bytes); a hint only.
void AdviseHugePages(const void* data, std::size_t bytes);

// Gives the whole free pages inside the heap back to the system. Arrays of a
// few megabytes come from the heap, not from a mapping of their own, and the
// pages they leave stay resident until reused; a hint only, where the C
// library has no such call nothing happens.
void ReturnFreePages();

// reserve(n), then the advice, before any element is touched.
template <typename T>
void ReserveLarge(std::vector<T>& v, std::size_t n) {
  v.reserve(n);
  AdviseHugePages(v.data(), v.capacity() * sizeof(T));
}

}  // namespace traverse
