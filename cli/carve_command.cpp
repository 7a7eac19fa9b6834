// vesmar-cli carve: the live and deleted rows of one table of any SQLite database, every column
// decoded, with where each row was found. The database is only read.
#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "base/outcome.h"
#include "cli/command_help.h"
#include "cli/commands.h"
#include "cli/json_records.h"
#include "platform/text.h"
#include "sqlite_recovery/generic_carving.h"
#include "sqlite_recovery/page_reader.h"

namespace vesmar::cli {

namespace {

using json = nlohmann::ordered_json;

// The carve command's settings; `columns` stays 0 unless --columns is given.
struct CarveOptions {
  std::string database;
  std::string table;
  std::int32_t columns = 0;
  bool json = false;
};

// Empty when the arguments were taken, else what is wrong with them.
std::string ParseCarveOptions(const Args& args, CarveOptions& options) {
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      options.json = true;
    } else if (a == "--columns" && i + 1 < args.size()) {
      const std::string& n = args[++i];
      const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), options.columns);
      // The whole value must be read: "12x" stops at x and is refused, as are 0, values above
      // 32767 and numbers too large for the type.
      if (ec != std::errc() || end != n.data() + n.size() || options.columns <= 0 || options.columns > 32767)
        return "--columns takes a number from 1 to 32767, not '" + n + "'";
    } else if (!a.empty() && a[0] != '-') {
      positional.push_back(a);
    } else {
      return ArgumentProblem(a, i + 1 == args.size());
    }
  }
  // A third positional argument is reported as unexpected.
  if (positional.size() > 2) return ArgumentProblem(positional[2], false);
  if (positional.size() < 2) return positional.empty() ? "missing <database> and <table>" : "missing <table>";
  options.database = positional[0];
  options.table = positional[1];
  return {};
}

std::string Hex(std::string_view bytes) {
  // Each byte becomes two lowercase digits, high half first: byte 0xA7 gives "a7".
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Text as UTF-8 that can be printed: bad sequences become U+FFFD.
std::string Printable(std::string_view bytes) { return Utf16ToUtf8(Utf8ToUtf16(bytes)); }

std::string RealText(double v) {
  // Non-finite values are named explicitly as NaN, Inf or -Inf.
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v > 0 ? "Inf" : "-Inf");
  char buffer[64];
  // to_chars without a precision gives the shortest text that reads back to the same double, e.g.
  // 0.1 gives "0.1".
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

// One line per record: control characters are escaped so a record never spans lines.
std::string QuotedText(std::string_view bytes) {
  std::string out = "'";
  for (const char c : Printable(bytes)) {
    const auto u = static_cast<unsigned char>(c);
    // Single quotes are doubled as in an SQL literal: it's becomes 'it''s'.
    if (c == '\'') {
      out += "''";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string ValueText(const GenericValue& v, bool lost, bool inferred) {
  // A lost column prints "?" and an inferred one "~" before the integer, e.g. "~42", whatever its
  // kind.
  if (lost) return "?";
  if (inferred) return "~" + std::to_string(v.integer);
  switch (v.kind) {
    case GenericValue::Kind::Null: return "NULL";
    case GenericValue::Kind::Integer: return std::to_string(v.integer);
    case GenericValue::Kind::Real: return RealText(v.real);
    case GenericValue::Kind::Text: return QuotedText(v.bytes) + (v.validText ? "" : " (invalid text)");
    case GenericValue::Kind::Blob: return "X'" + Hex(v.bytes) + "'";
  }
  return "";
}

json ValueJson(const GenericValue& v, bool lost, bool inferred) {
  if (lost) return {{"type", "lost"}};
  if (inferred) return {{"type", "integer"}, {"value", v.integer}, {"inferred", true}};
  switch (v.kind) {
    case GenericValue::Kind::Null: return {{"type", "null"}};
    case GenericValue::Kind::Integer: return {{"type", "integer"}, {"value", v.integer}};
    case GenericValue::Kind::Real:
      // JSON has no number for NaN or infinity, so those values are given as text.
      if (!std::isfinite(v.real)) return {{"type", "real"}, {"value", RealText(v.real)}};
      return {{"type", "real"}, {"value", v.real}};
    case GenericValue::Kind::Text: {
      json j = {{"type", "text"}, {"value", Printable(v.bytes)}};
      // Invalid text keeps its raw bytes in hex beside the repaired value.
      if (!v.validText) {
        j["valid"] = false;
        j["hex"] = Hex(v.bytes);
      }
      return j;
    }
    case GenericValue::Kind::Blob: return {{"type", "blob"}, {"hex", Hex(v.bytes)}};
  }
  return nullptr;
}

std::string TextLine(const GenericRecord& r) {
  std::string values;
  for (std::size_t i = 0; i < r.values.size(); ++i) {
    if (i) values += " | ";
    // Only the first column can be lost or inferred.
    values += ValueText(r.values[i], i == 0 && r.lostFirstColumn, i == 0 && r.inferredFirstColumn);
  }
  const std::string rowid = r.hasRowid ? std::to_string(r.rowid) : "-";
  char head[128];
  // Fixed widths keep the head fields aligned from line to line; a record without rowid shows "-".
  std::snprintf(head, sizeof head, "%-7s  %-26s page %-7u offset %-5u rowid %-10s ", RecordStatusName(r.status),
                RecordSourceName(r.origin, r.onFreelistPage).c_str(), r.pageNumber, r.offset, rowid.c_str());
  return head + values;
}

json RecordJson(const GenericRecord& r) {
  json values = json::array();
  for (std::size_t i = 0; i < r.values.size(); ++i)
    values.push_back(ValueJson(r.values[i], i == 0 && r.lostFirstColumn, i == 0 && r.inferredFirstColumn));
  return {{"status", RecordStatusName(r.status)},
          {"source", RecordSourceName(r.origin, r.onFreelistPage)},
          {"page", r.pageNumber},
          {"offset", r.offset},
          {"rowid", r.hasRowid ? json(r.rowid) : json(nullptr)},
          {"values", std::move(values)}};
}

// Prints records as the table driver delivers them, so a table of any size is printed without
// being held: text one line per record and a summary last; JSON one document whose records come
// one per line.
class RecordPrinter {
 public:
  RecordPrinter(const CarveOptions& options, const CarveRun& run) : options_(options), run_(run) {}

  // Each record is printed at once and only counted, so memory does not grow with the table.
  void Add(GenericRecord&& r) {
    Open();
    (r.status == RecordStatus::Live ? live_ : deleted_)++;
    if (options_.json) {
      // The first record follows the opening bracket after a newline, later ones after a comma and
      // newline, so the array stays valid JSON.
      std::cout << (first_ ? "\n" : ",\n") << JsonText(RecordJson(r));
      first_ = false;
    } else {
      std::cout << TextLine(r) << '\n';
    }
  }

  // Finish calls Open too, so a table with no records still gets a whole document: the header,
  // then "]" and the summary fields.
  void Finish(const Status& status) {
    Open();
    if (options_.json) {
      std::cout << (first_ ? "]" : "\n]") << ",\n\"columnCount\": " << run_.columnCount
                << ",\n\"columnCountSource\": " << JsonText(ColumnCountSourceName(run_.source))
                << ",\n\"result\": " << ExitStatusOf(status);
      if (!status.ok()) std::cout << ",\n\"error\": " << JsonText(status.ToString());
      std::cout << "\n}\n";
    } else {
      std::printf("table %s: %d columns (%s); %zu live, %zu deleted\n", run_.table.c_str(), run_.columnCount,
                  ColumnCountSourceName(run_.source), live_, deleted_);
    }
    std::cout.flush();
  }

 private:
  // Open reads run_.table, so the header waits for the first record or Finish, by which time
  // CarveTable has set it, not for construction.
  void Open() {
    if (opened_) return;
    opened_ = true;
    if (options_.json)
      std::cout << "{\"database\": " << JsonText(options_.database) << ",\n\"table\": " << JsonText(run_.table)
                << ",\n\"records\": [";
  }

  const CarveOptions& options_;
  const CarveRun& run_;
  bool opened_ = false, first_ = true;
  std::size_t live_ = 0, deleted_ = 0;
};

// A database in write-ahead-log mode keeps its newest content in `<db>-wal`; reading the main
// file alone would show an old state (or nothing). The log is only read, never applied.
void AttachLogBeside(PageReader& file, const std::string& database) {
  const std::string wal = database + "-wal";
  struct stat st {};
  // Only a regular, non-empty file beside the database is attached; a missing or empty log is
  // skipped without a message.
  if (::stat(wal.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
  if (Status attached = file.AttachLog(wal); !attached.ok()) {
    std::fprintf(stderr, "vesmar-cli: warning: the write-ahead log %s is not read (%s)\n", wal.c_str(),
                 attached.ToString().c_str());
    return;
  }
  const WalLog& log = *file.log();
  std::fprintf(stderr, "vesmar-cli: reading the write-ahead log %s (%zu frames, %zu commits)\n", wal.c_str(),
               log.frames().size(), log.commits().size());
  // With a damaged end, the frames before the damage are still read.
  if (IsDamagedEnd(log.end()))
    std::fprintf(stderr, "vesmar-cli: warning: the write-ahead log is damaged after frame %zu; read up to there\n",
                 log.frames().size());
}

}  // namespace

// Parses the options, opens the database, attaches a log beside it, reads the schema, then carves
// the table, streaming each record to the printer and ending with its summary.
int CarveCommand(const Args& args) {
  CarveOptions options;
  if (const std::string problem = ParseCarveOptions(args, options); !problem.empty())
    return UsageError("carve", problem);
  PageReader file;
  if (Status opened = file.OpenDatabaseFile(options.database); !opened.ok()) {
    std::fprintf(stderr, "vesmar-cli: %s\n", opened.ToString().c_str());
    return ExitStatusOf(opened);
  }
  AttachLogBeside(file, options.database);
  std::vector<SchemaEntry> schema;
  // A schema read only in part is a warning; carving goes on with the entries read.
  if (Status read = ReadSchema(file, schema); !read.ok())
    std::fprintf(stderr, "vesmar-cli: warning: the schema could not be read whole (%s)\n", read.ToString().c_str());

  CarveRun run;
  RecordPrinter printer(options, run);
  Status carved = CarveTable(
      file, schema, options.table, options.columns, [&printer](GenericRecord&& r) { printer.Add(std::move(r)); }, run);
  // NotFound with no table name set in `run` means the table was not found; it is reported with
  // the --columns hint in place of a summary.
  if (carved.Is(Status::Kind::NotFound) && run.table.empty()) {
    std::fprintf(stderr, "vesmar-cli: %s: no table named '%s' (give --columns N to carve a dropped one)\n",
                 options.database.c_str(), options.table.c_str());
    return ExitStatusOf(carved);
  }
  // Other failures still finish the output, so the records found before a failed read end in a
  // complete document.
  printer.Finish(carved);
  if (!carved.ok())
    std::fprintf(stderr,
                 "vesmar-cli: warning: reading stopped at a failed read (%s); the records found before it are shown\n",
                 carved.ToString().c_str());
  return ExitStatusOf(carved);
}

}  // namespace vesmar::cli
