#ifndef GATESIM_CLI_OUTPUT_FILE_H
#define GATESIM_CLI_OUTPUT_FILE_H

#include <fstream>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// True when writing `path` replaces nothing that someone else wrote: it does
// not exist, is no plain file (a device, a pipe), is empty, or its first
// line starts with `mark`, the first line that the program itself writes.
bool onlyReplacesOwnFile(const std::string& path, std::string_view mark);

// The files that one run of a program reads and writes, named before it
// writes anything, so that it never writes over what it reads: check()
// refuses an output that is one of the inputs (the same device and inode,
// symbolic links followed, so a hard or a symbolic link to an input is that
// input), an output that does not exist yet but would be created where an
// input's name leads (a dangling link), and two outputs that are one file.
// "-" (standard output) and an output that is no plain file (a device such
// as /dev/null, a pipe) are never an input. Every program passes every
// output it writes through one of these before it opens any.
class RunFiles {
 public:
  RunFiles() = default;
  RunFiles(std::vector<std::string> inputs, std::vector<std::string> outputs)
      : inputs_(std::move(inputs)), outputs_(std::move(outputs)) {}
  void addInput(const std::string& path) { inputs_.push_back(path); }
  void addOutput(const std::string& path) { outputs_.push_back(path); }
  // True when nothing overlaps; else false with a message in `error`
  // ("will not write 'OUT': it is the input file 'IN' of this run"), and the
  // program exits with status 2.
  bool check(std::string& error) const;

 private:
  std::vector<std::string> inputs_;
  std::vector<std::string> outputs_;
};

#endif  // GATESIM_CLI_OUTPUT_FILE_H
