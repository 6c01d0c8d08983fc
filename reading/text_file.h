#ifndef GATESIM_READING_TEXT_FILE_H
#define GATESIM_READING_TEXT_FILE_H

#include <iosfwd>
#include <string>
#include <string_view>

// Reads the whole file `fileName` into `text`. Returns false, after writing
// "Error opening file <fileName>" and a line break to `err`, when the file
// cannot be opened or read, or is no plain file: a directory, a device such
// as /dev/zero and a FIFO are refused at once, without reading or waiting
// (and so is a name holding a NUL byte).
bool readTextFile(const std::string& fileName, std::string& text, std::ostream& err);
// The same with `shownName` in the message in place of `fileName`.
bool readTextFile(const std::string& fileName, std::string& text, std::ostream& err,
                  std::string_view shownName);

#endif  // GATESIM_READING_TEXT_FILE_H
