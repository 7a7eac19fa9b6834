// Real databases from public forensic images, read in place (read-only; SQLite opens them
// immutable): the drivers must neither crash nor change them, and must give what SQLite shows.
#include <gtest/gtest.h>

#include "platform/text.h"
#include "drivers/calls_driver.h"
#include "drivers/notes_driver.h"
#include "drivers/whatsapp_driver.h"
#include "tests/fixtures/deleted_rows_fixture.h"
#include "tests/fixtures/status_matchers.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

const fs::path kAnchors = VESMAR_ANCHORS_DIR;

fs::path IleappChatStorage() {
  return kAnchors / "ileapp/admin/test/cases/data/whatsApp/testdata.whatsApp.whatsAppMessages.josh_ios15_ffs" /
         "filesystem2/mobile/Containers/Shared/AppGroup/694FBBC5-2E69-480A-A25B-FF8CC038BEF8/ChatStorage.sqlite";
}

// A WhatsApp build of 2022 (iOS 15): every message comes back with its chat, those without text
// with their media, place or kind (the kinds in detail: anchor_layouts_test.cpp).
TEST(AnchorCallsNotesChatsTest, WhatsAppChatStorageOfARealPhone) {
  const fs::path db = IleappChatStorage();
  if (!fs::exists(db)) GTEST_SKIP() << "anchors not present";
  const std::string before = fixtures::ReadFileBytes(db);
  WhatsAppChatMap grouped;
  ASSERT_THAT(RecoverWhatsApp(db, grouped), IsOk());
  EXPECT_EQ(fixtures::ReadFileBytes(db), before);

  std::size_t live = 0;
  for (const auto& [chat, messages] : grouped)
    for (const auto& m : messages) {
      EXPECT_EQ(m.chatId, chat);
      EXPECT_FALSE(m.text.empty());
      EXPECT_FALSE(m.date.empty());
      live += m.status == RecordStatus::Live;
    }
  EXPECT_EQ(static_cast<long long>(live), fixtures::QueryInt(db, "SELECT COUNT(*) FROM ZWAMESSAGE"));
  ASSERT_TRUE(grouped.count(5));
  const WhatsAppMessageRecord& first = grouped.at(5).front();
  EXPECT_EQ(first.chatName, u"This Is DFIR Two");
  EXPECT_EQ(first.memberPhones, u"19198887386");
  EXPECT_EQ(first.senderName, first.fromMe ? u"Me" : u"This Is DFIR Two");
}

// Older layouts (iOS 5 to 8) that keep the number at column 1: nothing to fail on, and whatever
// comes back is a whole call.
TEST(AnchorCallsNotesChatsTest, OlderCallHistoriesAndNotes) {
  const fs::path tracy = kAnchors / "unit21-ngdc-tracy";
  const fs::path otapki = kAnchors / "otapki-iphone";
  if (!fs::exists(tracy / "call_history.db")) GTEST_SKIP() << "anchors not present";
  for (const fs::path& calls : {tracy / "call_history.db", otapki / "call_history.db"}) {
    std::vector<CallRecord> records;
    EXPECT_THAT(RecoverCalls(calls, tracy / "AddressBook.sqlitedb", records), IsOk()) << calls;
    for (const auto& c : records) {
      EXPECT_FALSE(c.address.empty());
      EXPECT_FALSE(c.date.empty());
    }
  }
  std::vector<NoteRecord> notes;
  EXPECT_THAT(RecoverNotes(otapki / "Library/Notes/notes.sqlite", notes), IsOk());
  EXPECT_TRUE(notes.empty());  // an empty notes database
}

}  // namespace
}  // namespace vesmar
