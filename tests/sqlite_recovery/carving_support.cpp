/*
 * Renders carved records and fixture rows as the same SQL-literal strings, so tests can compare
 * what was recovered with what was inserted. It also runs a carve of one table. Literal formats
 * single values, and ValuesAfterKey and KeyedRow join them per row. The sorted-list helpers keep
 * rows of one status and sort them, giving multisets that compare directly. Carve opens a
 * PageReader under a cache budget, reads the schema as far as it can and calls CarveTable.
 */
#include "tests/sqlite_recovery/carving_support.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "sqlite_recovery/generic_carving.h"
#include "sqlite_recovery/page_reader.h"

namespace vesmar::testing {

std::string Literal(const GenericValue& v) {
  switch (v.kind) {
    case GenericValue::Kind::Null: return "NULL";
    case GenericValue::Kind::Integer: return std::to_string(v.integer);
    case GenericValue::Kind::Real: {
      char buffer[40];
      // to_chars without a precision gives the shortest text that reads back to the same double,
      // for example 2.25 as "2.25".
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, v.real).ptr;
      return std::string(buffer, end);
    }
    case GenericValue::Kind::Text:
      // Invalid UTF-8 text is written as a CAST of a blob literal, the form fixtures use to insert
      // such text.
      return v.validText ? demo::Quote(v.bytes) : "CAST(" + demo::BlobLiteral(v.bytes) + " AS TEXT)";
    case GenericValue::Kind::Blob: return demo::BlobLiteral(v.bytes);
  }
  return "";
}

std::string ValuesAfterKey(const GenericRecord& record) {
  std::string out;
  // Starts at index 1 to skip the key column and puts "|" before every value but the first: NULL,
  // 'a', 3 gives 'a'|3.
  for (std::size_t i = 1; i < record.values.size(); ++i) out += (i > 1 ? "|" : "") + Literal(record.values[i]);
  return out;
}

std::string ValuesAfterKey(const fixtures::SqlRow& row) {
  std::string out;
  for (std::size_t i = 1; i < row.size(); ++i) out += (i > 1 ? "|" : "") + row[i];
  return out;
}

std::string KeyedRow(const GenericRecord& record) {
  return std::to_string(record.rowid) + ":" + ValuesAfterKey(record);
}
std::string KeyedRow(const fixtures::SqlRow& row) { return row[0] + ":" + ValuesAfterKey(row); }

namespace {
template <typename List, typename Fn>
std::vector<std::string> SortedBy(const List& list, Fn fn) {
  std::vector<std::string> out;
  for (const auto& item : list)
    if (auto text = fn(item)) out.push_back(*text);
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

std::vector<std::string> LiveRows(const std::vector<GenericRecord>& records) {
  return SortedBy(records, [](const GenericRecord& r) {
    return r.status == RecordStatus::Live ? std::optional(KeyedRow(r)) : std::nullopt;
  });
}
std::vector<std::string> DeletedRows(const std::vector<GenericRecord>& records) {
  return SortedBy(records, [](const GenericRecord& r) {
    // Deleted rows are keyed without a rowid, so they compare against AfterKey of the fixture
    // rows.
    return r.status == RecordStatus::Deleted ? std::optional(ValuesAfterKey(r)) : std::nullopt;
  });
}
std::vector<std::string> Keyed(const std::vector<fixtures::SqlRow>& rows) {
  return SortedBy(rows, [](const fixtures::SqlRow& r) { return std::optional(KeyedRow(r)); });
}
std::vector<std::string> AfterKey(const std::vector<fixtures::SqlRow>& rows) {
  return SortedBy(rows, [](const fixtures::SqlRow& r) { return std::optional(ValuesAfterKey(r)); });
}

CarveResult Carve(const std::filesystem::path& path, std::string_view table, std::size_t cacheBudget) {
  CarveResult result;
  PageReader file;
  file.SetPageCacheBudget(cacheBudget);
  // If the open fails, its error becomes the result's status and the record list stays empty.
  if (!(result.status = file.OpenDatabaseFile(path)).ok()) return result;
  std::vector<SchemaEntry> schema;
  ReadSchema(file, schema).IgnoreError();  // a schema read in part still names the tables it reached
  CarveRun run;
  result.status = CarveTable(file, schema, table, 0, result.records, run);
  return result;
}

}  // namespace vesmar::testing
