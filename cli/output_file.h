#ifndef GATESIM_CLI_OUTPUT_FILE_H
#define GATESIM_CLI_OUTPUT_FILE_H

#include <fstream>
#include <memory>
#include <ostream>
#include <span>
#include <string>

// A file that appears under its name only once it is written whole: it is
// written under a temporary name in the same folder and renamed at the end,
// so that a failed write never leaves a partial file behind. The name "-"
// stands for standard output; a name that is no plain file (a device such
// as /dev/null, a pipe) is written in place, and a symbolic link, dangling
// or not, is followed. A file replaced keeps its permissions.
class OutputFile;
bool commitTogether(std::span<OutputFile* const> files, std::string& error);

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file unless commit() succeeded.
  ~OutputFile();

  // Starts the file. Returns false, with a message in `error`, when it
  // cannot be created.
  bool open(const std::string& path, std::string& error);
  std::ostream& stream() { return toStandardOutput_ ? *standardOutput_ : file_; }
  // Writes out everything and gives the file its name. Returns false, with a
  // message in `error`, when writing failed; the temporary file is removed.
  bool commit(std::string& error);
  // The message for a failed write: "writing 'FILE' failed".
  std::string writeError() const;

 private:
  friend bool commitTogether(std::span<OutputFile* const> files, std::string& error);
  // Writes out everything; false, with a message, when that failed.
  bool finishWriting(std::string& error);

  std::string path_;   // the file written: links followed
  std::string given_;  // the name open() was given
  std::string temporary_;
  std::ofstream file_;
  std::unique_ptr<char[]> buffer_;
  bool toStandardOutput_ = false;
  bool direct_ = false;  // written in place: not a plain file
  std::ostream* standardOutput_ = nullptr;
  bool committed_ = false;
};

// Commits several files so that either all of them take their names or
// none does and every file they would replace is as it was: each is written
// out and checked first, a file that a rename replaces keeps a second name
// (a hard link, or a copy) until the renames after it succeeded, and a
// failed rename puts back the files the renames before it replaced.
// Returns false, with a message in `error`, when any of them failed.
bool commitTogether(std::span<OutputFile* const> files, std::string& error);

// False, with a message in `error`, when `output` is a plain file that is one
// of `inputs` (the same device and inode, symbolic links followed): a run
// must not write over what it reads. "-" and a file that does not exist yet
// are never an input.
bool refuseInputAsOutput(const std::string& output, std::span<const std::string> inputs,
                         std::string& error);

#endif  // GATESIM_CLI_OUTPUT_FILE_H
