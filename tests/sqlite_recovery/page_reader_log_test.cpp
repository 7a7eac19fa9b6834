// The page reader with a write-ahead log attached shows what SQLite would show: the main file
// overlaid with the log's last commit.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sqlite_recovery/generic_carving.h"
#include "sqlite_recovery/page_reader.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/wal_fixture.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

const fs::path kAnchors = VESMAR_ANCHORS_DIR;

const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// rowid -> the text column of the live rows of `table` (none when the table is not there).
std::map<std::int64_t, std::string> LiveRows(PageReader& file, const std::string& table, std::size_t textColumn) {
  std::vector<SchemaEntry> schema;
  ReadSchema(file, schema).IgnoreError();
  std::vector<GenericRecord> records;
  CarveRun run;
  CarveTable(file, schema, table, 0, records, run).IgnoreError();
  std::map<std::int64_t, std::string> live;
  for (const auto& r : records)
    if (r.status == RecordStatus::Live && r.values.size() > textColumn) live[r.rowid] = r.values[textColumn].bytes;
  return live;
}

TEST(PageReaderLogTest, TheCommittedViewIsWhatSqliteShows) {
  for (const int pageSize : {1024, 4096}) {
    SCOPED_TRACE(pageSize);
    fixtures::TempDir dir;
    const fixtures::WalScenario s = fixtures::MakeWalScenario(dir / "db", pageSize, /*openTransaction=*/true);
    std::map<std::int64_t, std::string> expected;
    for (const auto& row : s.live) expected[row.id] = row.body;

    PageReader file;
    ASSERT_TRUE(file.OpenDatabaseBuffer(Bytes(s.database), s.database.size()).ok());
    const auto mainOnly = LiveRows(file, "notes", 1);
    EXPECT_NE(mainOnly, expected);  // the main file alone is an older state

    ASSERT_TRUE(file.AttachLogBuffer(Bytes(s.log), s.log.size()).ok());
    EXPECT_EQ(LiveRows(file, "notes", 1), expected);
    // A transaction that never committed is not part of the view.
    for (const auto& body : s.neverSeen)
      for (const auto& [id, text] : LiveRows(file, "notes", 1)) EXPECT_NE(text, body);
  }
}

TEST(PageReaderLogTest, ALogThatDoesNotFitIsRefusedAndChangesNothing) {
  fixtures::TempDir dir;
  const fixtures::WalScenario s = fixtures::MakeWalScenario(dir / "a", 4096);
  const fixtures::WalScenario other = fixtures::MakeWalScenario(dir / "b", 1024);
  PageReader file;
  ASSERT_TRUE(file.OpenDatabaseBuffer(Bytes(s.database), s.database.size()).ok());
  ASSERT_TRUE(file.AttachLogBuffer(Bytes(s.log), s.log.size()).ok());
  const WalLog* attached = file.log();
  const auto before = LiveRows(file, "notes", 1);
  ASSERT_EQ(before.size(), s.live.size());
  const std::string notALog(64, 'x');
  struct Case {
    const char* what;
    const std::string& bytes;
  };
  for (const Case& c : {Case{"other page size", other.log}, Case{"no log", notALog}}) {
    const Status refused = file.AttachLogBuffer(Bytes(c.bytes), c.bytes.size());
    EXPECT_TRUE(refused.Is(Status::Kind::InvalidData)) << c.what << ": " << refused.ToString();
    EXPECT_EQ(file.log(), attached) << c.what;
    EXPECT_EQ(LiveRows(file, "notes", 1), before) << c.what;
  }
  PageReader closed;
  EXPECT_TRUE(closed.AttachLogBuffer(Bytes(s.log), s.log.size()).Is(Status::Kind::InvalidArgument));
}

// A log cut in the middle of a frame is read up to its last whole commit.
TEST(PageReaderLogTest, ACutLogGivesTheLastCommitBeforeTheCut) {
  fixtures::TempDir dir;
  const fixtures::WalScenario s = fixtures::MakeWalScenario(dir / "db", 1024);
  const std::string cut = s.log.substr(0, s.log.size() - 700);
  PageReader file;
  ASSERT_TRUE(file.OpenDatabaseBuffer(Bytes(s.database), s.database.size()).ok());
  ASSERT_TRUE(file.AttachLogBuffer(Bytes(cut), cut.size()).ok());
  ASSERT_NE(file.log(), nullptr);
  EXPECT_TRUE(IsDamagedEnd(file.log()->end()));
  EXPECT_LT(file.log()->commits().size(), static_cast<std::size_t>(s.transactions));
  EXPECT_FALSE(LiveRows(file, "notes", 1).empty());
}

// The iOS 5 messages database of a test phone: a 4 KB main file, everything in the log.
TEST(PageReaderLogAnchorTest, Ios5MessagesComeFromTheLog) {
  const fs::path db = kAnchors / "eichbaumj-presentations" / "sms.db";
  if (!fs::exists(db)) GTEST_SKIP() << "anchor data missing";
  PageReader file;
  ASSERT_TRUE(file.OpenDatabaseFile(db).ok());
  std::vector<SchemaEntry> schema;
  ReadSchema(file, schema).IgnoreError();
  std::vector<GenericRecord> records;
  CarveRun run;
  EXPECT_FALSE(CarveTable(file, schema, "message", 0, records, run).ok() && !records.empty());

  ASSERT_TRUE(file.AttachLog(fs::path(db.string() + "-wal")).ok());
  EXPECT_EQ(file.log()->commits().size(), 304u);
  const auto live = LiveRows(file, "message", 3);
  ASSERT_EQ(live.size(), 4u);
  EXPECT_EQ(live.begin()->first, 6);
  EXPECT_EQ(live.rbegin()->first, 9);
  EXPECT_EQ(live.at(8), "Sweet");
  EXPECT_EQ(live.at(9), "Sending this prior to the logical. This will not be deleted ");
}

}  // namespace
}  // namespace vesmar
