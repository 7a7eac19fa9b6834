// Carving the message tables of later devices (51, 68 and 74 columns, built by the real SQLite
// from the devices' declarations) and of an iOS 5 sms.db read in place: every deleted message
// comes back with its text, and nothing else is taken for one.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "demo/sms_db.h"
#include "sqlite_recovery/generic_carving.h"
#include "sqlite_recovery/page_reader.h"
#include "tests/fixtures/deleted_rows_fixture.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

struct Carved {
  std::multiset<std::string> live, deleted;  // column `textColumn` of each record
  std::int32_t columns = 0;
};

Carved CarveMessages(const fs::path& path, std::size_t textColumn) {
  Carved out;
  PageReader file;
  EXPECT_THAT(file.OpenDatabaseFile(path), IsOk());
  std::vector<SchemaEntry> schema;
  EXPECT_THAT(ReadSchema(file, schema), IsOk());
  std::vector<GenericRecord> records;
  CarveRun run;
  EXPECT_THAT(CarveTable(file, schema, "message", 0, records, run), IsOk());
  out.columns = run.columnCount;
  for (const auto& r : records) {
    const std::string text = r.values.size() > textColumn && r.values[textColumn].kind == GenericValue::Kind::Text
                                 ? r.values[textColumn].bytes
                                 : std::string("<no text>");
    (r.status == RecordStatus::Live ? out.live : out.deleted).insert(text);
  }
  return out;
}

TEST(MessageTableCarvingTest, DeletedMessagesOfEachLaterLayoutComeBack) {
  struct Case {
    demo::MessageLayout layout;
    int messages;
    int pageSize;
  };
  // Enough rows for the table to grow interior pages; texts long enough for two-byte serial types.
  const Case cases[] = {
      {demo::MessageLayout::Columns51, 300, 4096},
      {demo::MessageLayout::Columns68, 300, 4096},
      {demo::MessageLayout::Columns74, 300, 4096},
      {demo::MessageLayout::Columns74, 120, 1024},
  };
  for (const Case& c : cases) {
    const int width = static_cast<int>(c.layout);
    SCOPED_TRACE(std::to_string(width) + " columns, pages of " + std::to_string(c.pageSize));
    fixtures::TempDir dir;
    std::multiset<std::string> live, deleted;
    {
      demo::SmsDatabase sms(dir / "sms.db", c.layout, c.pageSize);
      const long long a = sms.AddHandle("+15550100");
      const long long b = sms.AddHandle("friend@example.com", "iMessage");
      std::vector<std::pair<long long, std::string>> rows;
      for (int i = 0; i < c.messages; ++i) {
        std::string text = "message " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 90), 'x');
        rows.emplace_back(sms.AddMessage({i % 3 ? a : b, text, 600'000'000 + i * 60, i % 2 == 0}), text);
      }
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i % 7 == 3 || i % 11 == 5) {
          sms.DeleteMessage(rows[i].first);
          deleted.insert(rows[i].second);
        } else {
          live.insert(rows[i].second);
        }
      }
      sms.Close();
    }
    // What later inserts overwrote is gone; every other deleted message must come back.
    const std::string bytes = fixtures::ReadFileBytes(dir / "sms.db");
    std::erase_if(deleted, [&](const std::string& text) {
      for (auto at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1))
        if (at + text.size() < bytes.size() && bytes[at + text.size()] != 'x') return false;
      return true;
    });
    EXPECT_GE(deleted.size(), 10u);
    const Carved carved = CarveMessages(dir / "sms.db", 2);
    EXPECT_EQ(carved.columns, width);
    EXPECT_EQ(carved.live, live);
    // Every deleted message, once, and no deleted record that is not one.
    std::vector<std::string> missing, extra;
    std::set_difference(deleted.begin(), deleted.end(), carved.deleted.begin(), carved.deleted.end(),
                        std::back_inserter(missing));
    std::set_difference(carved.deleted.begin(), carved.deleted.end(), deleted.begin(), deleted.end(),
                        std::back_inserter(extra));
    EXPECT_EQ(missing, std::vector<std::string>{});
    EXPECT_EQ(extra, std::vector<std::string>{});
  }
}

TEST(MessageTableCarvingTest, DeletedMessageInTheUnallocatedSpaceOfAnIos5Database) {
  const fs::path ios5 = fs::path(VESMAR_ANCHORS_DIR) / "eichbaumj-presentations/Logical/sms.db";
  if (!fs::exists(ios5)) GTEST_SKIP() << "anchors not present";
  const Carved carved = CarveMessages(ios5, 3);
  EXPECT_EQ(carved.columns, 33);
  // The first message keeps its text in its parts, not in the message row.
  EXPECT_EQ(carved.live, (std::multiset<std::string>{"<no text>", "Out I mean", "Sweet",
                                                     "Sending this prior to the logical. This will not be deleted "}));
  EXPECT_EQ(carved.deleted, std::multiset<std::string>{"This will be deleted prior to the logical dump. "});
}

}  // namespace
}  // namespace vesmar
