// Databases in WAL mode as the scan's drivers read them: with the log beside the main file, rows
// since the last checkpoint are there, and rows the log deleted are deleted.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "demo/sms_db.h"
#include "drivers/contact_parser.h"
#include "drivers/contacts_driver.h"
#include "drivers/message_joins.h"
#include "drivers/messages_driver.h"
#include "platform/text.h"
#include "sqlite_recovery/page_reader.h"
#include "tests/fixtures/deleted_rows_fixture.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

fs::path Anchors() { return VESMAR_ANCHORS_DIR; }

std::multiset<std::string> Texts(const MessageMap& grouped, RecordStatus status) {
  std::multiset<std::string> out;
  for (const auto& [handle, list] : grouped)
    for (const auto& m : list)
      if (m.status == status) out.insert(Utf16ToUtf8(m.text));
  return out;
}

TEST(LogScanTest, TheEichbaumjMessagesLiveInTheLogAndItsOlderFramesHoldTheDeletedOnes) {
  const fs::path db = Anchors() / "eichbaumj-presentations/sms.db";
  if (!fs::exists(db)) GTEST_SKIP() << "no anchors folder";
  const std::string walBefore = fixtures::ReadFileBytes(db.string() + "-wal");
  const std::string mainBefore = fixtures::ReadFileBytes(db);
  MessageMap grouped;
  std::uint64_t highest = 0;
  RecoverMessages(db, DatabaseFile(), grouped, {}, highest).IgnoreError();  // no address book: no names
  EXPECT_EQ(highest, 9u);
  EXPECT_EQ(Texts(grouped, RecordStatus::Live).size(), 4u);
  const auto deleted = Texts(grouped, RecordStatus::Deleted);
  const auto live = Texts(grouped, RecordStatus::Live);
  const auto has = [](const std::multiset<std::string>& texts, const std::string& text) {
    return std::any_of(texts.begin(), texts.end(), [&text](const std::string& t) { return t.starts_with(text); });
  };
  for (const std::string text : {"Hey Johnny. Where did you hide the gun?", "In the dumpster behind the store.",
                                 "Aight playa", "Stop txting me. Call me later to tell me what happened?",
                                 "Dang foo. Cops are bout to pull me over. Gotta delete that text yo!"})
    EXPECT_TRUE(has(deleted, text)) << text;
  // Its older frames hold it too, but it is one of the live four: shown once, as live.
  EXPECT_TRUE(has(live, "Check it ouy"));
  EXPECT_FALSE(has(deleted, "Check it ouy"));
  EXPECT_EQ(fixtures::ReadFileBytes(db.string() + "-wal"), walBefore);
  EXPECT_EQ(fixtures::ReadFileBytes(db), mainBefore);
}

TEST(LogScanTest, ADeletedMessageThatShowsWhatAnotherShowsIsOneItem) {
  const auto message = [](RecordStatus status, std::u16string text, std::u16string date) {
    MessageRecord m;
    m.status = status;
    m.handleId = 3;
    m.text = std::move(text);
    m.date = std::move(date);
    return m;
  };
  std::vector<MessageRecord> messages = {
      message(RecordStatus::Live, u"see you", u"2012-01-01 10:00"),
      message(RecordStatus::Deleted, u"see you", u"2012-01-01 10:00"),       // an older version of the live row
      message(RecordStatus::Deleted, u"see you soon", u"2012-01-01 10:00"),  // its earlier text: kept
      message(RecordStatus::Deleted, u"gone", u"2012-01-01 09:00"),
      message(RecordStatus::Deleted, u"gone", u"2012-01-01 09:00"),  // two copies of one deleted row
      message(RecordStatus::Deleted, u"gone", u"2012-01-01 09:05"),  // another message of that text
  };
  DropRepeatedDeletedMessages(messages);
  std::vector<std::string> left;
  for (const auto& m : messages)
    left.push_back(std::string(RecordStatusName(m.status)) + " " + Utf16ToUtf8(m.text) + " " + Utf16ToUtf8(m.date));
  EXPECT_EQ(left, (std::vector<std::string>{"Live see you 2012-01-01 10:00", "Deleted see you soon 2012-01-01 10:00",
                                            "Deleted gone 2012-01-01 09:00", "Deleted gone 2012-01-01 09:05"}));
}

TEST(LogScanTest, TheBelkaAddressBookGivesItsPersonFromTheLog) {
  const fs::path book = Anchors() /
                        "ileapp/admin/test/cases/data/addressBook/"
                        "testdata.addressBook.addressBook.belkasoft_ctf6_ios_device1/private/var/mobile/Library/"
                        "AddressBook/AddressBook.sqlitedb";
  if (!fs::exists(book)) GTEST_SKIP() << "no anchors folder";
  // The person has an e-mail address and no phone: the people's rows, before the contact list
  // keeps those with phones.
  const auto people = [](const DatabaseFile& database) {
    std::vector<ContactRecord> rows;
    PageReader file;
    EXPECT_THAT(OpenDatabase(file, database), IsOk());
    EXPECT_THAT(RecoverContactRows(file, rows), IsOk());
    return rows;
  };
  const auto rows = people(book);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, RecordStatus::Live);
  EXPECT_EQ(Utf16ToUtf8(rows[0].name), "William Phorger");
  EXPECT_NE(Utf16ToUtf8(rows[0].emails).find("billthemegakill@icloud.com"), std::string::npos);
  // Without its log the shell holds nobody.
  DatabaseFile shell(book);
  shell.log.clear();
  EXPECT_TRUE(people(shell).empty());
}

TEST(LogScanTest, MessagesDeletedOnlyInTheLogAreDeletedAndTheNewerOneIsLive) {
  fixtures::TempDir dir;
  const fs::path made = dir / "made" / "sms.db";
  fs::create_directories(made.parent_path());
  demo::SmsDatabase sms(made, demo::MessageLayout::Columns51);
  const long long handle = sms.AddHandle("+15551230000");
  std::vector<long long> ids;
  for (int i = 0; i < 6; ++i)
    ids.push_back(sms.AddMessage({handle, "message number " + std::to_string(i) + " before the log", 600'000'000 + i}));
  // The rows stand in the main file; what follows stays in the log while this connection is open.
  sms.db().Exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
  sms.DeleteMessage(ids[1]);
  sms.DeleteMessage(ids[4]);
  sms.AddMessage({handle, "the newer message", 600'000'100});
  const fs::path copy = dir / "copy" / "sms.db";
  fs::create_directories(copy.parent_path());
  fs::copy_file(made, copy);
  fs::copy_file(made.string() + "-wal", copy.string() + "-wal");
  ASSERT_GT(fs::file_size(copy.string() + "-wal"), 0u);

  MessageMap grouped;
  std::uint64_t highest = 0;
  RecoverMessages(copy, DatabaseFile(), grouped, {}, highest).IgnoreError();
  const auto live = Texts(grouped, RecordStatus::Live);
  const auto deleted = Texts(grouped, RecordStatus::Deleted);
  EXPECT_EQ(live.count("the newer message"), 1u);
  EXPECT_EQ(live.size(), 5u);
  for (const int gone : {1, 4}) {
    const std::string text = "message number " + std::to_string(gone) + " before the log";
    EXPECT_EQ(live.count(text), 0u) << text;
    EXPECT_EQ(deleted.count(text), 1u) << text;
  }
  EXPECT_EQ(deleted.size(), 2u);

  // The main file alone still shows them live: what the scan showed before it read logs.
  DatabaseFile mainOnly(copy);
  mainOnly.log.clear();
  grouped.clear();
  RecoverMessages(mainOnly, DatabaseFile(), grouped, {}, highest).IgnoreError();
  EXPECT_EQ(Texts(grouped, RecordStatus::Live).count("message number 1 before the log"), 1u);
  EXPECT_EQ(Texts(grouped, RecordStatus::Live).count("the newer message"), 0u);
}

}  // namespace
}  // namespace vesmar
