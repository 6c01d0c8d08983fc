#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "cli/stopping.h"
#include "netlist/text.h"

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;

std::string describe(int error) { return std::strerror(error); }

// The file that a dangling symbolic link at `path` names, through every
// link of a chain; `path` itself when it is no dangling link. A relative
// target is taken from the folder of its link, as the system does.
std::string danglingTarget(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat status {};
    if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    std::vector<char> target(static_cast<size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
    const ssize_t size = readlink(current.c_str(), target.data(), target.size());
    if (size <= 0 || static_cast<size_t>(size) >= target.size()) return current;
    std::string next(target.data(), static_cast<size_t>(size));
    if (next.front() != '/') {
      const size_t slash = current.rfind('/');
      if (slash != std::string::npos) next = current.substr(0, slash + 1) + next;
    }
    current = next;
  }
  return current;
}

}  // namespace

namespace {

// Which file a name stands for: an existing file by its device and inode
// (links followed), a name that leads nowhere yet by the absolute path,
// links followed, where a file written under it would be created.
struct FileIdentity {
  bool exists = false;
  bool plain = false;  // an existing plain file
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;

  bool sameAs(const FileIdentity& other) const {
    if (exists != other.exists) return false;
    if (exists) return device == other.device && inode == other.inode;
    return !path.empty() && path == other.path;
  }
};

FileIdentity identify(const std::string& name) {
  FileIdentity identity;
  struct stat status {};
  if (stat(name.c_str(), &status) == 0) {
    identity.exists = true;
    identity.plain = S_ISREG(status.st_mode);
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    return identity;
  }
  std::error_code failed;
  const std::filesystem::path where =
      std::filesystem::weakly_canonical(std::filesystem::absolute(danglingTarget(name), failed),
                                        failed);
  if (!failed) identity.path = where.lexically_normal().string();
  return identity;
}

}  // namespace

bool onlyReplacesOwnFile(const std::string& path, std::string_view mark) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;  // nothing to replace, or nothing that can be read
  struct stat status {};
  std::string start(mark.size(), '\0');
  size_t got = 0;
  bool own = fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0;
  while (!own && got < start.size()) {
    const ssize_t n = read(fd, start.data() + got, start.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return own || (got == start.size() && start == mark);
}

bool RunFiles::check(std::string& error) const {
  std::vector<FileIdentity> inputs;
  inputs.reserve(inputs_.size());
  for (const std::string& input : inputs_) inputs.push_back(identify(input));
  std::vector<std::pair<const std::string*, FileIdentity>> outputs;
  for (const std::string& output : outputs_) {
    if (output == "-") continue;
    FileIdentity identity = identify(output);
    // A device or a pipe is written in place and read by no run.
    if (identity.exists && !identity.plain) continue;
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (identity.sameAs(inputs[i])) {
        error = "will not write '" + printableString(output) + "': it is the input file '" +
                printableString(inputs_[i]) + "' of this run";
        return false;
      }
    }
    for (const auto& [name, other] : outputs) {
      if (identity.sameAs(other)) {
        error = *name == output ? "will not write '" + printableString(output) +
                                      "' twice: two outputs of this run are that file"
                                : "will not write '" + printableString(*name) + "' and '" +
                                      printableString(output) + "': they are one file";
        return false;
      }
    }
    outputs.emplace_back(&output, std::move(identity));
  }
  return true;
}

OutputFile::~OutputFile() {
  if (!temporary_.empty() && !committed_) {
    file_.close();
    std::remove(temporary_.c_str());
    stopping::forget(temporary_);
  }
}

bool OutputFile::open(const std::string& path, std::string& error) {
  path_ = path;
  given_ = path;
  if (path == "-") {
    toStandardOutput_ = true;
    standardOutput_ = &std::cout;
    return true;
  }
  if (path.empty() || path.find('\0') != std::string::npos) {
    error = "cannot write '" + printableString(path) + "': not a file name";
    return false;
  }
  // Something that is not a plain file (a device such as /dev/null, a pipe)
  // is written as it is: a rename would replace it. A symbolic link is
  // followed, so that the file it names gets the new contents, and so is a
  // dangling one: the file is created where it points. A file replaced
  // keeps its permissions.
  struct stat status {};
  std::optional<mode_t> mode;
  if (stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      error = "cannot write '" + printableString(path) + "': it is a directory";
      return false;
    }
    if (!S_ISREG(status.st_mode)) {
      file_.open(path, std::ios::binary | std::ios::trunc);
      if (!file_.is_open()) {
        error = "cannot write '" + printableString(path) + "': " + describe(errno);
        return false;
      }
      direct_ = true;
      return true;
    }
    mode = status.st_mode & 07777;
    if (char* real = realpath(path.c_str(), nullptr)) {
      path_ = real;
      std::free(real);
    }
  } else {
    path_ = danglingTarget(path);
  }
  std::vector<char> name(path_.begin(), path_.end());
  const std::string suffix = ".tmp-XXXXXX";
  name.insert(name.end(), suffix.begin(), suffix.end());
  name.push_back('\0');
  // A stop removes the partial file; the file it replaces stays as it was.
  const stopping::Hold held;
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    const int reason = errno;
    error = "cannot write '" + printableString(path) + "'";
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      error += " (a link to '" + printableString(path_) + "')";
    }
    error += ": " + describe(reason);
    return false;
  }
  // mkstemp makes the file private; give it the permissions of the file it
  // replaces, or those of a new file.
  if (!mode) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, *mode);
  close(fd);
  temporary_ = name.data();
  stopping::removeOnStop(temporary_);
  buffer_ = std::make_unique<char[]>(kBufferSize);
  file_.rdbuf()->pubsetbuf(buffer_.get(), kBufferSize);
  file_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!file_.is_open()) {
    error = "cannot write '" + printableString(path) + "': " + describe(errno);
    std::remove(temporary_.c_str());
    stopping::forget(temporary_);
    temporary_.clear();
    return false;
  }
  return true;
}

std::string OutputFile::writeError() const {
  return toStandardOutput_ ? std::string("writing to standard output failed")
                           : "writing '" + printableString(path_) + "' failed";
}

bool OutputFile::finishWriting(std::string& error) {
  if (toStandardOutput_) {
    standardOutput_->flush();
    if (!*standardOutput_) {
      error = writeError();
      return false;
    }
    return true;
  }
  file_.flush();
  const bool written = static_cast<bool>(file_);
  file_.close();
  if (!written || file_.fail()) {
    error = writeError();
    return false;
  }
  return true;
}

bool OutputFile::commit(std::string& error) {
  OutputFile* const files[] = {this};
  return commitTogether(files, error);
}

bool commitTogether(std::span<OutputFile* const> files, std::string& error) {
  for (OutputFile* file : files) {
    if (!file->finishWriting(error)) return false;
  }
  const auto renamed = [](const OutputFile* file) {
    return !file->toStandardOutput_ && !file->direct_;
  };
  // Every check that can fail comes before the first rename: no target is a
  // folder, and no two are one file (under one name or through a link).
  for (size_t i = 0; i < files.size(); ++i) {
    const OutputFile* file = files[i];
    struct stat status {};
    if (!renamed(file) || lstat(file->path_.c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      error = "cannot write '" + printableString(file->path_) + "': it is a directory";
      return false;
    }
    for (size_t j = 0; j < i; ++j) {
      struct stat other {};
      if (renamed(files[j]) && (files[j]->path_ == file->path_ ||
                                (lstat(files[j]->path_.c_str(), &other) == 0 &&
                                 other.st_dev == status.st_dev && other.st_ino == status.st_ino))) {
        error = "cannot write '" + printableString(files[j]->given_) + "' and '" +
                printableString(file->given_) + "': they are one file";
        return false;
      }
    }
  }
  // From here on a stop waits: the files take their names, or none does, and
  // no second name is left behind.
  const stopping::Hold held;
  // A second name for each file that a rename replaces, but the last one's,
  // so that a failed rename after it can put the file back.
  std::vector<std::string> backups(files.size());
  const auto dropBackups = [&] {
    for (const std::string& backup : backups) {
      if (!backup.empty()) unlink(backup.c_str());
    }
  };
  for (size_t i = 0; i + 1 < files.size(); ++i) {
    const OutputFile* file = files[i];
    struct stat status {};
    if (!renamed(file) || lstat(file->path_.c_str(), &status) != 0) continue;
    const std::string backup = file->temporary_ + ".old";
    std::error_code copyError;
    if (link(file->path_.c_str(), backup.c_str()) != 0 &&
        !std::filesystem::copy_file(file->path_, backup, copyError)) {
      error = "cannot write '" + printableString(file->path_) +
              "': no copy of the file it replaces can be kept: " +
              (copyError ? copyError.message() : describe(errno));
      dropBackups();
      return false;
    }
    backups[i] = backup;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const OutputFile* file = files[i];
    if (!renamed(file) || std::rename(file->temporary_.c_str(), file->path_.c_str()) == 0) continue;
    error = "cannot write '" + printableString(file->path_) + "': " + describe(errno);
    // Put back what the renames before this one replaced.
    for (size_t j = 0; j < i; ++j) {
      const OutputFile* done = files[j];
      if (!renamed(done)) continue;
      if (backups[j].empty()) {
        unlink(done->path_.c_str());
      } else {
        std::rename(backups[j].c_str(), done->path_.c_str());
      }
    }
    dropBackups();
    return false;
  }
  dropBackups();
  for (OutputFile* file : files) {
    file->committed_ = true;
    if (!file->temporary_.empty()) stopping::forget(file->temporary_);
  }
  return true;
}
