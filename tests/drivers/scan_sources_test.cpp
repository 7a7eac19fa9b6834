// Both scan sources hand their messages database and address book to the drivers: the backup
// folder in place, the device through its working copies.
#include <gtest/gtest.h>

#include "demo/backup_builder.h"
#include "platform/text.h"
#include "recovery/backup_reader.h"
#include "recovery/device_recovery.h"
#include "recovery/parser_factory.h"
#include "recovery/working_folders.h"
#include "tests/drivers/conversation_scenario.h"
#include "tests/fixtures/deleted_rows_fixture.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;
using demo::MessageLayout;
using testing::BuildConversations;
using testing::ConversationScenario;

std::size_t Count(const MessageMap& grouped, RecordStatus status) {
  std::size_t n = 0;
  for (const auto& [key, list] : grouped)
    for (const auto& m : list) n += m.status == status;
  return n;
}

std::vector<std::string> CsvLines(const fs::path& path) {
  const std::string bytes = fixtures::ReadFileBytes(path);
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  return lines;
}

// Parses messages and contacts and writes both dumps; checks what every source must give.
void ParseAndDump(IPhoneRecoveryParse& parser, const ConversationScenario& s, const fs::path& out) {
  MessageMap conversations{{99, {MessageRecord{}}}};  // replaced
  EXPECT_THAT(parser.ParseMessages(conversations), IsOk());
  EXPECT_FALSE(conversations.count(99));
  const auto live = std::count_if(s.all.begin(), s.all.end(), [](const auto& m) { return !m.deleted; });
  EXPECT_EQ(Count(conversations, RecordStatus::Live), static_cast<std::size_t>(live));
  EXPECT_GT(Count(conversations, RecordStatus::Deleted), 0u);
  EXPECT_EQ(conversations.at(1).front().contactName, u"Alice Smith");

  std::vector<ContactRecord> contacts;
  EXPECT_THAT(parser.ParseContacts(contacts), IsOk());
  std::vector<std::u16string> names;
  for (const auto& c : contacts)
    if (c.status == RecordStatus::Live) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Alice Smith", u"Carla", u"Carol", u"Dave"}));

  // The dumps number deleted rows after the highest live rowid the parses saw.
  ASSERT_THAT(parser.WriteMessagesCsv((out / "sms.csv").string()), IsOk());
  const auto messageLines = CsvLines(out / "sms.csv");
  const auto firstDeleted = static_cast<std::size_t>(live);
  ASSERT_GT(messageLines.size(), firstDeleted);
  EXPECT_EQ(messageLines[firstDeleted].substr(0, messageLines[firstDeleted].find(',')),
            std::to_string(s.highestLiveRowid + 1));
  ASSERT_THAT(parser.WriteContactsCsv((out / "Contacts.csv").string()), IsOk());
  const auto contactLines = CsvLines(out / "Contacts.csv");
  ASSERT_GE(contactLines.size(), 5u);
  EXPECT_EQ(contactLines[5].substr(0, 2), "7,");  // the deleted card after the five live ones (rowids 2 to 6)
}

TEST(ScanSourcesTest, BackupFolderReadsItsDatabasesInPlace) {
  fixtures::TempDir dir;
  const ConversationScenario s = BuildConversations(dir / "made", MessageLayout::Columns74);
  demo::BackupBuilder b(dir / "backup", demo::ManifestFormat::Db);
  b.AddFile("HomeDomain", "Library/SMS/sms.db", fixtures::ReadFileBytes(s.messages));
  b.AddFile("HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", fixtures::ReadFileBytes(s.addressBook));
  b.Write();
  const std::string smsBefore = fixtures::ReadFileBytes(b.PathOf("HomeDomain", "Library/SMS/sms.db"));

  BackupReader backup;
  BackupEntry entry;
  entry.folder = b.folder();
  entry.newSchema = 1;  // the 26-column address book
  backup.SetEntry(entry);
  auto parser = CreateParser(ScanSource::Backup, &backup);
  ASSERT_TRUE(parser);
  ASSERT_THAT(parser->Open(u""), IsOk());
  ParseAndDump(*parser, s, dir.path());
  EXPECT_EQ(fixtures::ReadFileBytes(b.PathOf("HomeDomain", "Library/SMS/sms.db")), smsBefore);
}

TEST(ScanSourcesTest, DeviceReadsItsWorkingCopies) {
  fixtures::TempDir dir;
  const ConversationScenario s = BuildConversations(dir / "made", MessageLayout::Columns51);
  DeviceRecovery device;  // without a device the session keeps the older layout flag
  const fs::path work = device.WorkingFolder();
  ASSERT_FALSE(work.empty());
  fs::copy_file(s.messages, work / kWorkingMessages, fs::copy_options::overwrite_existing);
  fs::copy_file(s.addressBook, work / kWorkingAddressBook, fs::copy_options::overwrite_existing);
  ParseAndDump(device, s, dir.path());
}

TEST(ScanSourcesTest, MissingDatabasesAreNoStop) {
  fixtures::TempDir dir;
  demo::BackupBuilder b(dir / "backup", demo::ManifestFormat::Db);
  b.AddFile("CameraRollDomain", "Media/DCIM/100APPLE/IMG_0001.JPG", demo::SampleJpeg());
  b.Write();
  BackupReader backup;
  BackupEntry entry;
  entry.folder = b.folder();
  backup.SetEntry(entry);
  ASSERT_THAT(backup.Open(u""), IsOk());
  // A step's status is its driver's: a missing database is the I/O error it is (ENOENT, which as
  // a bare number was also the stop answer 2), never a stop.
  MessageMap conversations;
  std::vector<ContactRecord> contacts;
  EXPECT_THAT(backup.ParseMessages(conversations), IsIoError(ENOENT));
  EXPECT_THAT(backup.ParseContacts(contacts), IsIoError(ENOENT));
  EXPECT_TRUE(conversations.empty());
  EXPECT_TRUE(contacts.empty());
}

}  // namespace
}  // namespace vesmar
