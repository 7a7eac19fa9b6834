#include "sqlite_recovery/wal_log.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "sqlite_recovery/sqlite_format.h"
#include "tests/fixtures/deleted_rows_fixture.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/wal_fixture.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;
using fixtures::WalScenario;

const fs::path kAnchors = VESMAR_ANCHORS_DIR;

WalStatus OpenBytes(WalLog& log, const std::string& bytes) {
  return log.OpenBuffer(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string PageText(const WalLog& log, std::uint32_t frame) {
  std::vector<std::uint8_t> page;
  EXPECT_TRUE(log.ReadFramePage(frame, page));
  return std::string(page.begin(), page.end());
}

// The database as SQLite would show it: the main file with the committed pages laid over it,
// cut to the last commit's size, and marked as a rollback-journal database so that SQLite reads
// it without looking for a log.
std::string ApplyCommitted(const std::string& main, const WalLog& log) {
  const std::size_t ps = log.pageSize();
  std::string db = main;
  db.resize(std::size_t{log.databasePages()} * ps, '\0');
  for (const auto& [page, frame] : log.committedPages()) db.replace((page - 1) * ps, ps, PageText(log, frame));
  db[18] = db[19] = 1;
  return db;
}

// "id|text" rows of a query, through a read-only connection.
std::vector<std::string> QueryRows(const fs::path& path, const std::string& sql, int flags = SQLITE_OPEN_READONLY) {
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
          const auto* text = sqlite3_column_text(st, i);
          row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(row);
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

std::vector<std::string> Expected(const WalScenario& s) {
  std::vector<std::string> rows;
  for (const auto& row : s.live) rows.push_back(std::to_string(row.id) + "|" + row.body);
  return rows;
}

bool AnyPageHolds(const WalLog& log, const std::vector<std::uint32_t>& frames, const std::string& text) {
  return std::any_of(frames.begin(), frames.end(),
                     [&](std::uint32_t f) { return PageText(log, f).find(text) != std::string::npos; });
}

TEST(WalLogTest, ReadsLogsSqliteWroteAsSqliteWouldApplyThem) {
  for (const int pageSize : {1024, 4096, 65536}) {
    SCOPED_TRACE(pageSize);
    fixtures::TempDir dir;
    const WalScenario s = fixtures::MakeWalScenario(dir / "db", pageSize);
    fixtures::WriteFileBytes(dir / "copy-wal", s.log);
    WalLog fromFile;
    ASSERT_TRUE(fromFile.OpenFile(dir / "copy-wal").ok());
    WalLog log;
    ASSERT_TRUE(OpenBytes(log, s.log).ok());

    EXPECT_EQ(log.pageSize(), static_cast<std::uint32_t>(pageSize));
    EXPECT_TRUE(log.header().checksumValid);
    EXPECT_EQ(log.header().formatVersion, 3007000u);
    // Every frame slot of the file holds, and each transaction ended in one commit frame.
    EXPECT_EQ(log.frames().size(), (s.log.size() - 32) / (24 + static_cast<std::size_t>(pageSize)));
    EXPECT_EQ(log.end(), WalEnd::kEndOfFile);
    EXPECT_EQ(log.commits().size(), static_cast<std::size_t>(s.transactions));
    EXPECT_EQ(log.lastCommit(), log.frames().size() - 1);
    EXPECT_TRUE(log.UncommittedFrames().empty());
    EXPECT_TRUE(log.staleFrames().empty());
    for (std::size_t c = 0; c < log.commits().size(); ++c) EXPECT_EQ(log.frames()[log.commits()[c]].commit, c);

    // The committed view is the database SQLite shows, page for page.
    const std::string db = ApplyCommitted(s.database, log);
    EXPECT_EQ(sqlite_format::Be32(reinterpret_cast<const std::uint8_t*>(db.data()) + 28), log.databasePages());
    fixtures::WriteFileBytes(dir / "applied.db", db);
    EXPECT_EQ(QueryRows(dir / "applied.db", "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(QueryRows(dir / "applied.db", "SELECT id, body FROM notes ORDER BY id"), Expected(s));

    // Every deleted or overwritten body is still in the log. Those of pages that stayed in use
    // are in the older versions of those pages; a page freed whole (all its rows deleted) keeps
    // its last version, which is the committed one.
    const auto superseded = log.SupersededFrames();
    EXPECT_EQ(superseded.size() + log.committedPages().size(), log.frames().size());
    std::vector<std::uint32_t> all(log.frames().size());
    for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
    ASSERT_FALSE(s.deleted.empty());
    int inUsedPages = 0;
    for (const auto& body : s.deleted) {
      EXPECT_TRUE(AnyPageHolds(log, all, body)) << body.substr(0, 20);
      if (body.rfind("note ", 0) != 0) continue;  // rows 3-6 (updated) and 20-24 (deleted) of the first batches
      EXPECT_TRUE(AnyPageHolds(log, superseded, body)) << body.substr(0, 20);
      ++inUsedPages;
    }
    EXPECT_EQ(inUsedPages, 9);

    // The file and the buffer give the same records.
    ASSERT_EQ(fromFile.frames().size(), log.frames().size());
    EXPECT_EQ(fromFile.committedPages(), log.committedPages());
    EXPECT_EQ(PageText(fromFile, 3), PageText(log, 3));
  }
}

TEST(WalLogTest, FramesOfATransactionThatNeverCommittedAreKeptApart) {
  fixtures::TempDir dir;
  const WalScenario s = fixtures::MakeWalScenario(dir / "db", 1024, /*openTransaction=*/true);
  WalLog log;
  ASSERT_TRUE(OpenBytes(log, s.log).ok());
  EXPECT_EQ(log.end(), WalEnd::kEndOfFile);
  EXPECT_EQ(log.commits().size(), static_cast<std::size_t>(s.transactions));
  const auto uncommitted = log.UncommittedFrames();
  ASSERT_FALSE(uncommitted.empty());
  EXPECT_EQ(uncommitted.front(), *log.lastCommit() + 1);
  EXPECT_EQ(uncommitted.back(), log.frames().size() - 1);
  for (const auto f : uncommitted) EXPECT_EQ(log.frames()[f].commit, WalFrame::kUncommitted);
  fixtures::WriteFileBytes(dir / "applied.db", ApplyCommitted(s.database, log));
  EXPECT_EQ(QueryRows(dir / "applied.db", "SELECT id, body FROM notes ORDER BY id"), Expected(s));
  // The rows of the open transaction are in its frames only.
  EXPECT_TRUE(AnyPageHolds(log, uncommitted, s.neverSeen.front()));
  std::vector<std::uint32_t> committed;
  for (const auto& [page, frame] : log.committedPages()) committed.push_back(frame);
  EXPECT_FALSE(AnyPageHolds(log, committed, s.neverSeen.front()));
}

TEST(WalLogTest, ARestartedLogEndsAtTheSaltChangeAndKeepsTheOlderGenerationApart) {
  fixtures::TempDir dir;
  const WalScenario s = fixtures::MakeRestartedWal(dir / "db", 1024);
  WalLog log;
  ASSERT_TRUE(OpenBytes(log, s.log).ok());
  EXPECT_EQ(log.end(), WalEnd::kSaltChange);
  EXPECT_FALSE(IsDamagedEnd(log.end()));
  EXPECT_EQ(log.header().checkpointSequence, 1u);
  EXPECT_EQ(log.commits().size(), static_cast<std::size_t>(s.transactions));
  fixtures::WriteFileBytes(dir / "applied.db", ApplyCommitted(s.database, log));
  EXPECT_EQ(QueryRows(dir / "applied.db", "SELECT id, body FROM notes ORDER BY id"), Expected(s));

  // The older generation: SQLite adds one to the first salt at a restart.
  const auto& stale = log.staleFrames();
  ASSERT_FALSE(stale.empty());
  EXPECT_EQ(log.frames().size() + stale.size(), (s.log.size() - 32) / (24 + 1024));
  int chained = 0;
  for (const auto& f : stale) {
    EXPECT_EQ(f.salt1 + 1, log.header().salt1);
    chained += f.chained;
  }
  // Only the first slot after the new frames lost its predecessor (overwritten by the new generation).
  EXPECT_EQ(chained, static_cast<int>(stale.size()) - 1);
  bool found = false;
  std::vector<std::uint8_t> page;
  for (std::uint32_t i = 0; i < stale.size(); ++i) {
    ASSERT_TRUE(log.ReadStaleFramePage(i, page));
    found |= std::string(page.begin(), page.end()).find(s.deleted.front()) != std::string::npos;
  }
  EXPECT_TRUE(found);
}

// SQLite's checksum, written out again here to re-sign a log in the other byte order.
void Resign(std::string& log, std::uint32_t pageSize, bool bigEndian) {
  auto word = [&](std::size_t at) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(log.data()) + at;
    return bigEndian ? sqlite_format::Be32(p)
                     : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
  };
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) log[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  auto sum = [&](std::size_t at, std::size_t n, std::uint32_t& s1, std::uint32_t& s2) {
    for (std::size_t i = 0; i < n; i += 8) {
      s1 += word(at + i) + s2;
      s2 += word(at + i + 4) + s1;
    }
  };
  put(0, bigEndian ? 0x377f0683 : 0x377f0682);
  std::uint32_t s1 = 0, s2 = 0;
  sum(0, 24, s1, s2);
  put(24, s1);
  put(28, s2);
  for (std::size_t at = 32; at + 24 + pageSize <= log.size(); at += 24 + pageSize) {
    sum(at, 8, s1, s2);
    sum(at + 24, pageSize, s1, s2);
    put(at + 16, s1);
    put(at + 20, s2);
  }
}

TEST(WalLogTest, TheMagicNumberChoosesTheChecksumByteOrder) {
  fixtures::TempDir dir;
  const WalScenario s = fixtures::MakeWalScenario(dir / "db", 1024);
  WalLog plain;
  ASSERT_TRUE(OpenBytes(plain, s.log).ok());
  EXPECT_FALSE(plain.header().bigEndianChecksums);  // SQLite writes native order, and this machine is little-endian

  std::string big = s.log;
  Resign(big, 1024, true);
  WalLog log;
  ASSERT_TRUE(OpenBytes(log, big).ok());
  EXPECT_TRUE(log.header().bigEndianChecksums);
  EXPECT_TRUE(log.header().checksumValid);
  EXPECT_EQ(log.frames().size(), plain.frames().size());
  EXPECT_EQ(log.commits(), plain.commits());

  // The magic alone changed: nothing adds up any more.
  std::string flipped = s.log;
  flipped[3] = '\x83';
  ASSERT_TRUE(OpenBytes(log, flipped).ok());
  EXPECT_FALSE(log.header().checksumValid);
  EXPECT_EQ(log.frames().size(), 0u);
  EXPECT_EQ(log.end(), WalEnd::kChecksumMismatch);
}

TEST(WalLogTest, DamageEndsTheLogAtTheLastFrameThatHolds) {
  fixtures::TempDir dir;
  const WalScenario s = fixtures::MakeWalScenario(dir / "db", 1024);
  WalLog whole;
  ASSERT_TRUE(OpenBytes(whole, s.log).ok());
  const std::size_t frameCount = whole.frames().size();
  const std::size_t frameSize = 24 + 1024;
  const std::uint32_t k = 9;  // a frame in the middle
  ASSERT_GT(frameCount, 2 * k);
  const std::size_t at = 32 + k * frameSize;
  auto patched = [&](std::size_t offset, std::string bytes) {
    std::string log = s.log;
    log.replace(offset, bytes.size(), bytes);
    return log;
  };
  struct Case {
    const char* name;
    std::string log;
    WalEnd end;
    std::size_t frames;
  };
  const Case cases[] = {
      {"page byte", patched(at + 24 + 500, std::string(1, static_cast<char>(s.log[at + 24 + 500] ^ 0x20))),
       WalEnd::kChecksumMismatch, k},
      {"stored checksum", patched(at + 16, "\xde\xad"), WalEnd::kChecksumMismatch, k},
      {"page number 0", patched(at, std::string(4, '\0')), WalEnd::kBadPageNumber, k},
      {"other salt", patched(at + 8, "\x01\x02\x03\x04"), WalEnd::kSaltChange, k},
      {"last frame cut", s.log.substr(0, s.log.size() - 100), WalEnd::kTruncatedFrame, frameCount - 1},
      {"bytes after the last frame", s.log + "xyz", WalEnd::kTruncatedFrame, frameCount},
      {"header field under its checksum", patched(12, "\x7f"), WalEnd::kEndOfFile, frameCount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WalLog log;
    ASSERT_TRUE(OpenBytes(log, c.log).ok());
    EXPECT_EQ(log.end(), c.end);
    EXPECT_EQ(log.frames().size(), c.frames);
    EXPECT_EQ(log.header().checksumValid, std::string(c.name) != "header field under its checksum");
    // The commits that stand are exactly those before the damage.
    std::vector<std::uint32_t> before;
    for (const auto f : whole.commits())
      if (f < c.frames) before.push_back(f);
    EXPECT_EQ(log.commits(), before);
  }

  // After a damaged page, the frames that follow still chain from its stored checksum: they are
  // offered as stale frames, intact, for recovery.
  WalLog damaged;
  ASSERT_TRUE(OpenBytes(damaged, cases[0].log).ok());
  EXPECT_TRUE(IsDamagedEnd(damaged.end()));
  ASSERT_EQ(damaged.staleFrames().size(), frameCount - k);
  EXPECT_FALSE(damaged.staleFrames()[0].chained);
  for (std::size_t i = 1; i < damaged.staleFrames().size(); ++i) EXPECT_TRUE(damaged.staleFrames()[i].chained) << i;
}

TEST(WalLogTest, RefusesWhatIsNotALogWithAReason) {
  fixtures::TempDir dir;
  const WalScenario s = fixtures::MakeWalScenario(dir / "db", 1024);
  auto with = [&](std::size_t offset, std::string bytes) {
    std::string log = s.log;
    log.replace(offset, bytes.size(), bytes);
    return log;
  };
  const std::string be = std::string("\0\0", 2);
  struct Case {
    const char* name;
    std::string bytes;
    WalProblem problem;
  };
  const Case cases[] = {
      {"empty", "", WalProblem::kTooShort},
      {"31 bytes", s.log.substr(0, 31), WalProblem::kTooShort},
      {"a database", s.database, WalProblem::kBadMagic},
      {"version", with(4, std::string("\0\x2d\xe2\x19", 4)), WalProblem::kBadVersion},
      {"page size 1000", with(8, be + "\x03\xe8"), WalProblem::kBadPageSize},
      {"page size 256", with(8, be + "\x01" + std::string(1, '\0')), WalProblem::kBadPageSize},
      {"page size 1", with(8, be + std::string("\0\x01", 2)), WalProblem::kBadPageSize},
      {"page size 131072", with(8, std::string("\0\x02\0\0", 4)), WalProblem::kBadPageSize},
  };
  for (const auto& c : cases) {
    WalLog log;
    const WalStatus status = OpenBytes(log, c.bytes);
    EXPECT_EQ(status.problem, c.problem) << c.name;
    EXPECT_FALSE(status.message.empty()) << c.name;
    EXPECT_FALSE(log.IsOpen()) << c.name;
    EXPECT_TRUE(log.frames().empty()) << c.name;
  }
  // A header with no frame is an empty log, not an error.
  WalLog header;
  ASSERT_TRUE(OpenBytes(header, s.log.substr(0, 32)).ok());
  EXPECT_TRUE(header.frames().empty());
  EXPECT_FALSE(header.lastCommit());
  EXPECT_EQ(header.databasePages(), 0u);

  // Files: missing, a folder, and a FIFO, which must not block the open.
  WalLog log;
  EXPECT_EQ(log.OpenFile(dir / "missing-wal").error, ENOENT);
  EXPECT_EQ(log.OpenFile(dir.path()).problem, WalProblem::kCannotOpen);
  ASSERT_EQ(::mkfifo((dir / "fifo-wal").c_str(), 0600), 0);
  EXPECT_EQ(log.OpenFile(dir / "fifo-wal").problem, WalProblem::kCannotOpen);
  std::vector<std::uint8_t> page;
  EXPECT_FALSE(log.ReadFramePage(0, page));
}

// eichbaumj sms.db: a 4 KB main file, everything in the log (546 frames, 304 commits by its notes).
TEST(WalLogAnchorTest, Ios5MessagesLogMatchesWhatSqliteShows) {
  const fs::path folder = kAnchors / "eichbaumj-presentations";
  if (!fs::exists(folder / "sms.db-wal")) GTEST_SKIP() << "anchor not present";
  const std::string main = fixtures::ReadFileBytes(folder / "sms.db");
  const std::uint64_t size = fs::file_size(folder / "sms.db-wal");
  WalLog log;
  ASSERT_TRUE(log.OpenFile(folder / "sms.db-wal").ok());  // read in place; the reader never writes
  // The page size the main file's header states, and the frame count its size allows.
  const auto* h = reinterpret_cast<const std::uint8_t*>(main.data());
  EXPECT_EQ(log.pageSize(), std::uint32_t{sqlite_format::Be16(h + 16)});
  EXPECT_EQ(log.frames().size(), (size - 32) / (24 + log.pageSize()));
  EXPECT_EQ(log.frames().size(), 546u);
  EXPECT_EQ(log.commits().size(), 304u);
  EXPECT_EQ(log.end(), WalEnd::kEndOfFile);
  EXPECT_TRUE(log.header().checksumValid);

  // SQLite applying the log itself, on a private copy of both files.
  fixtures::TempDir dir;
  fs::copy_file(folder / "sms.db", dir / "sms.db");
  fs::copy_file(folder / "sms.db-wal", dir / "sms.db-wal");
  fs::permissions(dir / "sms.db", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(dir / "sms.db-wal", fs::perms::owner_read | fs::perms::owner_write);
  const std::string query = "SELECT ROWID, text FROM message ORDER BY ROWID";
  const auto bySqlite = QueryRows(dir / "sms.db", query, SQLITE_OPEN_READWRITE);
  fixtures::WriteFileBytes(dir / "applied.db", ApplyCommitted(main, log));
  const auto byUs = QueryRows(dir / "applied.db", query);
  EXPECT_EQ(byUs, bySqlite);
  ASSERT_EQ(byUs.size(), 4u);
  EXPECT_EQ(byUs.front().substr(0, 2), "6|");
  EXPECT_EQ(byUs.back().substr(0, 2), "9|");

  // Messages deleted on the phone stand in frames of earlier commits.
  const auto superseded = log.SupersededFrames();
  for (const char* text : {"Hey Johnny. Where did you hide the gun?", "In the dumpster behind the store.",
                           "Stop txting me. Call me later to tell me what happened?",
                           "Dang foo. Cops are bout to pull me over. Gotta delete that text yo!"}) {
    EXPECT_TRUE(AnyPageHolds(log, superseded, text)) << text;
    for (const auto& row : byUs) EXPECT_EQ(row.find(text), std::string::npos) << text;
  }
}

// The Magnet Virtual Summit 2023 address book: a 4 KB shell and its log (320 frames, 70 commits by
// its notes), and a log SQLite left empty (0 bytes) beside a WhatsApp database.
TEST(WalLogAnchorTest, AddressBookLogAndAnEmptyLog) {
  const fs::path book = kAnchors / "ileapp/admin/test/cases/data/addressBook" /
                        "testdata.addressBook.addressBook.mvs_ios_2023/private/var/mobile/Library/AddressBook";
  if (!fs::exists(book / "AddressBook.sqlitedb-wal")) GTEST_SKIP() << "anchor not present";
  WalLog log;
  ASSERT_TRUE(log.OpenFile(book / "AddressBook.sqlitedb-wal").ok());
  EXPECT_EQ(log.frames().size(), 320u);
  EXPECT_EQ(log.commits().size(), 70u);
  EXPECT_EQ(log.end(), WalEnd::kEndOfFile);
  EXPECT_EQ(log.frames().size(), (fs::file_size(book / "AddressBook.sqlitedb-wal") - 32) / (24 + log.pageSize()));

  for (const auto& entry : fs::recursive_directory_iterator(kAnchors / "ileapp/admin/test/cases/data/whatsApp")) {
    if (entry.path().filename() != "ChatStorage.sqlite-wal") continue;
    ASSERT_EQ(fs::file_size(entry.path()), 0u);
    EXPECT_EQ(log.OpenFile(entry.path()).problem, WalProblem::kTooShort);
    EXPECT_FALSE(log.IsOpen());
  }
}

}  // namespace
}  // namespace vesmar
