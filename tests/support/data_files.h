#pragma once
// The test data (tests/data) and files read whole. Only support/data_files.cpp
// knows where tests/data is.

#include <string>
#include <string_view>
#include <vector>

namespace traverse::test {

// The path of `name` in tests/data; DataPath("") is the folder itself.
std::string DataPath(std::string_view name);

// The bytes of a file as they are; whatever could be read ("" for a file
// that cannot be opened).
std::string ReadFile(const std::string& path);

// The lines of a text, split at "\n", one trailing "\r" of a line dropped;
// a final "\n" ends the last line and starts no other.
std::vector<std::string> Lines(std::string_view text);

}  // namespace traverse::test
