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
  // Something that is not a plain file (a device such as /dev/null, a pipe)
  // is written as it is: a rename would replace it. A symbolic link is
  // followed, so that the file it names gets the new contents.
  struct stat status {};
  if (stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      error = "cannot write '" + path + "': it is a directory";
      return false;
    }
    if (!S_ISREG(status.st_mode)) {
      file_.open(path, std::ios::binary | std::ios::trunc);
      if (!file_.is_open()) {
        error = "cannot write '" + path + "': " + describe(errno);
        return false;
      }
      direct_ = true;
      return true;
    }
    if (char* real = realpath(path.c_str(), nullptr)) {
      path_ = real;
      std::free(real);
    }
  }
  std::vector<char> name(path_.begin(), path_.end());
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
  if (direct_) {
    committed_ = true;
    return true;
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = "cannot write '" + path_ + "': " + describe(errno);
    return false;
  }
  committed_ = true;
  return true;
}
