// The call history, notes and WhatsApp drivers on large databases with a twentieth of their rows
// deleted, and the table probe against a query that steps through every row:
//   whatsapp/N   RecoverWhatsApp over N messages in 300 chats (10 groups of 20 members)
//   calls/N      RecoverCalls over N calls with an address book of 1,000 people
//   notes/N      RecoverNotes over N notes
//   probe        ProbeTable on the largest WhatsApp database
//   step_all     "SELECT * FROM ZWAMESSAGE" stepped to its end through SQLite
//   names/index  ContactNameLookup: 10,000 distinct addresses against 5,000 contacts
//   names/linear the same answers by searching each contact's phones in order, for comparison
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/sqlite_uri.h"
#include "demo/address_book_db.h"
#include "demo/call_history_db.h"
#include "demo/notes_db.h"
#include "demo/whatsapp_db.h"
#include "drivers/calls_driver.h"
#include "drivers/contact_name_lookup.h"
#include "drivers/notes_driver.h"
#include "platform/text.h"
#include "sqlite_recovery/table_probe.h"
#include "drivers/whatsapp_driver.h"
#include "tests/fixtures/deleted_rows_fixture.h"
#include "tests/fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace vesmar;

// Every generated database is written into this one scratch folder. The function-local static
// builds it on first use, and it lives until the process exits.
fixtures::TempDir& Scratch() {
  static fixtures::TempDir dir;
  return dir;
}

// Each database is made once per size.
fs::path WhatsAppDb(int messages) {
  // This per-size cache returns the path of a database already built for the same message count.
  // The probe and step_all benchmarks both ask for 100,000 messages, so that database is generated
  // only once.
  static std::map<int, fs::path> made;
  if (made.count(messages)) return made[messages];
  const fs::path path = Scratch() / ("ChatStorage-" + std::to_string(messages) + ".sqlite");
  demo::WhatsAppDatabase db(path);
  db.db().Exec("BEGIN;");
  // The first ten chats are groups with twenty members each, added in order. The message loop
  // below picks member numbers on the assumption that chats 1 to 10 hold members 1 to 200 in this
  // order.
  for (int c = 0; c < 300; ++c) {
    const bool group = c < 10;
    const long long chat =
        db.AddChat(std::to_string(15550000 + c) + (group ? "@g.us" : "@s.whatsapp.net"), "Chat " + std::to_string(c));
    for (int m = 0; group && m < 20; ++m)
      db.AddMember(chat, std::to_string(15560000 + c * 100 + m) + "@s.whatsapp.net", "Member " + std::to_string(m));
  }
  for (int i = 0; i < 2000; ++i) db.AddMedia("Media/" + std::to_string(i) + "/a/b/photo.jpg");
  for (int i = 1; i <= messages; ++i) {
    // Messages go round-robin over chats 1 to 300, so i = 301 lands in chat 2. For a group chat
    // the member is 1 + (chat - 1) * 20 + i % 20: with i = 302 (chat 3) that gives 1 + 40 + 2 =
    // 43. Messages outside the groups get member 0.
    const long long chat = 1 + i % 300;
    const long long member = chat <= 10 ? 1 + (chat - 1) * 20 + i % 20 : 0;
    // Every 25th message carries one of the 2,000 media items (i = 50 takes media 51) and has
    // empty text. All other messages get filler text of size 10 + i % 120.
    const long long media = i % 25 == 0 ? 1 + i % 2000 : 0;
    db.AddMessage({chat, member, media, i % 3 == 0, media ? "" : fixtures::FillerText(10 + i % 120, i),
                   std::to_string(600'000'000 + i * 7)});
  }
  // The delete runs only after the inserts commit. Every row whose Z_PK is a multiple of 20 is
  // therefore written first and then removed, which leaves deleted rows in the file for the driver
  // to find.
  db.db().Exec("COMMIT; DELETE FROM ZWAMESSAGE WHERE Z_PK % 20 = 0;");
  return made[messages] = path;
}

// The address book is built once; an empty path means it has not been made yet. Its 1,000 people
// have the phones (919) 555-1000 to (919) 555-1999.
fs::path AddressBook() {
  static fs::path made;
  if (!made.empty()) return made;
  made = Scratch() / "AddressBook.sqlitedb";
  demo::AddressBookDatabase book(made, demo::AddressBookLayout::Ios15);
  book.db().Exec("BEGIN;");
  for (int i = 0; i < 1000; ++i)
    book.AddPerson(
        {"First" + std::to_string(i), "Last", "", {"(919) 555-" + std::to_string(1000 + i)}, {}, "", "", ""});
  book.db().Exec("COMMIT;");
  return made;
}

fs::path CallsDb(int calls) {
  static std::map<int, fs::path> made;
  if (made.count(calls)) return made[calls];
  const fs::path path = Scratch() / ("calls-" + std::to_string(calls) + ".storedata");
  demo::CallHistoryDatabase db(path, demo::CallLayout::CallRecordIos12);
  db.db().Exec("BEGIN;");
  // The call addresses cycle through 9195551000 to 9195552499. Only the first 1,000 of these share
  // their digits with a phone in the address book, so the run mixes calls that can be named with
  // calls that cannot.
  for (int i = 1; i <= calls; ++i)
    db.AddCall({"919555" + std::to_string(1000 + i % 1500), std::to_string(600'000'000 + i * 61),
                std::to_string(i % 400), i % 2 == 0});
  db.db().Exec("COMMIT; DELETE FROM ZCALLRECORD WHERE Z_PK % 20 = 0;");
  return made[calls] = path;
}

fs::path NotesDb(int notes) {
  static std::map<int, fs::path> made;
  if (made.count(notes)) return made[notes];
  const fs::path path = Scratch() / ("notes-" + std::to_string(notes) + ".sqlite");
  demo::NotesDatabase db(path);
  db.db().Exec("BEGIN;");
  for (int i = 1; i <= notes; ++i)
    db.AddNote("Note " + std::to_string(i),
               "<div>" + fixtures::FillerText(40 + i % 900, i) + "</div><div>&amp;<br></div>",
               std::to_string(600'000'000 + i));
  // The two deletes pick different notes: ZNOTE loses the rows whose Z_PK is a multiple of 20, and
  // ZNOTEBODY loses those one past a multiple of 20. Some notes thus lose their header and others
  // lose their body.
  db.db().Exec("COMMIT; DELETE FROM ZNOTE WHERE Z_PK % 20 = 0; DELETE FROM ZNOTEBODY WHERE Z_PK % 20 = 1;");
  return made[notes] = path;
}

void BM_WhatsApp(benchmark::State& state) {
  const fs::path db = WhatsAppDb(static_cast<int>(state.range(0)));
  std::size_t delivered = 0;
  for (auto _ : state) {
    WhatsAppChatMap grouped;
    if (Status read = RecoverWhatsApp(db, grouped); !read.ok()) state.SkipWithError(read.ToString().c_str());
    delivered = 0;
    // The delivered count adds up the messages of every chat in the map. The counter reported
    // after the loop holds the figure from the last iteration.
    for (const auto& [chat, list] : grouped) delivered += list.size();
    benchmark::DoNotOptimize(delivered);
  }
  state.counters["delivered"] = static_cast<double>(delivered);
  // The file size is reported in MiB next to the timing.
  state.counters["MiB"] = static_cast<double>(fs::file_size(db)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_WhatsApp)->Name("whatsapp")->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_Calls(benchmark::State& state) {
  const fs::path db = CallsDb(static_cast<int>(state.range(0)));
  const fs::path book = AddressBook();
  std::size_t delivered = 0;
  for (auto _ : state) {
    std::vector<CallRecord> calls;
    // The calls are recovered together with the address book built above.
    if (Status read = RecoverCalls(db, book, calls); !read.ok()) state.SkipWithError(read.ToString().c_str());
    delivered = calls.size();
    benchmark::DoNotOptimize(delivered);
  }
  state.counters["delivered"] = static_cast<double>(delivered);
}
BENCHMARK(BM_Calls)->Name("calls")->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_Notes(benchmark::State& state) {
  const fs::path db = NotesDb(static_cast<int>(state.range(0)));
  std::size_t delivered = 0;
  for (auto _ : state) {
    std::vector<NoteRecord> notes;
    if (Status read = RecoverNotes(db, notes); !read.ok()) state.SkipWithError(read.ToString().c_str());
    delivered = notes.size();
    benchmark::DoNotOptimize(delivered);
  }
  state.counters["delivered"] = static_cast<double>(delivered);
}
BENCHMARK(BM_Notes)->Name("notes")->Arg(5'000)->Unit(benchmark::kMillisecond);

void BM_Probe(benchmark::State& state) {
  const fs::path db = WhatsAppDb(100'000);
  for (auto _ : state) {
    TableProbe probe;
    // This times ProbeTable alone on the 100,000-message database, in microseconds. step_all reads
    // the same table to its end for comparison.
    if (Status read = ProbeTable(db, "ZWAMESSAGE", probe); !read.ok()) state.SkipWithError(read.ToString().c_str());
    benchmark::DoNotOptimize(probe.columns);
  }
}
BENCHMARK(BM_Probe)->Name("probe")->Unit(benchmark::kMicrosecond);

void BM_StepAll(benchmark::State& state) {
  const fs::path db = WhatsAppDb(100'000);
  for (auto _ : state) {
    sqlite3* handle = nullptr;
    sqlite3_open_v2(ReadOnlySqliteUri(db).c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    int rows = 0;
    sqlite3_exec(
        handle, "SELECT * FROM ZWAMESSAGE;", [](void* n, int, char**, char**) { return ++*static_cast<int*>(n), 0; },
        &rows, nullptr);
    sqlite3_close(handle);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_StepAll)->Name("step_all")->Unit(benchmark::kMillisecond);

std::vector<ContactRecord> ManyContacts() {
  std::vector<ContactRecord> contacts(5'000);
  for (std::size_t i = 0; i < contacts.size(); ++i) {
    // Contact i's phone text contains "555-" followed by 10,000 + 2i. Only the even numbers from
    // 10,000 to 19,998 therefore appear.
    contacts[i].name = u"Person " + std::u16string(Utf8ToUtf16(std::to_string(i)));
    contacts[i].phones =
        Utf8ToUtf16("+1 (919) 555-" + std::to_string(10'000 + 2 * i) + " +44 20 7946 " + std::to_string(i));
  }
  return contacts;
}

std::vector<std::u16string> ManyAddresses() {
  std::vector<std::u16string> addresses;
  // The addresses run from 555-10000 to 555-19999. Only the even half occurs in any contact, so
  // each method should name 5,000 of them.
  for (int i = 0; i < 10'000; ++i) addresses.push_back(Utf8ToUtf16("555-" + std::to_string(10'000 + i)));
  return addresses;
}

void BM_NameLookup(benchmark::State& state) {
  const auto contacts = ManyContacts();
  const auto addresses = ManyAddresses();
  std::size_t named = 0;
  for (auto _ : state) {
    named = 0;
    // Argument 0 times ContactNameLookup and argument 1 times the plain substring search. The
    // lookup is constructed inside the timed loop, so the cost of building it counts.
    if (state.range(0) == 0) {
      ContactNameLookup lookup(contacts);
      for (const auto& a : addresses) named += lookup.Find(a) != nullptr;
    } else {
      for (const auto& a : addresses)
        for (const auto& c : contacts)
          if (c.phones.find(a) != std::u16string::npos) {
            ++named;
            break;
          }
    }
  }
  state.counters["named"] = static_cast<double>(named);
}
BENCHMARK(BM_NameLookup)->Name("names")->Arg(0)->Arg(1)->ArgNames({"linear"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
