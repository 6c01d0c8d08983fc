#include "reading/text_file.h"

#include <filesystem>
#include <fstream>
#include <ostream>

bool readTextFile(const std::string& fileName, std::string& text, std::ostream& err) {
  return readTextFile(fileName, text, err, fileName);
}

bool readTextFile(const std::string& fileName, std::string& text, std::ostream& err,
                  std::string_view shownName) {
  std::error_code ignored;
  std::ifstream file;
  // A name with a NUL byte names no file (the system would see only the part
  // before it), and a directory opens like a file here but reads as nothing.
  if (fileName.find('\0') == std::string::npos &&
      !std::filesystem::is_directory(fileName, ignored)) {
    file.open(fileName, std::ios::binary);
  }
  if (!file.is_open()) {
    err << "Error opening file " << shownName << std::endl;
    return false;
  }
  text.clear();
  const auto size = std::filesystem::file_size(fileName, ignored);
  if (!ignored) text.reserve(static_cast<size_t>(size));
  char buffer[1 << 16];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(file.gcount()));
  }
  if (file.bad()) {
    err << "Error opening file " << shownName << std::endl;
    return false;
  }
  return true;
}
