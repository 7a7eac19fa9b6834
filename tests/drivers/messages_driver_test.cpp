/*
 * Tests the messages recovery driver against generated conversation databases of each
 * message-table layout. For each layout, the live output must match what the scenario wrote,
 * grouped by handle and in date order, and every deleted record must match one of the written
 * messages. Other tests check that the message column count follows the last live row, that the
 * indexed joins agree with a first-match plain scan on random inputs, and how a missing address
 * book or an unreadable database is handled. Progress reports and stops must land at fixed points,
 * and randomly damaged files must never crash any driver or dump. Describe renders recovered
 * records and scenario messages as the same pipe-separated line, so they can be compared as
 * strings.
 */
#include "drivers/messages_driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <random>
#include <set>

#include "platform/text.h"
#include "drivers/contact_dump.h"
#include "drivers/contacts_driver.h"
#include "sqlite_recovery/date_text.h"
#include "drivers/message_dump.h"
#include "drivers/message_joins.h"
#include "drivers/message_parsers.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/table_driver.h"
#include "tests/drivers/conversation_scenario.h"
#include "tests/fixtures/deleted_rows_fixture.h"
#include "tests/fixtures/progress_recorder.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

using demo::MessageLayout;
using testing::BuildConversations;
using testing::ConversationScenario;
using testing::ScenarioMessage;

// One message as a line, for readable comparisons.
std::string Describe(const MessageRecord& m, std::int32_t key) {
  // The key is the map key the record was filed under. The layout test passes it next to
  // m.handleId, so a record grouped under the wrong handle shows up in the line. The join test
  // passes 0 for both sides.
  return std::to_string(key) + "|" + RecordStatusName(m.status) + "|" + std::to_string(m.rowid) + "|" +
         std::to_string(m.handleId) + "|" + Utf16ToUtf8(m.date) + "|" + std::to_string(m.fromMe) + "|" +
         Utf16ToUtf8(m.address) + "|" + Utf16ToUtf8(m.contactName) + "|" + Utf16ToUtf8(m.attachment) + "|" +
         Utf16ToUtf8(m.text);
}

// Renders a scenario message through the same Describe as a recovered record. Its date therefore
// goes through AppleDateText exactly as the driver's output does, and its handle id serves as the
// key.
std::string Describe(const ScenarioMessage& m) {
  MessageRecord r;
  // The scenario's long long ids are narrowed with static_cast, so the scenario must keep them
  // within 32 bits for the lines to agree.
  r.rowid = static_cast<std::int32_t>(m.rowid);
  r.handleId = static_cast<std::int32_t>(m.handleId);
  r.date = AppleDateText(m.appleSeconds);
  r.fromMe = m.fromMe ? 1 : 0;
  r.address = Utf8ToUtf16(m.address);
  r.contactName = Utf8ToUtf16(m.name);
  r.attachment = Utf8ToUtf16(m.attachment);
  r.text = Utf8ToUtf16(m.text);
  return Describe(r, r.handleId);
}

// What the live messages must come out as: grouped by handle, in date order.
std::vector<std::string> ExpectedLive(const ConversationScenario& s) {
  // std::map yields handles in ascending order. Only messages not marked deleted are collected.
  std::map<long long, std::vector<const ScenarioMessage*>> groups;
  for (const auto& m : s.all)
    if (!m.deleted) groups[m.handleId].push_back(&m);
  std::vector<std::string> lines;
  for (auto& [handle, list] : groups) {
    // stable_sort keeps the scenario's write order among messages with the same date, so ties come
    // out as they were written.
    std::stable_sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->appleSeconds < b->appleSeconds; });
    for (const auto* m : list) lines.push_back(Describe(*m));
  }
  return lines;
}

// The layout value is the column count itself: the column test compares
// static_cast<int>(GetParam()) with the parser's count.
class MessagesDriverTest : public ::testing::TestWithParam<MessageLayout> {};

TEST_P(MessagesDriverTest, LiveAndDeletedMessagesOfEachLayout) {
  fixtures::TempDir dir;
  const ConversationScenario s = BuildConversations(dir.path(), GetParam());
  MessageMap grouped;
  std::uint64_t highest = 0;
  ParseContext context;
  // Tells the driver which address-book layout to expect. BuildConversations sets newSchema for
  // the 68- and 74-column layouts.
  context.newSchema = s.newSchema ? 1 : 0;
  ASSERT_THAT(RecoverMessages(s.messages, s.addressBook, grouped, context, highest), IsOk());
  EXPECT_EQ(highest, static_cast<std::uint64_t>(s.highestLiveRowid));

  std::vector<std::string> live;
  std::vector<const MessageRecord*> deleted;
  for (const auto& [key, list] : grouped) {
    // An empty string compares less than or equal to any date, so the first message of each
    // conversation always passes the order check.
    std::u16string previousDate;
    for (const auto& m : list) {
      EXPECT_EQ(m.handleId, key);
      // Dates are compared as UTF-16 text, not as parsed times.
      EXPECT_LE(previousDate, m.date) << "conversation " << key << " out of date order";
      previousDate = m.date;
      if (m.status == RecordStatus::Live) live.push_back(Describe(m, key));
      else deleted.push_back(&m);
    }
  }
  EXPECT_EQ(live, ExpectedLive(s));

  // A deleted record is one of the messages written (a deleted one, or an older copy of a live
  // one that the page kept), never a made-up row; carved, it has no rowid and no attachment, and
  // a carved handle cannot name its correspondent.
  std::set<std::string> recoveredDeleted;
  // Each deleted record must equal some written message on text, handle, date text and direction.
  // The first such match decides which name and address it should carry.
  for (const MessageRecord* m : deleted) {
    const auto same = std::find_if(s.all.begin(), s.all.end(), [&](const ScenarioMessage& e) {
      return Utf8ToUtf16(e.text) == m->text && e.handleId == m->handleId && AppleDateText(e.appleSeconds) == m->date &&
             (e.fromMe ? 1 : 0) == m->fromMe;
    });
    ASSERT_NE(same, s.all.end()) << "not a message of the database: " << Describe(*m, m->handleId);
    // Carved records come back with rowid 0 and without an attachment. This is why the attachment
    // join cannot reach them.
    EXPECT_EQ(m->rowid, 0);
    EXPECT_TRUE(m->attachment.empty());
    // The handle row of goneHandle was deleted, so a join has no address for it and therefore no
    // contact name.
    if (same->handleId == s.goneHandle) {
      EXPECT_TRUE(m->address.empty());
      EXPECT_TRUE(m->contactName.empty());
    } else {
      EXPECT_EQ(Utf16ToUtf8(m->address), same->address);
      EXPECT_EQ(Utf16ToUtf8(m->contactName), same->name);
    }
    // Only messages written as deleted count towards the required set. Older copies of live rows
    // are allowed here, but not required.
    if (same->deleted) recoveredDeleted.insert(same->text);
  }
  // A row deleted from the middle of a page stays whole in its freeblock, the last rows of a
  // page in its unallocated space, whatever the layout (the 68- and 74-column rows only come
  // back when carving expects their column count). One of them has a live handle and a name,
  // the other lost its handle.
  for (const char* text : {"Message 8 of the day, about the weekend plans", "Dave's secret 3"})
    EXPECT_TRUE(recoveredDeleted.count(text)) << text;
}

// A fresh PageReader starts at 38 columns. Parsing the message table must leave the count at the
// layout's width, both in the settings and in ExpectedColumnCount.
TEST_P(MessagesDriverTest, ColumnCountIsThatOfTheLastLiveRow) {
  fixtures::TempDir dir;
  const ConversationScenario s = BuildConversations(dir.path(), GetParam());
  PageReader file;
  ASSERT_THAT(file.OpenDatabaseFile(s.messages), IsOk());
  EXPECT_EQ(file.settings.messageColumnCount, 38);  // before any row
  std::vector<MessageRecord> rows;
  ASSERT_THAT(RecoverTable(file, "message",
                           [&](PageReader& f, const RecordBytes& r) {
                             // MessageColumns{} is passed as default-constructed.
                             return ParseMessageRecord(f, r, MessageColumns{}, rows);
                           }),
              IsOk());
  EXPECT_EQ(file.settings.messageColumnCount, static_cast<int>(GetParam()));
  EXPECT_EQ(file.ExpectedColumnCount("message"), static_cast<int>(GetParam()));
}

// Test names come out as 38Columns, 51Columns, 68Columns and 74Columns.
INSTANTIATE_TEST_SUITE_P(Layouts, MessagesDriverTest,
                         ::testing::Values(MessageLayout::Columns38, MessageLayout::Columns51, MessageLayout::Columns68,
                                           MessageLayout::Columns74),
                         [](const auto& testInfo) {
                           return std::to_string(static_cast<int>(testInfo.param)) + "Columns";
                         });

// The joins as plain scans in table order, which the indexed joins must agree with.
void PlainJoins(std::vector<MessageRecord>& messages, const std::vector<ChatHandleRecord>& handles,
                std::vector<AttachmentRecord>& attachments, const std::vector<AttachmentLinkRecord>& links,
                const std::vector<ContactRecord>& contacts) {
  // Reference semantics that the indexed joins must reproduce. An attachment takes the messageId
  // of the first link naming its rowid, in link order.
  for (auto& a : attachments)
    for (const auto& l : links)
      if (l.attachmentId == a.rowid) {
        a.messageRowid = l.messageId;
        break;
      }
  for (auto& m : messages) {
    for (const auto& h : handles)
      if (h.rowid != 0 && h.rowid == m.handleId) {
        m.address = h.address;
        break;
      }
    // The contact match is a substring search in the phones text. An address "+15551" therefore
    // also matches a contact holding "+155512", and the indexed lookup must give the same first
    // contact.
    if (!m.address.empty())
      for (const auto& c : contacts)
        if (c.phones.find(m.address) != std::u16string::npos) {
          m.contactName = c.name;
          break;
        }
    // Messages with rowid 0, like carved ones, never get an attachment.
    if (m.rowid != 0)
      for (const auto& a : attachments)
        if (a.messageRowid == m.rowid) {
          m.attachment = a.fileName;
          break;
        }
  }
}

TEST(MessageJoinsTest, IndexedJoinsGiveTheFirstMatchOfAPlainScan) {
  // A fixed seed keeps the random rounds the same on every run.
  std::mt19937 random(7);
  // Many repeats and zeros.
  const auto small = [&](std::uint32_t n) { return static_cast<std::int32_t>(random() % n); };
  // count(n) gives sizes from 0 to n-1, so empty lists of each kind occur too.
  const auto count = [&](std::uint32_t n) { return static_cast<std::size_t>(random() % n); };
  const auto number = [&] { return u"+1555" + Utf8ToUtf16(std::to_string(small(30))); };
  for (int round = 0; round < 30; ++round) {
    std::vector<MessageRecord> messages(count(60));
    for (auto& m : messages) {
      m.rowid = small(20);
      m.handleId = small(12);
    }
    std::vector<ChatHandleRecord> handles(count(15));
    for (auto& h : handles) {
      h.rowid = small(12);
      // About one handle in five gets an empty address, which must not pick up a contact name.
      h.address = random() % 5 ? number() : u"";
    }
    std::vector<AttachmentRecord> attachments(count(15));
    for (std::size_t i = 0; i < attachments.size(); ++i) {
      attachments[i].rowid = small(10);
      attachments[i].fileName = u"file" + Utf8ToUtf16(std::to_string(i));
    }
    std::vector<AttachmentLinkRecord> links(count(20));
    for (auto& l : links) {
      l.attachmentId = small(10);
      l.messageId = small(20);
    }
    std::vector<ContactRecord> contacts(count(10));
    for (std::size_t i = 0; i < contacts.size(); ++i) {
      contacts[i].name = u"contact" + Utf8ToUtf16(std::to_string(i));
      // Each contact gets zero to two numbers, each followed by a space.
      for (int k = small(3); k > 0; --k) contacts[i].phones += number() + u" ";
    }

    // Both joins change their inputs, so the reference works on copies taken before the indexed
    // run.
    std::vector<MessageRecord> expected = messages;
    std::vector<AttachmentRecord> expectedAttachments = attachments;
    PlainJoins(expected, handles, expectedAttachments, links, contacts);

    // Attachments must be linked before the messages are joined, because the message join reads
    // messageRowid. PlainJoins keeps the same order.
    LinkAttachments(attachments, links);
    ContactNameLookup names(contacts);
    JoinMessages(messages, handles, attachments, &names);
    for (std::size_t i = 0; i < attachments.size(); ++i)
      EXPECT_EQ(attachments[i].messageRowid, expectedAttachments[i].messageRowid);
    for (std::size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(Describe(messages[i], 0), Describe(expected[i], 0));
  }
}

TEST(MessagesDriverTest, WithoutAddressBookMessagesComeWithoutNames) {
  fixtures::TempDir dir;
  const ConversationScenario s = BuildConversations(dir.path(), MessageLayout::Columns38);
  MessageMap grouped;
  std::uint64_t highest = 0;
  // A missing address book makes the call report ENOENT, yet the messages are still delivered,
  // only without names.
  EXPECT_THAT(RecoverMessages(s.messages, dir / "missing.sqlitedb", grouped, {}, highest), IsIoError(ENOENT));
  std::size_t live = 0;
  for (const auto& [key, list] : grouped)
    for (const auto& m : list) {
      EXPECT_TRUE(m.contactName.empty());
      live += m.status == RecordStatus::Live;
      if (m.handleId == 1) {
        // Handle 1's address comes from the message database itself, so it survives without the
        // address book.
        EXPECT_EQ(m.address, u"+15550100123");
      }
    }
  // Every message the scenario did not delete still comes back live.
  EXPECT_EQ(live, std::count_if(s.all.begin(), s.all.end(), [](const auto& m) { return !m.deleted; }));
}

TEST(MessagesDriverTest, UnreadableDatabaseDeliversNothing) {
  fixtures::TempDir dir;
  const std::filesystem::path notSqlite = dir / "sms.db";
  fixtures::WriteFileBytes(notSqlite, std::string(4096, 'x'));
  // Covers both a path that does not exist and a 4096-byte file of 'x' that is not SQLite.
  for (const auto& path : {dir / "missing.db", notSqlite}) {
    // The map is preloaded with one entry under key 7. After the failure it must still hold
    // exactly that entry, which shows the driver does not clear the map it is given.
    MessageMap grouped{{7, {MessageRecord{}}}};
    std::uint64_t highest = 99;
    const Status rc = RecoverMessages(path, path, grouped, {}, highest);
    EXPECT_FALSE(rc.ok()) << path;
    EXPECT_EQ(grouped.size(), 1u) << "the container is only appended to";
  }
}

TEST(MessagesDriverTest, ProgressPointsAndStops) {
  fixtures::TempDir dir;
  const ConversationScenario s = BuildConversations(dir.path(), MessageLayout::Columns51);
  using Recorder = fixtures::ProgressRecorder;
  // Base 34, step 10: after each of the four tables, after the address book, and at the end
  // (also after a stop).
  const std::vector<int> points{36, 36, 37, 39, 44};
  // A stopAt of 0 never stops; 6 stops only at the final report.
  for (const int stopAt : {0, 1, 4, 5, 6}) {
    SCOPED_TRACE("stop at report " + std::to_string(stopAt));
    Recorder rec;
    rec.stopFromReport = static_cast<std::size_t>(stopAt);
    // Fields in order: newSchema 0, the callback and its context, base 34 and step 10.
    const ParseContext context{0, &Recorder::Callback, &rec, 34, 10};
    MessageMap grouped;
    std::uint64_t highest = 0;
    const Status rc = RecoverMessages(s.messages, s.addressBook, grouped, context, highest);
    // The run reports the first min(stopAt, 5) points and then always the final 44. For example,
    // with stopAt 4 the reports are 36, 36, 37, 39, 44, and with stopAt 0 or 6 all five points are
    // followed by 44.
    std::vector<int> expected(points.begin(), points.begin() + (stopAt == 0 ? 5 : std::min(stopAt, 5)));
    expected.push_back(44);
    EXPECT_EQ(rec.reports, expected);
    EXPECT_EQ(rc.kind(), stopAt == 0 ? Status::Kind::Ok : Status::Kind::Stopped) << rc;
    // A stop before the end discards what was read; the answer to the last report only
    // becomes the result.
    EXPECT_EQ(grouped.empty(), stopAt != 0 && stopAt < 6);
  }
}

// Both databases with random bytes overwritten: every driver and dump finishes, and every
// message it delivers still has a text (the sanitizer build checks that no read strays).
TEST(MessagesDriverTest, DamagedDatabasesNeverCrash) {
  // Uses the 68-column layout, whose rows carry the most columns.
  fixtures::TempDir dir;
  const ConversationScenario s = BuildConversations(dir.path(), MessageLayout::Columns68);
  const std::string sms = fixtures::ReadFileBytes(s.messages);
  const std::string book = fixtures::ReadFileBytes(s.addressBook);
  std::mt19937 random(1234);
  for (int round = 0; round < 40; ++round) {
    std::string damagedSms = sms, damagedBook = book;
    // Round r overwrites 1 + 8r random bytes in each file, from 1 in the first round to 313 in the
    // last. Each round starts again from the intact copies.
    for (int k = 0; k < 1 + round * 8; ++k) {
      damagedSms[random() % damagedSms.size()] = static_cast<char>(random());
      damagedBook[random() % damagedBook.size()] = static_cast<char>(random());
    }
    fixtures::WriteFileBytes(dir / "damaged.db", damagedSms);
    fixtures::WriteFileBytes(dir / "damaged.sqlitedb", damagedBook);
    MessageMap grouped;
    std::uint64_t highest = 0;
    // Return values are ignored. The test only requires that each call returns and that whatever
    // it delivers has text.
    RecoverMessages(dir / "damaged.db", dir / "damaged.sqlitedb", grouped, {}, highest).IgnoreError();
    for (const auto& [key, list] : grouped)
      for (const auto& m : list) EXPECT_FALSE(m.text.empty());
    std::vector<ContactRecord> contacts;
    // The contact driver and both CSV dumps run on the same damaged files, sharing one highest
    // counter.
    RecoverContacts(dir / "damaged.sqlitedb", contacts, highest).IgnoreError();
    DumpMessageRows(dir / "damaged.db", dir / "sms.csv", highest).IgnoreError();
    DumpContactRows(dir / "damaged.sqlitedb", dir / "Contacts.csv", highest).IgnoreError();
  }
}

}  // namespace
}  // namespace vesmar
