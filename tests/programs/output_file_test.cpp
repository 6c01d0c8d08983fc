#include "programs/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

// The same file under another name (a symbolic or a hard link) is the same
// input; a file of the same contents elsewhere, a new file and standard
// output are not.
TEST_F(OutputFileTest, RefusesAnInputAsOutput) {
  const std::string input = folder / "t.txt";
  std::ofstream(input) << "CIRCUIT t";
  std::ofstream(folder / "copy.txt") << "CIRCUIT t";
  std::filesystem::create_symlink("t.txt", folder / "soft.txt");
  std::filesystem::create_hard_link(input, folder / "hard.txt");
  const std::string inputs[] = {folder / "other_v.txt", input};
  std::string error;
  for (const char* same : {"t.txt", "soft.txt", "hard.txt"}) {
    EXPECT_FALSE(refuseInputAsOutput(folder / same, inputs, error)) << same;
    EXPECT_EQ(error, "will not write '" + (folder / same).string() + "': it is the input file '" +
                         input + "' of this run");
  }
  for (const std::string& other : {(folder / "copy.txt").string(), (folder / "new.v").string(), std::string("-")}) {
    EXPECT_TRUE(refuseInputAsOutput(other, inputs, error)) << other;
  }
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
