#include "reading/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>

bool readTextFile(const std::string& fileName, std::string& text, std::ostream& err) {
  return readTextFile(fileName, text, err, fileName);
}

bool readTextFile(const std::string& fileName, std::string& text, std::ostream& err,
                  std::string_view shownName) {
  // A name with a NUL byte names no file (the system would see only the part
  // before it). Only a plain file is read: a directory reads as nothing, a
  // device such as /dev/zero never ends and a FIFO waits for a writer, so
  // the file is opened without waiting and refused at once unless it is
  // plain.
  int fd = -1;
  if (fileName.find('\0') == std::string::npos) {
    fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  struct stat status {};
  if (fd >= 0 && (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    err << "Error opening file " << shownName << std::endl;
    return false;
  }
  text.clear();
  text.reserve(static_cast<size_t>(status.st_size));
  char buffer[1 << 16];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  if (got < 0) {
    err << "Error opening file " << shownName << std::endl;
    return false;
  }
  return true;
}
