#include "programs/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;

std::string describe(int error) { return std::strerror(error); }

}  // namespace

OutputFile::~OutputFile() {
  if (!temporary_.empty() && !committed_) {
    file_.close();
    std::remove(temporary_.c_str());
  }
}

bool OutputFile::open(const std::string& path, std::string& error) {
  path_ = path;
  if (path == "-") {
    toStandardOutput_ = true;
    standardOutput_ = &std::cout;
    return true;
  }
  if (path.empty() || path.find('\0') != std::string::npos) {
    error = "cannot write '" + path + "': not a file name";
    return false;
  }
  std::vector<char> name(path.begin(), path.end());
  const std::string suffix = ".tmp-XXXXXX";
  name.insert(name.end(), suffix.begin(), suffix.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = "cannot write '" + path + "': " + describe(errno);
    return false;
  }
  // mkstemp makes the file private; give it the permissions of a new file.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  temporary_ = name.data();
  buffer_ = std::make_unique<char[]>(kBufferSize);
  file_.rdbuf()->pubsetbuf(buffer_.get(), kBufferSize);
  file_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!file_.is_open()) {
    error = "cannot write '" + path + "': " + describe(errno);
    std::remove(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (toStandardOutput_) {
    standardOutput_->flush();
    if (!*standardOutput_) {
      error = "writing to standard output failed";
      return false;
    }
    committed_ = true;
    return true;
  }
  file_.flush();
  const bool written = static_cast<bool>(file_);
  file_.close();
  if (!written || file_.fail()) {
    error = "writing '" + path_ + "' failed";
    return false;
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = "cannot write '" + path_ + "': " + describe(errno);
    return false;
  }
  committed_ = true;
  return true;
}
