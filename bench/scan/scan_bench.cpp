// A whole scan of a large backup next to SQLite reading the live rows of the same tables, in one
// run, so their ratio is measured on one machine at one moment:
//   scan/full         open the backup and run the nine category steps (live and deleted rows,
//                     joins, name look-up, file collection)
//   scan/sqlite_rows  "SELECT *" over every table of the same five databases, each column read,
//                     stepped to its end through SQLite
// The backup: 50,000 messages in 500 conversations, 5,000 contacts, 10,000 calls, 3,000 notes and
// 12,000 WhatsApp messages, a twentieth of each deleted.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/sqlite_uri.h"
#include "demo/address_book_db.h"
#include "demo/backup_builder.h"
#include "demo/call_history_db.h"
#include "demo/notes_db.h"
#include "demo/sms_db.h"
#include "demo/whatsapp_db.h"
#include "platform/file_ops.h"
#include "recovery/backup_reader.h"
#include "recovery/parser_factory.h"
#include "recovery/scan_run.h"
#include "tests/fixtures/deleted_rows_fixture.h"
#include "tests/fixtures/temp_dir.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

constexpr int kMessages = 50'000;
constexpr int kConversations = 500;
constexpr int kContacts = 5'000;
constexpr int kCalls = 10'000;
constexpr int kNotes = 3'000;
constexpr int kWhatsApp = 12'000;

// substr(1, 2) takes the second and third digits of 10,000,000 + i, which are "00" for any i below
// 1,000,000. Phone(14) gives "(919) 500-1014" and Digits(14) gives "+19195001014": the same digits
// for the same i, unique up to i = 8,999.
std::string Phone(int i) {
  return "(919) 5" + std::to_string(10'000'000 + i).substr(1, 2) + "-" + std::to_string(1000 + i % 9000);
}
std::string Digits(int i) {
  return "+19195" + std::to_string(10'000'000 + i).substr(1, 2) + std::to_string(1000 + i % 9000);
}

void MakeMessages(const fs::path& path) {
  demo::SmsDatabase sms(path, demo::MessageLayout::Columns74);
  sms.db().Exec("BEGIN;");
  std::vector<long long> handles;
  // Conversation c uses Digits(c * 7), which matches the phone of contact c * 7. The 25
  // conversations whose c is a multiple of 20 point at contacts deleted below.
  for (int c = 0; c < kConversations; ++c) handles.push_back(sms.AddHandle(Digits(c * 7)));
  std::vector<long long> rowids;
  for (int i = 0; i < kMessages; ++i) {
    demo::SmsEntry m;
    // Messages go round-robin over the 500 conversations, 100 each.
    m.handleId = handles[static_cast<std::size_t>(i % kConversations)];
    m.text = fixtures::FillerText(10 + i % 140, i);
    m.appleSeconds = 600'000'000 + i * 37;
    m.fromMe = i % 2 == 0;
    rowids.push_back(sms.AddMessage(m));
  }
  sms.db().Exec("COMMIT;");
  sms.db().Exec("BEGIN;");
  // Every twentieth message (index 0, 20, and so on, 2,500 of 50,000) is deleted by its rowid in a
  // second transaction, after the inserts have committed.
  for (std::size_t i = 0; i < rowids.size(); i += 20) sms.DeleteMessage(rowids[i]);
  sms.db().Exec("COMMIT;");
}

void MakeAddressBook(const fs::path& path) {
  demo::AddressBookDatabase book(path, demo::AddressBookLayout::Ios15);
  book.db().Exec("BEGIN;");
  std::vector<long long> people;
  for (int i = 0; i < kContacts; ++i)
    people.push_back(book.AddPerson({"First" + std::to_string(i),
                                     "Last" + std::to_string(i % 97),
                                     "",
                                     {Phone(i)},
                                     {"p" + std::to_string(i) + "@example.com"},
                                     "",
                                     "",
                                     ""}));
  // People at indexes 0, 20, 40, and so on are deleted in the same transaction that added them.
  for (std::size_t i = 0; i < people.size(); i += 20) book.DeletePerson(people[i]);
  book.db().Exec("COMMIT;");
}

void MakeCalls(const fs::path& path) {
  demo::CallHistoryDatabase db(path, demo::CallLayout::CallRecordIos12);
  db.db().Exec("BEGIN;");
  for (int i = 1; i <= kCalls; ++i)
    db.AddCall({Digits(i % 7000), std::to_string(600'000'000 + i * 61), std::to_string(i % 400), i % 2 == 0});
  db.db().Exec("COMMIT; DELETE FROM ZCALLRECORD WHERE Z_PK % 20 = 0;");
}

void MakeNotes(const fs::path& path) {
  demo::NotesDatabase db(path);
  db.db().Exec("BEGIN;");
  for (int i = 1; i <= kNotes; ++i)
    db.AddNote("Note " + std::to_string(i), "<div>" + fixtures::FillerText(40 + i % 900, i) + "</div>",
               std::to_string(600'000'000 + i));
  db.db().Exec("COMMIT; DELETE FROM ZNOTE WHERE Z_PK % 20 = 0;");
}

void MakeWhatsApp(const fs::path& path) {
  demo::WhatsAppDatabase db(path);
  db.db().Exec("BEGIN;");
  // This backup has 200 chats, of which the first ten are groups of twenty members.
  for (int c = 0; c < 200; ++c) {
    const bool group = c < 10;
    const long long chat =
        db.AddChat(std::to_string(15550000 + c) + (group ? "@g.us" : "@s.whatsapp.net"), "Chat " + std::to_string(c));
    for (int m = 0; group && m < 20; ++m)
      db.AddMember(chat, std::to_string(15560000 + c * 100 + m) + "@s.whatsapp.net", "Member " + std::to_string(m));
  }
  for (int i = 1; i <= kWhatsApp; ++i) {
    const long long chat = 1 + i % 200;
    const long long member = chat <= 10 ? 1 + (chat - 1) * 20 + i % 20 : 0;
    db.AddMessage(
        {chat, member, 0, i % 3 == 0, fixtures::FillerText(10 + i % 120, i), std::to_string(600'000'000 + i * 7)});
  }
  db.db().Exec("COMMIT; DELETE FROM ZWAMESSAGE WHERE Z_PK % 20 = 0;");
}

// Each database is generated in the temporary folder under its own file name, read back whole (up
// to 4 GiB), and added to the backup under its domain and path. The builder then writes the backup
// folder. `databases` keeps the paths returned by AddFile, which the row-stepping benchmark opens.
struct LargeBackup {
  fixtures::TempDir dir;
  fs::path folder = dir / "backup";
  std::vector<fs::path> databases;

  LargeBackup() {
    struct Item {
      const char* domain;
      const char* path;
      void (*make)(const fs::path&);
    };
    const Item items[] = {
        {"HomeDomain", "Library/SMS/sms.db", MakeMessages},
        {"HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", MakeAddressBook},
        {"HomeDomain", "Library/CallHistoryDB/CallHistory.storedata", MakeCalls},
        {"HomeDomain", "Library/Notes/notes.sqlite", MakeNotes},
        {"AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite", MakeWhatsApp},
    };
    demo::BackupBuilder builder(folder, demo::ManifestFormat::Db);
    for (const Item& item : items) {
      const fs::path made = dir / fs::path(item.path).filename();
      item.make(made);
      const auto bytes = ReadWholeFile(made, std::uint64_t{1} << 32);
      if (!bytes) throw std::runtime_error("cannot read " + made.string());
      databases.push_back(builder.AddFile(item.domain, item.path, *bytes));
    }
    builder.Write();
  }
};

// The backup is built on first use, before either benchmark's timed loop begins, and both
// benchmarks share it.
LargeBackup& Backup() {
  static LargeBackup backup;
  return backup;
}

void BM_FullScan(benchmark::State& state) {
  auto& b = Backup();
  std::size_t rows = 0;
  for (auto _ : state) {
    BackupReader reader;
    BackupEntry entry;
    entry.folder = b.folder;
    entry.newSchema = 1;
    reader.SetEntry(entry);
    auto parser = CreateParser(ScanSource::Backup, &reader);
    if (Status opened = parser->Open(u""); !opened.ok()) {
      state.SkipWithError(opened.ToString().c_str());
      // Returning after SkipWithError ends the benchmark without running the remaining iterations.
      return;
    }
    ScanResults results;
    if (Status scanned = RunCategorySteps(*parser, results); !scanned.ok()) {
      state.SkipWithError(scanned.ToString().c_str());
      return;
    }
    // The records counter sums contacts, calls, notes, and the lists of every message and WhatsApp
    // conversation, as counted in the last iteration.
    rows = results.contacts.size() + results.calls.size() + results.notes.size();
    for (const auto& [key, list] : results.messages) rows += list.size();
    for (const auto& [key, list] : results.whatsApp) rows += list.size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["records"] = static_cast<double>(rows);
}
BENCHMARK(BM_FullScan)->Name("scan/full")->Unit(benchmark::kMillisecond)->MinTime(2.0);

std::size_t StepEveryTable(const fs::path& database) {
  sqlite3* db = nullptr;
  const std::string uri = ReadOnlySqliteUri(database);
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    // SQLite can return a handle even when opening fails, so the handle is closed before throwing.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + database.string());
  }
  std::vector<std::string> tables;
  sqlite3_stmt* list = nullptr;
  // The table names are collected and the listing statement is finalized before any table is read.
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &list, nullptr);
  while (sqlite3_step(list) == SQLITE_ROW)
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
  sqlite3_finalize(list);
  std::size_t touched = 0;
  for (const std::string& table : tables) {
    sqlite3_stmt* rows = nullptr;
    // Table names are double-quoted. A table whose SELECT does not prepare is skipped.
    if (sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\"").c_str(), -1, &rows, nullptr) != SQLITE_OK) continue;
    const int columns = sqlite3_column_count(rows);
    while (sqlite3_step(rows) == SQLITE_ROW)
      for (int c = 0; c < columns; ++c) touched += static_cast<std::size_t>(sqlite3_column_bytes(rows, c)) + 1;
    sqlite3_finalize(rows);
  }
  sqlite3_close(db);
  return touched;
}

void BM_SqliteRows(benchmark::State& state) {
  auto& b = Backup();
  for (auto _ : state) {
    std::size_t touched = 0;
    // One iteration steps every table of all five databases that were put into the backup.
    for (const fs::path& database : b.databases) touched += StepEveryTable(database);
    benchmark::DoNotOptimize(touched);
  }
}
BENCHMARK(BM_SqliteRows)->Name("scan/sqlite_rows")->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace vesmar

BENCHMARK_MAIN();
