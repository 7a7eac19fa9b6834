#include "recovery/device_recovery.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "recovery/hashed_name.h"
#include "recovery/parser_factory.h"
#include "recovery/working_folders.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

void Put(const fs::path& folder, std::string_view name, bool twoLevel, const std::string& content) {
  const fs::path p = HashedFilePath(folder, name, twoLevel);
  fs::create_directories(p.parent_path());
  std::ofstream(p) << content;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The key databases are copied with their write-ahead logs (a log only beside the database it
// belongs to), from either layout and with the older names as fallbacks. A link in the backup is
// not followed, and a link where a copy goes is replaced, its target untouched.
TEST(DeviceRecoveryTest, WorkingCopiesInBothLayoutsWithFallbacksAndLogs) {
  for (const bool twoLevel : {false, true}) {
    fixtures::TempDir backup, work, outside;
    const auto put = [&](const std::string& key, const std::string& content) {
      Put(backup.path(), HashedName(key), twoLevel, content);
    };
    put("HomeDomain-Library/SMS/sms.db", "sms");
    put("HomeDomain-Library/SMS/sms.db-wal", "sms log");
    put("HomeDomain-Library/AddressBook/AddressBook.sqlitedb", "book");
    put("WirelessDomain-Library/CallHistory/call_history.db", "old calls");
    put("WirelessDomain-Library/CallHistory/call_history.db-wal", "old calls log");
    // The preferred call database's log without its database: not taken.
    put("HomeDomain-Library/CallHistoryDB/CallHistory.storedata-wal", "stray log");
    put("AppDomain-net.whatsapp.WhatsApp-Documents/ChatStorage.sqlite", "old chats");
    // The notes database is a link out of the backup.
    std::ofstream(outside / "notes") << "outside";
    const fs::path notes = HashedFilePath(backup.path(), HashedName("HomeDomain-Library/Notes/notes.sqlite"), twoLevel);
    fs::create_directories(notes.parent_path());
    fs::create_symlink(outside / "notes", notes);
    // A link where the address book's copy goes.
    std::ofstream(outside / "target") << "keep";
    fs::create_symlink(outside / "target", work / "AddressBook");

    DeviceRecovery::MakeWorkingCopies(backup.path(), twoLevel, work.path());
    EXPECT_EQ(Read(work / "sms"), "sms");
    EXPECT_EQ(Read(work / "sms-wal"), "sms log");
    EXPECT_EQ(Read(work / "AddressBook"), "book");
    EXPECT_FALSE(fs::is_symlink(work / "AddressBook"));
    EXPECT_EQ(Read(outside / "target"), "keep");
    EXPECT_FALSE(fs::exists(work / "AddressBook-wal"));
    EXPECT_EQ(Read(work / "history"), "old calls");
    EXPECT_EQ(Read(work / "history-wal"), "old calls log");
    EXPECT_EQ(Read(work / "ChatStorage"), "old chats");
    EXPECT_FALSE(fs::exists(work / "ChatStorage-wal"));
    EXPECT_FALSE(fs::exists(work / "notes"));
    EXPECT_EQ(Read(outside / "notes"), "outside");
  }
}

TEST(DeviceRecoveryTest, OpenWithoutDeviceGivesUpAndMakesNoCopies) {
  const fs::path root = TempBackupRoot();
  ASSERT_FALSE(root.empty());
  fs::create_directories(root);
  std::ofstream(root / "sms") << "leftover working copy of an earlier version";
  auto parser = CreateParser(ScanSource::Device, nullptr);
  ASSERT_TRUE(parser);
  EXPECT_EQ(parser->Source(), ScanSource::Device);
  EXPECT_FALSE(fs::exists(root / "sms"));  // removed when the controller was made
  const fs::path work = dynamic_cast<DeviceRecovery&>(*parser).WorkingFolder();
  ASSERT_FALSE(work.empty());

  std::vector<int> reports;
  parser->SetProgressCallback(
      [](void* user, int percent) {
        static_cast<std::vector<int>*>(user)->push_back(percent);
        return 0;
      },
      &reports);
  EXPECT_THAT(parser->Open(u""), HasKind(Status::Kind::DeviceUnavailable));
  EXPECT_EQ(reports, std::vector<int>{1});
  for (const char* name : {"AddressBook", "sms", "notes", "history", "ChatStorage"})
    EXPECT_FALSE(fs::exists(work / name)) << name;
  parser.reset();
  EXPECT_FALSE(fs::exists(work.parent_path()));
}

// Each run works in a private folder of its own (mkdtemp, 0700, locked while the run lives). A
// new run removes the folders of runs that ended without clearing up, never a live run's.
TEST(DeviceRecoveryTest, EachRunHasItsOwnFolderAndAbandonedOnesGo) {
  const fs::path root = TempBackupRoot();
  ASSERT_FALSE(root.empty());
  const fs::path abandoned = root / (std::string(kDeviceRunPrefix) + "gone00");
  fs::create_directories(abandoned / "out");
  std::ofstream(abandoned / "lock") << "";  // nobody holds it: its run is over
  std::ofstream(abandoned / "out/sms") << "plain copy of a crashed run";

  DeviceRecovery first;
  EXPECT_FALSE(fs::exists(abandoned));
  DeviceRecovery second;
  const fs::path a = first.WorkingFolder(), b = second.WorkingFolder();
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  for (const fs::path& work : {a, b}) {
    EXPECT_EQ(work.parent_path().parent_path(), root);
    EXPECT_TRUE(work.parent_path().filename().string().starts_with(kDeviceRunPrefix));
    EXPECT_EQ(fs::status(work.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  std::ofstream(a / "sms") << "first run's copy";
  {
    DeviceRecovery third;  // a live run's folder stays
    EXPECT_EQ(Read(a / "sms"), "first run's copy");
    EXPECT_TRUE(fs::is_directory(b));
  }
  EXPECT_EQ(Read(a / "sms"), "first run's copy");
}

// The root swapped for a link while the program runs: no run folder is made through it.
TEST(DeviceRecoveryTest, ARootSwappedForALinkIsNotUsed) {
  const fs::path root = TempBackupRoot();
  ASSERT_FALSE(root.empty());
  fs::create_directories(root);
  fixtures::TempDir elsewhere;
  const fs::path moved = root.parent_path() / "moved-root";
  fs::rename(root, moved);
  fs::create_directory_symlink(elsewhere.path(), root);
  {
    DeviceRecovery run;
    EXPECT_TRUE(run.WorkingFolder().empty());
    EXPECT_THAT(run.Open(u""), HasKind(Status::Kind::InvalidArgument));
  }
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  fs::remove(root);
  fs::rename(moved, root);
}

// An examiner may name the working volume, which holds files of their own (an earlier backup
// of the same device, say): the program works in a folder of its own there, and the clean-up
// of a device scan leaves everything else alone.
TEST(DeviceRecoveryTest, AChosenWorkingFolderKeepsWhatItHeld) {
  const char* chosen = std::getenv("VESMAR_TEMP_BACKUP_ROOT");
  ASSERT_NE(chosen, nullptr);
  const fs::path folder = chosen;
  EXPECT_EQ(TempBackupRoot().parent_path(), folder);
  std::ofstream(folder / "evidence.txt") << "the examiner's notes";
  CreateParser(ScanSource::Device, nullptr).reset();  // made and destroyed: both clean up
  EXPECT_EQ(Read(folder / "evidence.txt"), "the examiner's notes");
}

}  // namespace
}  // namespace vesmar
