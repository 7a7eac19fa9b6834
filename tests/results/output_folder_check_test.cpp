// Which folders can take a recovery.
#include <gtest/gtest.h>

#include <filesystem>

#include "results/output_folder_check.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;
using P = OutputFolderProblem;

// The facts are given as exists, writable and free bytes, so the decision is tested without a file
// system. Missing is reported even when the folder is also not writable, free space equal to the
// need is enough, and unknown space passes. Containment is by path component: 0001/x/ is inside,
// while 0001/../0002 and 00012 are not.
TEST(OutputFolderCheckTest, DecidesOverTheFacts) {
  const fs::path backup = "/home/u/.local/share/Apple Computer/MobileSync/Backup/0001";
  const struct {
    const char* folder;
    std::uint64_t needed;
    OutputFolderFacts facts;
    P problem;
  } cases[] = {
      {"/home/u/out", 100, {true, true, 1000}, P::kNone},
      {"/home/u/out", 1000, {true, true, 1000}, P::kNone},  // exactly enough
      {"/home/u/out", 1001, {true, true, 1000}, P::kTooLittleSpace},
      {"/home/u/out", 1001, {true, true, std::nullopt}, P::kNone},  // unknown space is not held against it
      {"/home/u/out", 1, {false, false, std::nullopt}, P::kMissing},
      {"/home/u/out", 1, {true, false, 1000}, P::kNotWritable},
      {"/home/u/.local/share/Apple Computer/MobileSync/Backup/0001", 1, {true, true, 1000}, P::kInsideBackup},
      {"/home/u/.local/share/Apple Computer/MobileSync/Backup/0001/x/", 1, {true, true, 1000}, P::kInsideBackup},
      {"/home/u/.local/share/Apple Computer/MobileSync/Backup/0001/../0002", 1, {true, true, 1000}, P::kNone},
      {"/home/u/.local/share/Apple Computer/MobileSync/Backup/00012", 1, {true, true, 1000}, P::kNone},
  };
  for (const auto& c : cases) {
    const OutputFolderCheck check = CheckOutputFolder(c.folder, backup, c.needed, c.facts);
    EXPECT_EQ(check.problem, c.problem) << c.folder << " " << c.needed;
    EXPECT_EQ(check.ok(), c.problem == P::kNone);
    // The check echoes the requested byte count back.
    EXPECT_EQ(check.neededBytes, c.needed);
  }
  // A device scan has no backup of the user's to protect.
  EXPECT_TRUE(CheckOutputFolder(backup, {}, 1, {true, true, 1000}).ok());
}

// Without facts, the check reads the real folder. A directory symlink is followed, so a link
// pointing into the backup counts as inside. ~0ULL, the largest 64-bit count, exceeds any volume's
// free space.
TEST(OutputFolderCheckTest, ReadsTheFileSystem) {
  fixtures::TempDir temp;
  const fs::path backup = temp.path() / "backup";
  fs::create_directories(backup / "sub");
  EXPECT_TRUE(CheckOutputFolder(temp.path(), backup, 1).ok());
  EXPECT_EQ(CheckOutputFolder(temp.path() / "missing", backup, 1).problem, P::kMissing);
  EXPECT_EQ(CheckOutputFolder(backup / "sub", backup, 1).problem, P::kInsideBackup);
  // Through a link that leads into the backup.
  fs::create_directory_symlink(backup / "sub", temp.path() / "link");
  EXPECT_EQ(CheckOutputFolder(temp.path() / "link", backup, 1).problem, P::kInsideBackup);
  // More than any volume holds.
  EXPECT_EQ(CheckOutputFolder(temp.path(), backup, ~0ULL).problem, P::kTooLittleSpace);
}

}  // namespace
}  // namespace vesmar
