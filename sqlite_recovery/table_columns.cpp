/*
 * Maps each table's declared column names to record indexes. DatabaseSchema keeps every table's
 * name and CREATE statement from one schema read. Columns parses that statement again on each call
 * and hands the names to a TableColumns for lookups.
 */
#include "sqlite_recovery/table_columns.h"

#include "platform/text.h"
#include "sqlite_recovery/schema_reader.h"

namespace vesmar {

std::int32_t TableColumns::Find(std::string_view name, std::int32_t fallback) const {
  // An empty list stands for both a statement that could not be parsed and a table that was not
  // found.
  if (names_.empty()) return fallback;
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (EqualsNoCaseAscii(names_[i], name)) return static_cast<std::int32_t>(i);
  return -1;
}

std::int32_t TableColumns::FindAny(std::initializer_list<std::string_view> names, std::int32_t fallback) const {
  if (names_.empty()) return fallback;
  for (const std::string_view name : names)
    if (const std::int32_t index = Find(name); index >= 0) return index;
  return -1;
}

Status DatabaseSchema::Read(PageReader& file) {
  tables_.clear();
  std::vector<SchemaEntry> entries;
  Status status = ReadSchema(file, entries);
  for (auto& entry : SchemaTables(entries)) tables_.push_back({std::move(entry.name), std::move(entry.sql)});
  return status;
}

bool DatabaseSchema::HasTable(std::string_view table) const {
  for (const auto& t : tables_)
    if (EqualsNoCaseAscii(t.name, table)) return true;
  return false;
}

TableColumns DatabaseSchema::Columns(std::string_view table) const {
  for (const auto& t : tables_)
    if (EqualsNoCaseAscii(t.name, table)) return TableColumns(ReadDeclaredTable(t.sql).names);
  return {};
}

}  // namespace vesmar
