// The layouts of current and older devices, read from real databases of public forensic images
// (in place, read-only and immutable) or from layouts that real files declare, with rows put in.
// What SQLite shows of a file is the truth each driver must find.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "demo/sqlite_db.h"
#include "drivers/calls_driver.h"
#include "drivers/messages_driver.h"
#include "drivers/notes_driver.h"
#include "drivers/whatsapp_driver.h"
#include "platform/text.h"
#include "tests/fixtures/deleted_rows_fixture.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

const fs::path kAnchors = VESMAR_ANCHORS_DIR;
const fs::path kIleapp = kAnchors / "ileapp/admin/test/cases/data";

fs::path IleappNoteStore() {
  return kIleapp / "notes/testdata.notes.notes.josh_ios17_ffs/filesystem1/private/var/mobile/Containers/Shared" /
         "AppGroup/72DA7FCC-4DD6-458D-A328-D7CD7ED267D2/NoteStore.sqlite";
}

fs::path IleappChatStorage() {
  return kIleapp / "whatsApp/testdata.whatsApp.whatsAppMessages.josh_ios15_ffs/filesystem2/mobile/Containers" /
         "Shared/AppGroup/694FBBC5-2E69-480A-A25B-FF8CC038BEF8/ChatStorage.sqlite";
}

// Rows of a query, each row's columns joined by "|", through a read-only connection (immutable
// unless `applyLog`: then on a temporary copy whose write-ahead log SQLite applies).
std::vector<std::string> Query(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  const std::string uri = "file:" + path.string() + "?immutable=1";
  std::vector<std::string> rows;
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
          const auto* text = sqlite3_column_text(stmt, i);
          row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(row);
      }
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return rows;
}

// The statements of a layout file of ios-schemas (comments and all).
std::string LayoutSql(const std::string& file) {
  std::ifstream in(kAnchors / "ios-schemas" / file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string U8(const std::u16string& text) { return Utf16ToUtf8(text); }

// A comma-separated list in sorted order.
std::string Sorted(const std::string& list) {
  std::vector<std::string> items;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) items.push_back(item);
  std::sort(items.begin(), items.end());
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

// The current call history (30 columns: originated 12, date 15, duration 16, address 17) and the
// iOS 5 table call (8 columns: address 1, date 2 in seconds since 1970, duration 3, flags 4).
TEST(AnchorLayoutsTest, CallHistoriesOfEachLayout) {
  if (!fs::exists(kAnchors / "ios-schemas")) GTEST_SKIP() << "anchors not present";
  fixtures::TempDir dir;
  const fs::path current = dir / "CallHistory.storedata";
  {
    demo::SqliteDb db(current);
    db.Exec(LayoutSql("CallHistory.storedata.ios17-18.sql"));
    db.Exec(
        "INSERT INTO ZCALLRECORD (Z_ENT, Z_OPT, ZANSWERED, ZCALLTYPE, ZORIGINATED, ZDATE, ZDURATION, ZADDRESS, "
        "ZSERVICE_PROVIDER, ZUNIQUE_ID) VALUES "
        "(2, 1, 1, 1, 0, 700000000.5, 61.9, '+19195550100', 'com.apple.Telephony', 'A'),"
        "(2, 1, 0, 16, 1, 700000100.0, 0.0, 'friend@example.com', 'com.apple.FaceTime', 'B'),"
        "(2, 1, 1, 0, 0, 700000200.0, 30.0, '+4915550100', 'net.whatsapp.WhatsApp', 'C');");
  }
  std::vector<CallRecord> calls;
  ASSERT_THAT(RecoverCalls(current, dir / "missing", calls), IsIoError(ENOENT));  // no address book
  std::vector<std::string> seen;
  for (const auto& c : calls)
    seen.push_back(U8(c.address) + "|" + std::to_string(c.duration) + "|" + std::to_string(c.incoming) + "|" +
                   std::to_string(c.answered) + "|" + U8(c.kind) + "|" + RecordStatusName(c.status));
  EXPECT_EQ(seen,
            (std::vector<std::string>{"+19195550100|61|1|1|Phone|Live", "friend@example.com|0|0|0|FaceTime Audio|Live",
                                      "+4915550100|30|1|1|net.whatsapp.WhatsApp|Live"}));
  for (const auto& c : calls) EXPECT_FALSE(c.date.empty());

  const fs::path tracy = kAnchors / "unit21-ngdc-tracy";
  ASSERT_THAT(RecoverCalls(tracy / "call_history.db", tracy / "AddressBook.sqlitedb", calls), IsOk());
  seen.clear();
  for (const auto& c : calls)
    seen.push_back(U8(c.address) + "|" + std::to_string(c.duration) + "|" + std::to_string(c.incoming) + "|" +
                   U8(c.name));
  // SQLite's view of the same file, with "incoming" as bit 0 of flags clear.
  const auto truth =
      Query(tracy / "call_history.db", "SELECT address, duration, 1 - (flags & 1), '' FROM call ORDER BY date");
  ASSERT_EQ(truth.size(), 5u);
  // The number the address book holds (Pat's +15713083236) names its calls, also the one dialled
  // without the country code.
  std::vector<std::string> expected = truth;
  for (auto& row : expected)
    if (row.find("5713083236|") != std::string::npos) row += "Pat";
  EXPECT_EQ(seen, expected);
}

// The modern Notes database of iOS 15 and 17: every note with its title, folder and dates; the
// readable ones with their body (which opens with the title), the locked ones without, those in
// Recently Deleted (or marked for deletion) marked. The untitled ones hold empty bodies: their
// text was deleted before the note was. A body that was freed comes back as a deleted note.
TEST(AnchorLayoutsTest, NoteStoresOfIos15And17) {
  struct Case {
    fs::path file;
    std::size_t notes, readable, locked, recentlyDeleted;
    std::vector<std::string> carved;
  };
  const Case cases[] = {
      {IleappNoteStore(), 14, 6, 6, 2, {}},
      {kAnchors / "plaso/test_data/ios/NoteStore.sqlite",
       8,
       3,
       4,
       1,
       {"iOS 15 Note\n\nHere is the test iOS 15 note. "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    if (!fs::exists(c.file)) GTEST_SKIP() << "anchors not present";
    const std::string before = fixtures::ReadFileBytes(c.file);
    std::vector<NoteRecord> notes;
    ASSERT_THAT(RecoverNotes(c.file, notes), IsOk());
    EXPECT_EQ(fixtures::ReadFileBytes(c.file), before);

    const auto truth = Query(c.file,
                             "SELECT n.Z_PK, n.ZTITLE1, f.ZTITLE2, n.ZISPASSWORDPROTECTED, "
                             "n.ZMARKEDFORDELETION OR f.ZFOLDERTYPE = 1 FROM ZICCLOUDSYNCINGOBJECT n "
                             "JOIN ZICCLOUDSYNCINGOBJECT f ON f.Z_PK = n.ZFOLDER "
                             "WHERE n.ZNOTEDATA IS NOT NULL OR n.ZTITLE1 IS NOT NULL ORDER BY n.Z_PK");
    ASSERT_EQ(truth.size(), c.notes);
    std::sort(notes.begin(), notes.end(), [](const NoteRecord& a, const NoteRecord& b) { return a.link < b.link; });
    std::vector<std::string> seen, carved;
    std::size_t readable = 0, locked = 0, recentlyDeleted = 0;
    for (const auto& n : notes) {
      if (n.status == RecordStatus::Deleted) {
        carved.push_back(U8(n.content));
        continue;
      }
      seen.push_back(std::to_string(n.link) + "|" + U8(n.title) + "|" + U8(n.folder) + "|" + std::to_string(n.locked) +
                     "|" + std::to_string(n.recentlyDeleted));
      EXPECT_FALSE(n.date.empty()) << U8(n.title);
      EXPECT_FALSE(n.created.empty()) << U8(n.title);
      if (n.locked) {
        EXPECT_TRUE(n.content.empty()) << U8(n.title);
        ++locked;
      } else if (!n.content.empty()) {
        EXPECT_TRUE(n.content.starts_with(n.title + u"\n")) << U8(n.content);
        ++readable;
      }
      if (n.recentlyDeleted) ++recentlyDeleted;
    }
    EXPECT_EQ(seen, truth);
    EXPECT_EQ(carved, c.carved);
    EXPECT_EQ(readable, c.readable);
    EXPECT_EQ(locked, c.locked);
    EXPECT_EQ(recentlyDeleted, c.recentlyDeleted);
  }
}

// A WhatsApp build of 2022: every message comes back with its kind, the photos with their file,
// the locations with their place, the group chats with their members.
TEST(AnchorLayoutsTest, WhatsAppMessagesOfEachKind) {
  const fs::path db = IleappChatStorage();
  if (!fs::exists(db)) GTEST_SKIP() << "anchors not present";
  WhatsAppChatMap grouped;
  ASSERT_THAT(RecoverWhatsApp(db, grouped), IsOk());
  std::map<std::string, int> kinds;
  std::vector<std::string> photos, places, members;
  for (const auto& [chat, messages] : grouped)
    for (const auto& m : messages) {
      EXPECT_EQ(m.status, RecordStatus::Live);
      EXPECT_FALSE(m.text.empty());
      ++kinds[U8(m.kind)];
      if (m.kind == u"Photo") photos.push_back(U8(m.text));
      if (m.kind == u"Location") places.push_back(U8(m.text));
      if (chat != 5) members.push_back(std::to_string(chat) + "|" + U8(m.chatName) + "|" + Sorted(U8(m.memberPhones)));
    }
  std::map<std::string, int> truth;
  for (const auto& row : Query(db,
                               "SELECT CASE ZMESSAGETYPE WHEN 0 THEN 'Text' WHEN 1 THEN 'Photo' WHEN 5 THEN "
                               "'Location' WHEN 6 THEN 'System' WHEN 10 THEN 'System' END, count(*) FROM ZWAMESSAGE "
                               "GROUP BY 1"))
    truth[row.substr(0, row.find('|'))] = std::stoi(row.substr(row.find('|') + 1));
  EXPECT_EQ(kinds, truth);
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"Location", 4}, {"Photo", 2}, {"System", 11}, {"Text", 15}}));
  EXPECT_EQ(photos, Query(db,
                          "SELECT i.ZMEDIALOCALPATH FROM ZWAMESSAGE m JOIN ZWAMEDIAITEM i ON i.Z_PK = m.ZMEDIAITEM "
                          "WHERE m.ZMESSAGETYPE = 1 ORDER BY m.ZMESSAGEDATE"));
  EXPECT_EQ(places, Query(db,
                          "SELECT printf('%.6f, %.6f', i.ZLATITUDE, i.ZLONGITUDE) FROM ZWAMESSAGE m JOIN "
                          "ZWAMEDIAITEM i ON i.Z_PK = m.ZMEDIAITEM WHERE m.ZMESSAGETYPE = 5 ORDER BY m.ZMESSAGEDATE"));
  // Each group message names its group and its members (the part of each member's address
  // before the at sign, in member order).
  const auto groups = Query(db,
                            "SELECT s.Z_PK, s.ZPARTNERNAME, (SELECT group_concat(substr(g.ZMEMBERJID, 1, "
                            "instr(g.ZMEMBERJID, '@') - 1), ',') FROM (SELECT * FROM ZWAGROUPMEMBER ORDER BY Z_PK) g "
                            "WHERE g.ZCHATSESSION = s.Z_PK) FROM ZWACHATSESSION s WHERE s.ZSESSIONTYPE = 1");
  ASSERT_EQ(groups.size(), 4u);
  std::vector<std::string> sortedGroups;
  for (const auto& g : groups) {
    const std::size_t bar = g.rfind('|');
    sortedGroups.push_back(g.substr(0, bar + 1) + Sorted(g.substr(bar + 1)));
  }
  for (const auto& m : members)
    EXPECT_NE(std::find(sortedGroups.begin(), sortedGroups.end(), m), sortedGroups.end()) << m;
  EXPECT_EQ(static_cast<long long>(members.size()),
            fixtures::QueryInt(db,
                               "SELECT count(*) FROM ZWAMESSAGE m JOIN ZWACHATSESSION s ON s.Z_PK = "
                               "m.ZCHATSESSION WHERE s.ZSESSIONTYPE = 1"));
}

// Messages whose text is only in attributedBody (macOS 15 / iOS 18), and the iOS 5 layout (the
// address in the row, no handle table, a picture message's text in its parts), with the row a
// user deleted before the extraction carved from its page.
TEST(AnchorLayoutsTest, MessagesOfTheNewestAndOldestLayouts) {
  const fs::path chat = kAnchors / "imessage-exporter/imessage-database/test_data/db/test.db";
  const fs::path ios5 = kAnchors / "eichbaumj-presentations/Logical/sms.db";
  if (!fs::exists(chat) || !fs::exists(ios5)) GTEST_SKIP() << "anchors not present";
  const auto describe = [](const MessageMap& grouped) {
    std::vector<std::string> out;
    for (const auto& [key, messages] : grouped)
      for (const auto& m : messages)
        out.push_back(std::string(RecordStatusName(m.status)) + "|" + U8(m.address) + "|" + std::to_string(m.fromMe) +
                      "|" + U8(m.text) + "|" + U8(m.attachment));
    return out;
  };
  fixtures::TempDir dir;
  std::uint64_t highest = 0;
  MessageMap grouped;
  ASSERT_THAT(RecoverMessages(chat, dir / "missing", grouped, ParseContext{}, highest), IsIoError(ENOENT));
  EXPECT_EQ(
      describe(grouped),
      (std::vector<std::string>{
          "Live||0|https://www.ghacks.net/2020/01/23/lastpass-no-longer-listed-on-the-chrome-web-store/|",
          "Live||0|I’m going to try to eat as quick as possible and then come over|~/Library/Messages/StickerCache/"
          "8e682c381ab52ec2-289D9E83-33EE-4153-AF13-43DB31792C6F/289D9E83-33EE-4153-AF13-43DB31792C6F.heic"}));
  EXPECT_EQ(fixtures::QueryInt(chat, "SELECT count(*) FROM message WHERE text <> ''"), 0);

  grouped.clear();
  ASSERT_THAT(RecoverMessages(ios5, dir / "missing", grouped, ParseContext{}, highest), IsIoError(ENOENT));
  EXPECT_EQ(describe(grouped),
            (std::vector<std::string>{
                "Live|(209) 598-1933|1|Check it ouy|IMG_3766.jpg",
                "Live|(209) 598-1933|1|Out I mean|",
                "Live|+12095981933|0|Sweet|",
                "Live|(209) 649-0617|1|Sending this prior to the logical. This will not be deleted |",
                "Deleted|(209) 403-0664|1|This will be deleted prior to the logical dump. |",
            }));
}

}  // namespace
}  // namespace vesmar
