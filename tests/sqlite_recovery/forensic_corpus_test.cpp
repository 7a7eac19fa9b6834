// The public SQLite forensic corpus: 141 databases, 64 of them crafted to break forensic tools.
// Every table of every database is carved in a child process, which must neither crash, hang nor
// grow beyond a memory bound. The corpus's answer keys say which rows were deleted; how many of
// them the generic parser brings back is reported (and must not fall below what it reached).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text.h"
#include "sqlite_recovery/generic_carving.h"
#include "sqlite_recovery/page_reader.h"
#include "tests/fixtures/deleted_rows_fixture.h"

namespace vesmar {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr long kMaxResidentKiB = 1024 * 1024;  // the sanitizer's shadow memory comes on top
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long kMaxResidentKiB = 1024 * 1024;
#else
constexpr long kMaxResidentKiB = 256 * 1024;
#endif
#else
constexpr long kMaxResidentKiB = 256 * 1024;
#endif
// Bounds the parent's poll for the child's result; when it runs out the child is killed and the
// database counts as hung.
constexpr int kTimeoutSeconds = 60;

// One deleted row of the answer key: its column contents, absent for NULL.
struct TruthRow {
  // One entry per <column> of the key's row, in order, so the size is the row's width that Matches
  // compares against a carved record.
  std::vector<std::optional<std::string>> values;
};
// One <element> of type table from the key. When dropped is set, every row of the table counts as
// deleted. columns stays 0 when <columns> is missing or not a number, and such a table is then not
// carved by width.
struct TruthTable {
  std::string name;
  int columns = 0;
  bool dropped = false;
  std::vector<TruthRow> deleted;
};

// Returns the text between the first `open` at or after `from` and the next `close` after it, or
// an empty string when either is missing, so a missing tag reads like an empty value. Example:
// Between("<a>x</a>", "<a>", "</a>") gives "x".
std::string Between(std::string_view text, std::string_view open, std::string_view close, std::size_t from = 0) {
  const auto a = text.find(open, from);
  if (a == std::string_view::npos) return {};
  const auto b = text.find(close, a + open.size());
  if (b == std::string_view::npos) return {};
  return std::string(text.substr(a + open.size(), b - a - open.size()));
}

// Decodes the five named XML entities and numeric references. An unknown entity is copied as it
// stands, and an '&' with no later ';' stays literal. Example: "&#x41;" makes hex true, from_chars
// reads "41" in base 16 as 65, and out gains "A".
std::string Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const auto end = s.find(';', i);
    if (end == std::string_view::npos) {
      out += s[i];
      continue;
    }
    const std::string_view entity = s.substr(i + 1, end - i - 1);
    if (entity == "amp") out += '&';
    else if (entity == "lt") out += '<';
    else if (entity == "gt") out += '>';
    else if (entity == "quot") out += '"';
    else if (entity == "apos") out += '\'';
    else if (!entity.empty() && entity[0] == '#') {
      unsigned code = 0;
      const bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
      std::from_chars(entity.data() + (hex ? 2 : 1), entity.data() + entity.size(), code, hex ? 16 : 10);
      out += Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(code)));
    } else {
      out += std::string(s.substr(i, end - i + 1));
    }
    // The loop's ++i then resumes just past the ';'.
    i = end;
  }
  return out;
}

// A plain string scan of the key rather than an XML parse. Each <element> is cut at its </element>
// (or at the end of the text), and only table elements with their deleted rows are kept. Live rows
// of a kept table are skipped.
std::vector<TruthTable> ReadAnswerKey(const fs::path& xml) {
  const std::string text = fixtures::ReadFileBytes(xml);
  std::vector<TruthTable> tables;
  for (std::size_t at = text.find("<element>"); at != std::string::npos; at = text.find("<element>", at + 1)) {
    const std::size_t end = text.find("</element>", at);
    const std::string_view element(text.data() + at, (end == std::string::npos ? text.size() : end) - at);
    if (Between(element, "<type>", "</type>") != "table") continue;
    TruthTable table;
    table.name = Unescape(Between(element, "<name>", "</name>"));
    table.dropped = Between(element, "<deleted>", "</deleted>") == "True";
    const std::string columns = Between(element, "<columns>", "</columns>");
    std::from_chars(columns.data(), columns.data() + columns.size(), table.columns);
    for (std::size_t r = element.find("<row"); r != std::string_view::npos; r = element.find("<row", r + 1)) {
      if (element.substr(r, 5) != "<row>" && element.substr(r, 5) != "<row ") continue;  // not <rowsTotal>
      const std::size_t close = element.find("</row>", r);
      const std::string_view row = element.substr(r, close - r);
      // Only the row's opening tag up to its first '>' is searched, so a deleted="1" inside a
      // nested element cannot mark the row.
      const bool deleted =
          table.dropped || row.substr(0, row.find('>')).find("deleted=\"1\"") != std::string_view::npos;
      if (!deleted) continue;
      TruthRow truth;
      for (std::size_t c = row.find("<column>"); c != std::string_view::npos; c = row.find("<column>", c + 1)) {
        const std::string_view column = row.substr(c, row.find("</column>", c) - c);
        if (column.find("<content>") == std::string_view::npos) {
          truth.values.emplace_back();
        } else {
          truth.values.emplace_back(Unescape(Between(column, "<content>", "</content>")));
        }
      }
      table.deleted.push_back(std::move(truth));
    }
    tables.push_back(std::move(table));
  }
  return tables;
}

// Integers and reals are compared as doubles against the key text parsed as a number, within a
// relative 1e-9 that is never smaller than 1e-9 absolute. Example: expected 1000003 allows about
// 0.001, and expected 0.5 allows 1e-9. Key text that does not parse never matches a number. Text
// and blobs compare bytewise with the unescaped key text.
bool SameValue(const GenericValue& v, const std::optional<std::string>& truth) {
  if (!truth) return v.kind == GenericValue::Kind::Null;
  const std::string& t = *truth;
  switch (v.kind) {
    case GenericValue::Kind::Null: return false;
    case GenericValue::Kind::Integer:
    case GenericValue::Kind::Real: {
      double expected = 0;
      if (std::from_chars(t.data(), t.data() + t.size(), expected).ec != std::errc()) return false;
      const double got = v.kind == GenericValue::Kind::Integer ? static_cast<double>(v.integer) : v.real;
      return std::fabs(got - expected) <= 1e-9 * std::max(1.0, std::fabs(expected));
    }
    case GenericValue::Kind::Text: return v.bytes == t;
    case GenericValue::Kind::Blob: return v.bytes == t;
  }
  return false;
}

// Loose: every column the record kept equals the key's (a first column whose serial type was
// overwritten is unknown, not wrong). Exact: every column, the first included.
bool Matches(const GenericRecord& r, const TruthRow& truth, bool exact = false) {
  // Live records never match, and neither does a record whose width differs from the key's row.
  if (r.status != RecordStatus::Deleted || r.values.size() != truth.values.size()) return false;
  if (exact && r.lostFirstColumn) return false;
  for (std::size_t i = r.lostFirstColumn ? 1 : 0; i < r.values.size(); ++i)
    if (!SameValue(r.values[i], truth.values[i])) return false;
  return true;
}

// Written by the child as raw bytes through a pipe and read back into the same type, so it must
// stay plain data of fixed size.
struct Recovered {
  long schemaTables = 0;   // deleted rows of tables still in the schema (loose)
  long droppedTables = 0;  // rows of dropped tables, carved from the freelist with their column count
  long exact = 0;          // of both, matched in every column
  long records = 0;        // deleted records carved
  long matching = 0;       // of them, ones that match a deleted row of their table in the key (loose)
  long real = 0;           // ones that match a deleted row of any table (another's of the same width)
};

// Where a row the carving missed stands in the file: the page holding its longest value, by kind.
std::string WhereItSits(PageReader& file, const std::string& bytes, const TruthRow& row) {
  const std::string* longest = nullptr;
  for (const auto& v : row.values) {
    double number = 0;
    const bool numeric = v && std::from_chars(v->data(), v->data() + v->size(), number).ptr == v->data() + v->size();
    if (v && !numeric && (!longest || v->size() > longest->size())) longest = &*v;  // numbers are not stored as text
  }
  if (!longest || longest->size() < 4) return "no distinctive value";
  const auto at = bytes.find(*longest);
  if (at == std::string::npos) return "overwritten";
  const auto index = static_cast<std::uint32_t>(at / file.pageSize());
  const auto& trunks = file.freelistTrunks();
  if (std::find(trunks.begin(), trunks.end(), index) != trunks.end()) return "freelist trunk";
  // Reads the page's b-tree type byte at the page start plus the header offset that PageReader
  // gives for that page.
  const std::uint8_t type =
      static_cast<std::uint8_t>(bytes[index * std::size_t{file.pageSize()} + PageReader::HeaderOffset(index)]);
  const std::string kind = type == 13 ? "leaf" : type == 5 ? "interior" : type == 2 || type == 10 ? "index" : "other";
  return (file.IsFreelistLeaf(index) ? "freelist page, " : "") + kind + " page " + std::to_string(index + 1);
}

// Runs in the child: carves everything, counts answer-key rows that came back.
Recovered CarveDatabase(const fs::path& db, const std::vector<TruthTable>& truth) {
  Recovered found;
  PageReader file;
  if (!file.OpenDatabaseFile(db).ok()) return found;
  std::vector<SchemaEntry> schema;
  ReadSchema(file, schema).IgnoreError();  // what was read serves
  const bool detail = std::getenv("VESMAR_CORPUS_DETAIL") != nullptr;
  // The raw file is read only when the detail environment variable asks for reports.
  const std::string bytes = detail ? fixtures::ReadFileBytes(db) : std::string();
  // It runs two passes over the same records. The first counts key rows that came back, each at
  // most once however many records match it, and adds exact matches to found.exact. The second
  // counts carved deleted records and how many of them match a key row, for precision.
  auto count = [&](const std::vector<GenericRecord>& records, const std::string& name) {
    long n = 0;
    for (const auto& table : truth) {
      if (!EqualsNoCaseAscii(table.name, name)) continue;
      for (const auto& row : table.deleted) {
        const auto hit =
            std::find_if(records.begin(), records.end(), [&](const GenericRecord& r) { return Matches(r, row); });
        n += hit != records.end();
        found.exact +=
            std::any_of(records.begin(), records.end(), [&](const GenericRecord& r) { return Matches(r, row, true); });
        if (detail && hit == records.end())
          std::printf("  missed %s: %s\n", table.name.c_str(), WhereItSits(file, bytes, row).c_str());
        if (detail && hit != records.end())
          std::printf("  found  %s: %s\n", table.name.c_str(),
                      RecordSourceName(hit->origin, hit->onFreelistPage).c_str());
      }
    }
    for (const auto& r : records) {
      if (r.status != RecordStatus::Deleted) continue;
      ++found.records;
      const bool matching = std::any_of(truth.begin(), truth.end(), [&](const TruthTable& table) {
        return EqualsNoCaseAscii(table.name, name) && std::any_of(table.deleted.begin(), table.deleted.end(),
                                                                  [&](const TruthRow& row) { return Matches(r, row); });
      });
      found.matching += matching;
      // real includes every matching record, and otherwise also accepts a match against a deleted
      // row of any table in the key, whatever its name.
      found.real += matching || std::any_of(truth.begin(), truth.end(), [&](const TruthTable& table) {
                      return std::any_of(table.deleted.begin(), table.deleted.end(),
                                         [&](const TruthRow& row) { return Matches(r, row); });
                    });
      if (detail && !matching)
        std::printf("  extra  %s: %s\n", name.c_str(), RecordSourceName(r.origin, r.onFreelistPage).c_str());
    }
    return n;
  };
  // Tables still in the schema are carved with a column count of 0, whereas dropped tables below
  // pass the width the key gives.
  for (const auto& table : SchemaTables(schema)) {
    std::vector<GenericRecord> records;
    CarveRun run;
    CarveTable(file, schema, table.name, 0, records, run).IgnoreError();  // rows found before a failed read count
    found.schemaTables += count(records, table.name);
  }
  for (const auto& table : truth) {
    // Only dropped tables of known width whose name no longer appears in the schema are carved, so
    // a table in the schema is never counted twice.
    if (!table.dropped || table.columns <= 0) continue;
    if (std::any_of(schema.begin(), schema.end(), [&](const SchemaEntry& e) { return e.name == table.name; })) continue;
    std::vector<GenericRecord> records;
    CarveRun run;
    CarveTable(file, schema, table.name, table.columns, records, run).IgnoreError();
    found.droppedTables += count(records, table.name);
  }
  // The child leaves by _exit, which does not flush stdio buffers, so the detail lines must be
  // flushed here or they are lost.
  std::fflush(stdout);
  return found;
}

struct ChildOutcome {
  // False when the pipe could not be made or no result came within the time-out.
  bool finished = false;  // exited by itself, not killed on time-out
  int status = 0;
  long maxResidentKiB = 0;
  Recovered recovered;
};

// Forks so that a crash, hang or memory blow-up ends only the child. The child carves, writes its
// counts to the pipe and exits with 0, or with 3 on a short write. The parent waits up to
// kTimeoutSeconds for the pipe to become readable.
ChildOutcome RunInChild(const fs::path& db, const std::vector<TruthTable>& truth) {
  ChildOutcome outcome;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return outcome;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    const Recovered found = CarveDatabase(db, truth);
    const ssize_t written = write(pipeFds[1], &found, sizeof found);
    _exit(written == static_cast<ssize_t>(sizeof found) ? 0 : 3);
  }
  close(pipeFds[1]);
  pollfd fd{pipeFds[0], POLLIN, 0};
  const int ready = poll(&fd, 1, kTimeoutSeconds * 1000);
  // poll also wakes when a crashed child's end of the pipe closes. The read then comes up short
  // and the counts are reset to zero.
  if (ready <= 0) kill(pid, SIGKILL);
  else if (read(pipeFds[0], &outcome.recovered, sizeof outcome.recovered) !=
           static_cast<ssize_t>(sizeof outcome.recovered))
    outcome.recovered = {};
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  // Reaps the child, whether it finished or was killed, and takes its resource usage. ru_maxrss is
  // the child's peak resident size, in KiB on Linux.
  wait4(pid, &status, 0, &usage);
  outcome.finished = ready > 0;
  outcome.status = status;
  outcome.maxResidentKiB = usage.ru_maxrss;
  return outcome;
}

TEST(ForensicCorpusTest, EveryTableOfEveryDatabaseCarvesSafelyAndDeletedRowsComeBack) {
  const fs::path corpus = fs::path(VESMAR_ANCHORS_DIR) / "sqlite-forensic-corpus";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::vector<fs::path> databases;
  for (const auto& entry : fs::recursive_directory_iterator(corpus))
    if (entry.path().extension() == ".db") databases.push_back(entry.path());
  std::sort(databases.begin(), databases.end());
  // The corpus is expected to hold at least 141 databases. The list is sorted, so the per-database
  // output comes in a fixed order.
  ASSERT_GE(databases.size(), 141u);

  long truthCore = 0, truthAll = 0, foundCore = 0, foundCoreSchema = 0, foundAll = 0, exactCore = 0;
  long recordsCore = 0, matchingCore = 0, realCore = 0;
  for (const auto& db : databases) {
    fs::path xml = db;
    // The answer key sits in the same folder and is named after the first five characters of the
    // database's stem. Example: a stem of "abcde-x" looks for "abcde.xml".
    xml.replace_filename(db.stem().string().substr(0, 5) + ".xml");
    // A database without a key is still carved, for the crash, time-out and memory checks, and
    // adds no rows to the totals.
    const auto truth = fs::exists(xml) ? ReadAnswerKey(xml) : std::vector<TruthTable>{};
    if (std::getenv("VESMAR_CORPUS_DETAIL")) {
      std::printf("%s\n", db.filename().c_str());
      std::fflush(stdout);
    }
    const ChildOutcome outcome = RunInChild(db, truth);
    EXPECT_TRUE(outcome.finished) << db << ": no answer within " << kTimeoutSeconds << " s";
    // A non-zero exit means the child could not hand back its counts. A signal means it crashed or
    // was killed after the time-out.
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0)
        << db << ": ended by signal " << (WIFSIGNALED(outcome.status) ? WTERMSIG(outcome.status) : 0);
    EXPECT_LT(outcome.maxResidentKiB, kMaxResidentKiB) << db;

    // The deleted-content folders 0A to 0E (278 rows) are the measure published tool comparisons use.
    long rows = 0;
    for (const auto& t : truth) rows += static_cast<long>(t.deleted.size());
    const std::string folder = db.parent_path().filename().string();
    // Folder names are compared as strings against the two bounds, both included.
    const bool core = folder >= "0A" && folder <= "0E";
    // Loose matches from schema tables and from dropped tables together; exact matches are counted
    // apart.
    const long found = outcome.recovered.schemaTables + outcome.recovered.droppedTables;
    if (std::getenv("VESMAR_CORPUS_DETAIL"))
      std::printf("%s %ld/%ld (exact %ld), %ld of %ld deleted records match\n", db.filename().c_str(), found, rows,
                  outcome.recovered.exact, outcome.recovered.matching, outcome.recovered.records);
    truthAll += rows;
    foundAll += found;
    if (core) {
      truthCore += rows;
      foundCore += found;
      foundCoreSchema += outcome.recovered.schemaTables;
      exactCore += outcome.recovered.exact;
      recordsCore += outcome.recovered.records;
      matchingCore += outcome.recovered.matching;
      realCore += outcome.recovered.real;
    }
  }
  std::printf(
      "[ corpus   ] deleted rows recovered, folders 0A-0E: %ld of %ld loose, %ld exact (%ld from tables still in the"
      " schema); of %ld deleted records carved %ld match a deleted row of their table, %ld one of any table;"
      " all folders: %ld of %ld\n",
      foundCore, truthCore, exactCore, foundCoreSchema, recordsCore, matchingCore, realCore, foundAll, truthAll);
  RecordProperty("recoveredCore", std::to_string(foundCore) + "/" + std::to_string(truthCore));
  RecordProperty("exactCore", std::to_string(exactCore) + "/" + std::to_string(truthCore));
  RecordProperty("recoveredAll", std::to_string(foundAll) + "/" + std::to_string(truthAll));
  // Checks that the keys were read completely for the core folders.
  EXPECT_EQ(truthCore, 278);
  // What the generic parser reached when this test was last changed; less means carving got
  // worse. Precision is held too: deleted records that match no deleted row of their table.
  EXPECT_GE(foundCore, 229);
  EXPECT_GE(exactCore, 229);
  // At least three quarters of the deleted records carved in the core folders must match a deleted
  // row of their own table. Example: 100 carved records need 75 matching.
  EXPECT_GE(matchingCore * 100, recordsCore * 75);
}

}  // namespace
}  // namespace vesmar
