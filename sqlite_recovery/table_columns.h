// The tables of one database and their stored columns by name, as the database's own CREATE
// TABLE statements declare them. Drivers resolve their column maps through it: a layout is read
// by what the file says, never by the version of the device it came from. The order a table
// declares is also the order of its carved rows' columns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace vesmar {

class PageReader;

// One table's declared columns.
class TableColumns {
 public:
  TableColumns() = default;
  explicit TableColumns(std::vector<std::string> names) : names_(std::move(names)) {}

  // The declaration was read: lookups answer from it, absent columns with −1.
  bool declared() const { return !names_.empty(); }
  std::int32_t count() const { return static_cast<std::int32_t>(names_.size()); }
  const std::vector<std::string>& names() const { return names_; }

  // The record index of a column by name (ASCII letter case ignored). When no declaration could
  // be read: `fallback`, the position the layout documents. When the declaration has no such
  // column: −1 (the layout does not keep the field).
  std::int32_t Find(std::string_view name, std::int32_t fallback = -1) const;
  // The same for the first of several names a field had over the years.
  std::int32_t FindAny(std::initializer_list<std::string_view> names, std::int32_t fallback = -1) const;

 private:
  std::vector<std::string> names_;
};

// The schema of one open file, read once.
class DatabaseSchema {
 public:
  // Reads the schema table of the open file; a schema read in part keeps the tables it reached
  // and the status of the failed read is returned.
  Status Read(PageReader& file);

  // A table of that name (ASCII letter case ignored) with a root page.
  bool HasTable(std::string_view table) const;
  // The table's declared columns; an empty map (every lookup its fallback) when the table is
  // not there or its statement could not be parsed.
  TableColumns Columns(std::string_view table) const;

 private:
  struct Table {
    std::string name;
    std::string sql;
  };
  std::vector<Table> tables_;
};

}  // namespace vesmar
