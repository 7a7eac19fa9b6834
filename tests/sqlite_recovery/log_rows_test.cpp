// Rows a write-ahead log keeps beyond what SQLite shows, and one item per row: what the table
// driver hands its parser when a database is opened with its log.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "demo/sqlite_db.h"
#include "sqlite_recovery/database_file.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/record_cursor.h"
#include "sqlite_recovery/table_driver.h"
#include "tests/fixtures/deleted_rows_fixture.h"
#include "tests/fixtures/status_matchers.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/wal_fixture.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

struct Row {
  RecordStatus status = RecordStatus::Live;
  std::int64_t rowid = 0;
  std::string body;
  std::string source;
};

// The rows of a table with an integer key and a text column that the driver hands over and the
// parser accepts.
std::vector<Row> ReadRows(PageReader& file, const std::string& table, const RecoverTableOptions& options = {},
                          std::int32_t textColumn = 1) {
  std::vector<Row> rows;
  RecoverTable(
      file, table,
      [&rows, textColumn](PageReader& f, const RecordBytes& in) {
        RecordCursor record = OpenRecord(f, in, /*assembleOverflow=*/true);
        Row row{in.status, record.rowid(), {}, RecordSourceName(in.origin, in.onFreelistPage, in.logFrame)};
        for (Column c; record.Next(c);)
          if (c.index == textColumn) {
            if (!c.IsText() || !c.complete() || c.size == 0) return false;
            row.body = std::string(c.Bytes());
          }
        if (row.body.empty()) return false;
        rows.push_back(std::move(row));
        return true;
      },
      options)
      .IgnoreError();
  return rows;
}

std::multiset<std::string> Bodies(const std::vector<Row>& rows, RecordStatus status) {
  std::multiset<std::string> out;
  for (const auto& r : rows)
    if (r.status == status) out.insert(r.body);
  return out;
}

// The scenario's files on disk, as a folder beside the database holds them.
DatabaseFile WriteScenario(const fs::path& folder, const fixtures::WalScenario& s) {
  fs::create_directories(folder);
  fixtures::WriteFileBytes(folder / "notes.db", s.database);
  fixtures::WriteFileBytes(folder / "notes.db-wal", s.log);
  return DatabaseFile(folder / "notes.db");
}

TEST(LogRowsTest, RowsOfEarlierCommitsAndOfTheMainFileAreDeletedTheCommittedOnesLive) {
  for (const int pageSize : {1024, 4096}) {
    SCOPED_TRACE(pageSize);
    fixtures::TempDir dir;
    const auto s = fixtures::MakeWalScenario(dir / "made", pageSize, /*openTransaction=*/true);
    const DatabaseFile database = WriteScenario(dir / "copy", s);
    std::vector<std::string> warnings;
    DatabaseFile withWarnings = database;
    withWarnings.warn = [&warnings](const std::string& text) { warnings.push_back(text); };
    PageReader file;
    ASSERT_THAT(OpenDatabase(file, withWarnings), IsOk());
    ASSERT_NE(file.log(), nullptr);
    EXPECT_TRUE(warnings.empty());

    // As the drivers do for their tables: freed pages of the table's width are adopted.
    file.SetDeclaredColumnCount("notes", 2);
    const auto rows = ReadRows(file, "notes");
    std::multiset<std::string> live;
    for (const auto& r : s.live) live.insert(r.body);
    EXPECT_EQ(Bodies(rows, RecordStatus::Live), live);
    const auto deleted = Bodies(rows, RecordStatus::Deleted);
    // Every row deleted or overwritten in place. A batch deleted whole ("extra") left its pages
    // to the freelist's trunk and to frames no tree links to any more, which a table of two
    // columns does not take by width (see old_page_versions.h): it is not asked for.
    for (const auto& body : s.deleted) {
      if (body.starts_with("extra")) continue;
      EXPECT_EQ(deleted.count(body), 1u) << body.substr(0, 30);
    }
    // The transaction that never committed: its rows are not live, but some of those whose pages
    // it spilled into the log are there whole (at 1024 bytes a page each row spills to overflow
    // pages the transaction had not written yet; and a spilled leaf that no page of the log
    // links to is only taken for a table wider than three columns).
    std::size_t inLog = 0, found = 0;
    for (const auto& body : s.neverSeen) {
      if (s.log.find(body) == std::string::npos) continue;
      ++inLog;
      found += deleted.count(body);
    }
    EXPECT_GT(inLog, 0u);
    if (pageSize == 4096) {
      EXPECT_GT(found, 0u);
    }
    // One row, one item: nothing deleted repeats a live row.
    for (const auto& body : live) EXPECT_EQ(deleted.count(body), 0u) << body.substr(0, 30);
    std::set<std::string> sources;
    for (const auto& r : rows)
      if (r.status == RecordStatus::Deleted) sources.insert(r.source.substr(0, 9));
    EXPECT_TRUE(sources.count("wal frame")) << "the log's older frames are a source";
  }
}

TEST(LogRowsTest, ARowTheMainFileHoldsAndTheLogDeletedIsDeletedFromTheMainFilesPage) {
  fixtures::TempDir dir;
  fs::create_directories(dir / "made");
  const fs::path path = dir / "made" / "notes.db";
  demo::SqliteDb db(path, 4096);
  db.Exec("CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);");
  for (int i = 1; i <= 5; ++i)
    db.Exec("INSERT INTO notes VALUES(" + std::to_string(i) + ", 'row number " + std::to_string(i) +
            " of the main file');");
  // The rows stand in the main file; from now on changes go to the log and stay there.
  db.Exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
  // secure_delete wipes the freed cell of the page the log holds: only the main file keeps it.
  db.Exec("PRAGMA secure_delete=ON; DELETE FROM notes WHERE id=2; INSERT INTO notes VALUES(6, 'the newer row');");
  fs::create_directories(dir / "copy");
  fs::copy_file(path, dir / "copy" / "notes.db");
  fs::copy_file(path.string() + "-wal", dir / "copy" / "notes.db-wal");

  PageReader file;
  ASSERT_THAT(OpenDatabase(file, DatabaseFile(dir / "copy" / "notes.db")), IsOk());
  const auto rows = ReadRows(file, "notes");
  const auto live = Bodies(rows, RecordStatus::Live);
  EXPECT_EQ(live.count("the newer row"), 1u);
  EXPECT_EQ(live.count("row number 2 of the main file"), 0u);
  EXPECT_EQ(live.size(), 5u);
  const auto found =
      std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.body == "row number 2 of the main file"; });
  ASSERT_NE(found, rows.end());
  EXPECT_EQ(found->status, RecordStatus::Deleted);
  EXPECT_EQ(found->source, "main file page");
  EXPECT_EQ(found->rowid, 2);
  EXPECT_EQ(Bodies(rows, RecordStatus::Deleted).size(), 1u);
}

TEST(LogRowsTest, ADamagedLogIsReadToItsLastValidFrameWithAWarning) {
  fixtures::TempDir dir;
  const auto s = fixtures::MakeWalScenario(dir / "made", 4096);
  // Damage the last frame's page: the commits before it still stand.
  std::string damaged = s.log;
  damaged[damaged.size() - 100] ^= 0x55;
  fixtures::WalScenario copy = s;
  copy.log = damaged;
  DatabaseFile database = WriteScenario(dir / "copy", copy);
  database.name = "Notes";
  std::vector<std::string> warnings;
  database.warn = [&warnings](const std::string& text) { warnings.push_back(text); };
  PageReader file;
  ASSERT_THAT(OpenDatabase(file, database), IsOk());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("Notes: its write-ahead log is damaged"), std::string::npos) << warnings[0];
  // The last transaction inserted row 200; it is lost with its frame, the rows before stay.
  const auto live = Bodies(ReadRows(file, "notes"), RecordStatus::Live);
  EXPECT_GE(live.size(), s.live.size() - 1);
  for (const auto& row : s.live) {
    if (row.id == 200) continue;
    EXPECT_EQ(live.count(row.body), 1u) << row.id;
  }

  // A log that is none: the main file alone, with a warning.
  fixtures::WriteFileBytes(dir / "copy" / "notes.db-wal", std::string(4096, 'x'));
  warnings.clear();
  ASSERT_THAT(OpenDatabase(file, database), IsOk());
  EXPECT_EQ(file.log(), nullptr);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("was not read"), std::string::npos) << warnings[0];
  // No log, or the empty one a checkpoint leaves: no warning.
  for (const bool empty : {true, false}) {
    if (empty) {
      fixtures::WriteFileBytes(dir / "copy" / "notes.db-wal", "");
    } else {
      fs::remove(dir / "copy" / "notes.db-wal");
    }
    warnings.clear();
    ASSERT_THAT(OpenDatabase(file, database), IsOk());
    EXPECT_EQ(file.log(), nullptr);
    EXPECT_TRUE(warnings.empty());
  }
}

// Notes that grow, are edited and deleted over many transactions, as a notes app writes them:
// page rebuilds leave copies of live rows in free space.
struct NotesHistory {
  std::map<int, std::string> live;
  std::set<std::string> earlierVersions;  // bodies an edit replaced
};

NotesHistory BuildNotesHistory(const fs::path& path) {
  NotesHistory h;
  demo::SqliteDb db(path, 4096);
  db.Exec("PRAGMA synchronous=OFF; CREATE TABLE notes(id INTEGER PRIMARY KEY, title TEXT, body TEXT);");
  const auto put = [&](int id, const std::string& body) {
    h.live[id] = body;
    db.Exec("INSERT OR REPLACE INTO notes VALUES(" + std::to_string(id) + ", 'note " + std::to_string(id) + "', " +
            demo::Quote(body) + ");");
  };
  for (int id = 1; id <= 400; ++id) put(id, "first words of note " + std::to_string(id));
  // Edits that make rows longer move them and rebuild their pages.
  for (int round = 0; round < 3; ++round)
    for (int id = 1 + round; id <= 400; id += 7) {
      h.earlierVersions.insert(h.live[id]);
      db.Exec("UPDATE notes SET body = " + demo::Quote(h.live[id] + " and more words, round " + std::to_string(round)) +
              " WHERE id = " + std::to_string(id) + ";");
      h.live[id] += " and more words, round " + std::to_string(round);
    }
  for (int id = 5; id <= 400; id += 11) {
    h.live.erase(id);
    db.Exec("DELETE FROM notes WHERE id = " + std::to_string(id) + ";");
  }
  for (const auto& [id, body] : h.live) h.earlierVersions.erase(body);
  return h;
}

TEST(LogRowsTest, OneRowOneItemDropsCopiesOfLiveRowsAndKeepsEarlierVersions) {
  fixtures::TempDir dir;
  const NotesHistory h = BuildNotesHistory(dir / "notes.db");
  PageReader file;
  ASSERT_THAT(OpenDatabase(file, DatabaseFile(dir / "notes.db")), IsOk());
  std::multiset<std::string> live;
  for (const auto& [id, body] : h.live) live.insert(body);
  const auto phantoms = [&live](const std::vector<Row>& rows) {
    std::size_t n = 0;
    for (const auto& r : rows) n += r.status == RecordStatus::Deleted && live.count(r.body);
    return n;
  };
  file.SetDeclaredColumnCount("notes", 3);
  RecoverTableOptions before;
  before.oneRowOneItem = false;
  const auto withCopies = ReadRows(file, "notes", before, 2);
  const auto rows = ReadRows(file, "notes", {}, 2);
  EXPECT_EQ(Bodies(rows, RecordStatus::Live), live);
  EXPECT_EQ(Bodies(withCopies, RecordStatus::Live), live);
  EXPECT_GT(phantoms(withCopies), 0u) << "the fixture must leave copies of live rows";
  EXPECT_EQ(phantoms(rows), 0u);
  // Two identical deleted copies are one item.
  const auto deleted = Bodies(rows, RecordStatus::Deleted);
  for (const auto& body : deleted) EXPECT_EQ(deleted.count(body), 1u) << body;
  // Every earlier version the carving found without the filter is still there.
  const auto found = Bodies(withCopies, RecordStatus::Deleted);
  std::size_t earlier = 0;
  for (const auto& body : h.earlierVersions)
    if (found.count(body)) {
      ++earlier;
      EXPECT_EQ(deleted.count(body), 1u) << body;
    }
  EXPECT_GT(earlier, 0u);
  std::cout << "[ measure ] deleted items " << found.size() << " -> " << deleted.size() << ", copies of live rows "
            << phantoms(withCopies) << " -> " << phantoms(rows) << ", earlier versions kept " << earlier << "\n";
}

}  // namespace
}  // namespace vesmar
