#include "cli/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // A folder of each test's own: the tests may run at the same time.
    folder = std::filesystem::path(testing::TempDir()) /
             (std::string("output_file_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  size_t entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                             std::filesystem::directory_iterator()));
  }
  std::filesystem::path folder;
};

TEST_F(OutputFileTest, AppearsOnlyWhenCommitted) {
  const std::string path = folder / "out.vcd";
  std::string error;
  {
    OutputFile file;
    ASSERT_TRUE(file.open(path, error)) << error;
    file.stream() << "half";
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // Not committed: nothing is left, not even the temporary file.
  EXPECT_EQ(entries(), 0u);
  OutputFile file;
  ASSERT_TRUE(file.open(path, error)) << error;
  file.stream() << "whole";
  ASSERT_TRUE(file.commit(error)) << error;
  EXPECT_EQ(contentsOf(path), "whole");
  EXPECT_EQ(entries(), 1u);
}

// A device is written in place: a rename would replace it (for root, even
// /dev/null) with a plain file.
TEST_F(OutputFileTest, ADeviceIsWrittenInPlace) {
  std::string error;
  OutputFile file;
  ASSERT_TRUE(file.open("/dev/null", error)) << error;
  file.stream() << "gone";
  ASSERT_TRUE(file.commit(error)) << error;
  struct stat status {};
  ASSERT_EQ(stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST_F(OutputFileTest, FollowsASymbolicLink) {
  const std::string target = folder / "target.v";
  const std::string link = folder / "link.v";
  std::ofstream(target) << "old";
  std::filesystem::create_symlink(target, link);
  std::string error;
  OutputFile file;
  ASSERT_TRUE(file.open(link, error)) << error;
  file.stream() << "new";
  ASSERT_TRUE(file.commit(error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(contentsOf(target), "new");
}

// A dangling link is followed as a live one is: the file appears where it
// points, in a folder of the link's, and the link stays.
TEST_F(OutputFileTest, FollowsADanglingSymbolicLink) {
  std::filesystem::create_directories(folder / "sub");
  std::filesystem::create_symlink("sub/new.vcd", folder / "link.vcd");
  std::filesystem::create_symlink("link.vcd", folder / "chain.vcd");
  std::string error;
  OutputFile file;
  ASSERT_TRUE(file.open(folder / "chain.vcd", error)) << error;
  file.stream() << "new";
  ASSERT_TRUE(file.commit(error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.vcd"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "chain.vcd"));
  EXPECT_EQ(contentsOf(folder / "sub" / "new.vcd"), "new");
}

TEST_F(OutputFileTest, AFileReplacedKeepsItsMode) {
  for (const auto mode : {std::filesystem::perms(0600), std::filesystem::perms(0755)}) {
    const std::string path = folder / "kept.v";
    std::ofstream(path) << "old";
    std::filesystem::permissions(path, mode);
    std::string error;
    OutputFile file;
    ASSERT_TRUE(file.open(path, error)) << error;
    file.stream() << "new";
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_EQ(std::filesystem::status(path).permissions(), mode);
    EXPECT_EQ(contentsOf(path), "new");
  }
}

// The same file under another name (a symbolic or a hard link, a link that
// dangles to where an input would be) is the same input, and two outputs
// that are one file are refused; a file of the same contents elsewhere, a
// new file, a device and standard output are none of these.
TEST_F(OutputFileTest, RefusesAnInputAsOutputAndOneFileTwice) {
  const std::string input = folder / "t.txt";
  const std::string missingInput = folder / "t_v.txt";
  std::ofstream(input) << "CIRCUIT t";
  std::ofstream(folder / "copy.txt") << "CIRCUIT t";
  std::filesystem::create_directory(folder / "sub");
  std::filesystem::create_symlink("t.txt", folder / "soft.txt");
  std::filesystem::create_symlink("../t_v.txt", folder / "sub" / "dangling.txt");
  std::filesystem::create_symlink("t.txt", folder / "sub" / "elsewhere.txt");
  std::filesystem::create_hard_link(input, folder / "hard.txt");
  const auto check = [&](std::initializer_list<std::string> outputs, std::string& error) {
    RunFiles files;
    files.addInput(input);
    files.addInput(missingInput);
    for (const std::string& output : outputs) files.addOutput(output);
    return files.check(error);
  };
  struct Case {
    std::string output;
    std::string input;  // empty: not refused
  };
  const Case cases[] = {
      {input, input},
      {folder / "soft.txt", input},
      {folder / "hard.txt", input},
      {folder / "sub" / ".." / "t.txt", input},
      {folder / "sub" / "dangling.txt", missingInput},
      {folder / "sub" / "elsewhere.txt", ""},  // sub/t.txt, which is no input
      {folder / "copy.txt", ""},
      {folder / "new.v", ""},
      {"/dev/null", ""},
      {"-", ""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(check({c.output}, error), c.input.empty()) << c.output;
    if (!c.input.empty()) {
      EXPECT_EQ(error, "will not write '" + c.output + "': it is the input file '" + c.input +
                           "' of this run");
    }
  }
  std::string error;
  const std::string out = folder / "out.vcd";
  EXPECT_FALSE(check({out, out}, error));
  EXPECT_EQ(error, "will not write '" + out + "' twice: two outputs of this run are that file");
  std::filesystem::create_symlink("out.vcd", folder / "link.gtkw");
  EXPECT_FALSE(check({out, folder / "link.gtkw"}, error));
  EXPECT_EQ(error, "will not write '" + out + "' and '" + (folder / "link.gtkw").string() +
                       "': they are one file");
  EXPECT_TRUE(check({"/dev/null", "/dev/null", "-", "-", out}, error)) << error;
}

// A file that the program wrote begins with its mark; a file without it is
// someone else's, unless it is empty or no plain file.
TEST_F(OutputFileTest, OnlyReplacesItsOwnFile) {
  const std::string mark = "// Written by me ";
  std::ofstream(folder / "own.v") << mark << "1.0\nmodule m;\n";
  std::ofstream(folder / "theirs.v") << "module m;\n// Written by me 1.0\n";
  std::ofstream(folder / "short.v") << "// Written";
  std::ofstream(folder / "empty.v");
  std::filesystem::create_symlink("theirs.v", folder / "link.v");
  const std::pair<std::string, bool> cases[] = {
      {"own.v", true},     {"empty.v", true},  {"new.v", true},
      {"theirs.v", false}, {"short.v", false}, {"link.v", false},
  };
  for (const auto& [name, replaceable] : cases) {
    EXPECT_EQ(onlyReplacesOwnFile(folder / name, mark), replaceable) << name;
  }
  EXPECT_TRUE(onlyReplacesOwnFile("/dev/null", mark));
}

// Sets or clears the immutable flag of a file, which keeps even root from
// replacing it. False where the file system has no such flag.
bool setImmutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// Two files committed together: when the second cannot take its name,
// the first is not replaced either (a folder in the way, found before any
// rename), or is put back (an immutable file, found by the rename itself).
TEST_F(OutputFileTest, TwoFilesTakeTheirNamesTogetherOrNotAtAll) {
  const std::string first = folder / "c.txt";
  const std::string second = folder / "c_v.txt";
  for (const bool firstExisted : {true, false}) {
    for (const bool immutable : {false, true}) {
      SCOPED_TRACE(std::string(firstExisted ? "c.txt existed, " : "no c.txt, ") +
                   (immutable ? "c_v.txt immutable" : "a folder c_v.txt"));
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      if (firstExisted) std::ofstream(first) << "old circuit";
      std::ofstream(second) << "old stimulus";
      std::string error;
      {
        OutputFile a;
        OutputFile b;
        ASSERT_TRUE(a.open(first, error)) << error;
        ASSERT_TRUE(b.open(second, error)) << error;
        a.stream() << "new circuit";
        b.stream() << "new stimulus";
        if (immutable) {
          if (!setImmutable(second, true)) GTEST_SKIP() << "no immutable files here";
        } else {
          std::filesystem::remove(second);
          std::filesystem::create_directory(second);
        }
        OutputFile* const files[] = {&a, &b};
        EXPECT_FALSE(commitTogether(files, error));
        EXPECT_NE(error.find("cannot write '" + second + "'"), std::string::npos) << error;
      }
      if (immutable) {
        EXPECT_TRUE(setImmutable(second, false));
        EXPECT_EQ(contentsOf(second), "old stimulus");
      }
      EXPECT_EQ(std::filesystem::exists(first), firstExisted);
      if (firstExisted) {
        EXPECT_EQ(contentsOf(first), "old circuit");
      }
      // No temporary file and no second name is left behind.
      EXPECT_EQ(entries(), firstExisted ? 2u : 1u);
    }
  }
}

// Two files committed together that are one file through a link would
// overwrite each other: neither is written.
TEST_F(OutputFileTest, TwoNamesOfOneFileAreRefusedTogether) {
  const std::string first = folder / "c.txt";
  const std::string second = folder / "c_v.txt";
  std::ofstream(first) << "old";
  std::filesystem::create_symlink("c.txt", second);
  std::string error;
  {
    OutputFile a;
    OutputFile b;
    ASSERT_TRUE(a.open(first, error)) << error;
    ASSERT_TRUE(b.open(second, error)) << error;
    OutputFile* const files[] = {&a, &b};
    EXPECT_FALSE(commitTogether(files, error));
  }
  EXPECT_EQ(error, "cannot write '" + first + "' and '" + second + "': they are one file");
  EXPECT_EQ(contentsOf(first), "old");
  EXPECT_EQ(entries(), 2u);
}

TEST_F(OutputFileTest, RefusesWhatCannotBeWritten) {
  std::string error;
  OutputFile folderFile;
  EXPECT_FALSE(folderFile.open(folder.string(), error));
  EXPECT_EQ(error, "cannot write '" + folder.string() + "': it is a directory");
  OutputFile missing;
  EXPECT_FALSE(missing.open((folder / "no" / "such" / "dir.vcd").string(), error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

}  // namespace
