// traverse-replay [FILE]: one computation run with the answers of FILE (or of
// standard input), its transcript on standard output.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "script/scripted_run.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (argc > 2) {
    std::cerr << "用法：traverse-replay [文件]\n";
    return 2;
  }
  std::ifstream file;
  if (argc == 2) {
    // A directory opens as a file and then reads as empty.
    std::error_code error;
    if (std::filesystem::is_directory(argv[1], error)) {
      std::cerr << "traverse-replay：无法读取 " << argv[1] << "：这是一个目录\n";
      return 2;
    }
    file.open(argv[1], std::ios::binary);
    if (!file) {
      std::cerr << "traverse-replay：无法读取 " << argv[1] << '\n';
      return 2;
    }
  }
  std::size_t line = 0;
  const traverse::ReplayEnd end =
      traverse::Replay(argc == 2 ? static_cast<std::istream&>(file) : std::cin, std::cout, &line);
  if (end == traverse::ReplayEnd::kLineTooLong) {
    std::cout.flush();
    std::cerr << "traverse-replay：第 " << line << " 行长于 " << traverse::kMaxAnswerBytes
              << " 字节，不能作为回答\n";
  }
  return traverse::ExitStatus(end);
}
