/*
 * Checks the three ways of opening a file in a backup: by folder path, from an open folder
 * descriptor, and by walking from that descriptor. All three must return the same
 * BackupOpenProblem for the same relative name. The fixture builds a backup folder with symbolic
 * links leading in and out, a FIFO, a subfolder and a dotted name, plus files outside it. Further
 * tests check that an opened descriptor reads in blocking mode, is close-on-exec, moves and closes
 * once, and that IsBackupFileId accepts exactly forty hex digits.
 */
#include "platform/backup_file_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/fixtures/deleted_rows_fixture.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

// Reads until read returns 0 at end of file or -1 on error, so an error just ends the text and the
// comparison that follows fails.
std::string ReadAll(int fd) {
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof(buffer))) > 0) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

// A backup folder with the traps a hostile one can hold, and a file outside it.
class BackupFileOpenTest : public ::testing::Test {
 protected:
  // A failed ASSERT on mkfifo stops the test here, so no case runs against a fixture that lacks
  // its FIFO.
  void SetUp() override {
    fs::create_directories(backup() / "3d");
    fixtures::WriteFileBytes(backup() / "3d" / kId, "sms database");
    // Starts with two dots but is one whole name; only a component that is exactly ".." leaves the
    // folder, so this file must open.
    fixtures::WriteFileBytes(backup() / "..evil.JPG", "a name, not a way out");
    fixtures::WriteFileBytes(dir_ / "outside.txt", "outside");
    fs::create_directories(dir_ / "elsewhere");
    fixtures::WriteFileBytes(dir_ / "elsewhere" / "photo.jpg", "outside photo");
    ASSERT_EQ(::mkfifo((backup() / "3d" / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir_ / "outside.txt", backup() / "link-out");
    fs::create_symlink(backup() / "3d" / kId, backup() / "link-in");  // even one inside is refused
    fs::create_directory_symlink(dir_ / "elsewhere", backup() / "linked-folder");
  }
  fs::path backup() const { return dir_ / "backup"; }

  static constexpr const char* kId = "3d0d7e5fb2ce288813306e4d4636395e047a3d28";
  fixtures::TempDir dir_;
};

TEST_F(BackupFileOpenTest, OpensOnlyRegularFilesInsideTheFolder) {
  const std::string id = kId;
  struct Case {
    std::string relative;
    BackupOpenProblem problem;
  };
  // "./3d//id" shows that "." components and doubled slashes are accepted. "3d/.." is refused even
  // though it stays inside. The five-byte name with a NUL is refused rather than cut short at the
  // NUL. A link in a middle component ("linked-folder") is refused like a link at the end. A
  // regular file used as a folder gives kNotFolder.
  const Case cases[] = {
      {"3d/" + id, BackupOpenProblem::kNone},
      {"./3d//" + id, BackupOpenProblem::kNone},
      {"..evil.JPG", BackupOpenProblem::kNone},
      {"../outside.txt", BackupOpenProblem::kBadPath},
      {"3d/../../outside.txt", BackupOpenProblem::kBadPath},
      {"3d/..", BackupOpenProblem::kBadPath},
      {(dir_ / "outside.txt").string(), BackupOpenProblem::kBadPath},
      {"", BackupOpenProblem::kBadPath},
      {".", BackupOpenProblem::kBadPath},
      {std::string("3d/\0x", 5), BackupOpenProblem::kBadPath},
      {"link-out", BackupOpenProblem::kSymlink},
      {"link-in", BackupOpenProblem::kSymlink},
      {"linked-folder/photo.jpg", BackupOpenProblem::kSymlink},
      {"3d/fifo", BackupOpenProblem::kNotRegular},
      {"3d", BackupOpenProblem::kNotRegular},
      {"3d/missing", BackupOpenProblem::kNotFound},
      {"missing/" + id, BackupOpenProblem::kNotFound},
      {"3d/" + id + "/x", BackupOpenProblem::kNotFolder},
  };
  // Opened once as a directory for the descriptor-based variants and closed after all cases.
  const int folder = ::open(backup().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    const BackupOpenResult results[] = {OpenBackupFile(backup(), c.relative), OpenBackupFileAt(folder, c.relative),
                                        OpenBackupFileByWalk(folder, c.relative)};
    for (const auto& r : results) {
      EXPECT_EQ(r.problem, c.problem) << r.message;
      // A descriptor is held exactly when no problem is reported.
      EXPECT_EQ(r.file.valid(), c.problem == BackupOpenProblem::kNone);
      if (!r.ok()) {
        EXPECT_FALSE(r.message.empty());
      }
    }
  }
  ::close(folder);
}

TEST_F(BackupFileOpenTest, TheOpenedFileReadsNormally) {
  BackupOpenResult r = OpenBackupFile(backup(), std::string("3d/") + kId);
  ASSERT_TRUE(r.ok()) << r.message;
  // The size is 12, the byte length of "sms database".
  EXPECT_EQ(r.size, 12u);
  // Blocking reads again after the non-blocking open, and not inherited by child processes.
  EXPECT_EQ(::fcntl(r.file.get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(r.file.get(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(ReadAll(r.file.get()), "sms database");
  // The descriptor moves with its owner and is closed once.
  FileDescriptor moved = std::move(r.file);
  EXPECT_FALSE(r.file.valid());
  const int fd = moved.get();
  moved.Reset();
  // F_GETFD on the number after Reset returns -1, which shows the descriptor was closed by its new
  // owner and not by the moved-from one.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST_F(BackupFileOpenTest, AFifoReturnsAtOnceWithAReason) {
  // A FIFO with no writer: a blocking open would wait forever (the test would time out).
  const BackupOpenResult r = OpenBackupFile(backup(), "3d/fifo");
  EXPECT_EQ(r.problem, BackupOpenProblem::kNotRegular);
  EXPECT_NE(r.message.find("FIFO"), std::string::npos) << r.message;
  // A backup folder that cannot be opened gives kCannotOpen, which differs from kNotFound for a
  // file missing inside an existing folder.
  EXPECT_EQ(OpenBackupFile(dir_ / "missing-folder", "x").problem, BackupOpenProblem::kCannotOpen);
}

TEST(BackupFileIdTest, OnlyFortyHexDigitsNameAFile) {
  EXPECT_TRUE(IsBackupFileId("3d0d7e5fb2ce288813306e4d4636395e047a3d28"));
  EXPECT_TRUE(IsBackupFileId("3D0D7E5FB2CE288813306E4D4636395E047A3D28"));
  for (const char* bad :
       {"", "..evil.JPG", "3d0d7e5fb2ce288813306e4d4636395e047a3d2", "3d0d7e5fb2ce288813306e4d4636395e047a3d281",
        "../d7e5fb2ce288813306e4d4636395e047a3d28", "3d/d7e5fb2ce288813306e4d4636395e047a3d28",
        "3g0d7e5fb2ce288813306e4d4636395e047a3d28", "3d0d7e5fb2ce288813306e4d4636395e047a3d2 "}) {
    EXPECT_FALSE(IsBackupFileId(bad)) << bad;
  }
  // Forty bytes whose last one is a NUL: the length is right, but the NUL is not a hex digit.
  EXPECT_FALSE(IsBackupFileId(std::string("3d0d7e5fb2ce288813306e4d4636395e047a3d2\0", 40)));
}

}  // namespace
}  // namespace vesmar
