// A backup of a device whose messages database was in WAL mode lists the log as an entry of its
// own; the scan reads the database with it, and says so when the log is damaged.
#include <gtest/gtest.h>

#include <set>

#include "demo/backup_builder.h"
#include "demo/media_samples.h"
#include "demo/sms_db.h"
#include "platform/text.h"
#include "recovery/backup_reader.h"
#include "recovery/device_recovery.h"
#include "recovery/parser_factory.h"
#include "recovery/scan_run.h"
#include "tests/fixtures/deleted_rows_fixture.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

struct LoggedMessages {
  std::string database;
  std::string log;
  std::size_t beforeThird = 0;  // the log's size before the third message was added
};

// Two messages in the main file; the log deletes the first and adds a third.
LoggedMessages MakeLoggedMessages(const fs::path& folder) {
  fs::create_directories(folder);
  demo::SmsDatabase sms(folder / "sms.db", demo::MessageLayout::Columns74);
  const long long handle = sms.AddHandle("+15557770000");
  const long long first = sms.AddMessage({handle, "written before the log", 700'000'000});
  sms.AddMessage({handle, "also in the main file", 700'000'010});
  sms.db().Exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
  sms.DeleteMessage(first);
  const std::size_t beforeThird = fs::file_size(folder / "sms.db-wal");
  sms.AddMessage({handle, "only in the log", 700'000'020});
  return {fixtures::ReadFileBytes(folder / "sms.db"), fixtures::ReadFileBytes(folder / "sms.db-wal"), beforeThird};
}

std::set<std::string> Texts(const MessageMap& grouped, RecordStatus status) {
  std::set<std::string> out;
  for (const auto& [handle, list] : grouped)
    for (const auto& m : list)
      if (m.status == status) out.insert(Utf16ToUtf8(m.text));
  return out;
}

ScanResults Scan(const fs::path& folder, Status& opened) {
  BackupReader backup;
  BackupEntry entry;
  entry.folder = folder;
  backup.SetEntry(entry);
  ScanResults results;
  auto parser = CreateParser(ScanSource::Backup, &backup);
  opened = parser->Open(u"");
  if (opened.ok()) RunCategorySteps(*parser, results, nullptr).IgnoreError();
  return results;
}

TEST(BackupLogTest, TheManifestsLogEntryIsReadWithTheDatabase) {
  fixtures::TempDir dir;
  const LoggedMessages made = MakeLoggedMessages(dir / "made");
  for (const auto format : {demo::ManifestFormat::Db, demo::ManifestFormat::Mbdb}) {
    for (const bool damaged : {false, true}) {
      SCOPED_TRACE(std::string(format == demo::ManifestFormat::Db ? "Manifest.db" : "Manifest.mbdb") +
                   (damaged ? ", damaged log" : ""));
      const fs::path folder = dir / (std::to_string(static_cast<int>(format)) + (damaged ? "d" : "s"));
      demo::BackupBuilder b(folder, format);
      b.AddFile("HomeDomain", "Library/SMS/sms.db", made.database);
      std::string log = made.log;
      // The first frame after the deletion: the commits that added the third message are lost.
      ASSERT_LT(made.beforeThird + 100, log.size());
      if (damaged) log[made.beforeThird + 100] = static_cast<char>(log[made.beforeThird + 100] ^ 0x5A);
      b.AddFile("HomeDomain", "Library/SMS/sms.db-wal", log);
      b.Write();

      Status opened;
      const ScanResults r = Scan(folder, opened);
      ASSERT_THAT(opened, IsOk());
      const auto live = Texts(r.messages, RecordStatus::Live);
      EXPECT_TRUE(live.count("also in the main file"));
      EXPECT_LE(r.warnings.size(), 1u);
      bool warned = false;
      for (const auto& w : r.warnings) warned = warned || w.find("write-ahead log is damaged") != std::string::npos;
      if (!damaged) {
        EXPECT_EQ(live, (std::set<std::string>{"also in the main file", "only in the log"}));
        EXPECT_TRUE(Texts(r.messages, RecordStatus::Deleted).count("written before the log"));
        EXPECT_FALSE(warned);
      } else {
        EXPECT_FALSE(live.count("only in the log"));
        EXPECT_TRUE(warned);
        EXPECT_TRUE(Texts(r.messages, RecordStatus::Deleted).count("written before the log"));
        EXPECT_EQ(r.warnings.size(), 1u);
      }
      // The backup is read, never written.
      EXPECT_EQ(fixtures::ReadFileBytes(b.PathOf("HomeDomain", "Library/SMS/sms.db-wal")), log);
      EXPECT_EQ(fixtures::ReadFileBytes(b.PathOf("HomeDomain", "Library/SMS/sms.db")), made.database);
    }
  }
}

// A device's working copy carries its log beside it; what the log had to say reaches the scan's
// warnings under the database's name, once, and only for that scan.
TEST(BackupLogTest, ADamagedLogOfADeviceWorkingCopyIsWarnedAbout) {
  fixtures::TempDir dir;
  const LoggedMessages made = MakeLoggedMessages(dir / "made");
  DeviceRecovery device;
  ASSERT_FALSE(device.WorkingFolder().empty());
  std::string log = made.log;
  ASSERT_LT(made.beforeThird + 100, log.size());
  log[made.beforeThird + 100] = static_cast<char>(log[made.beforeThird + 100] ^ 0x5A);
  demo::WriteSample(device.WorkingFolder() / kWorkingMessages, made.database);
  demo::WriteSample(device.WorkingFolder() / (std::string(kWorkingMessages) + "-wal"), log);

  MessageMap grouped;
  // No address book was copied: the messages come without names, which the status says.
  device.ParseMessages(grouped).IgnoreError();
  EXPECT_TRUE(Texts(grouped, RecordStatus::Live).count("also in the main file"));
  EXPECT_TRUE(Texts(grouped, RecordStatus::Deleted).count("written before the log"));
  const std::vector<std::string> warnings = device.TakeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("sms.db"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("write-ahead log is damaged"), std::string::npos) << warnings[0];
  EXPECT_TRUE(device.TakeWarnings().empty());
}

}  // namespace
}  // namespace vesmar
