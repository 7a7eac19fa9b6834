/*
 * Opens the database through ReadOnlySqliteUri, prepares `SELECT * FROM` on the quoted table name
 * without ever stepping it, and reports whether it compiled and how many result columns it has; a
 * table that does not prepare still returns an ok status with `probe` left at its defaults.
 */
#include "sqlite_recovery/table_probe.h"

#include <sqlite3.h>

#include <string>
#include <system_error>

#include "base/sqlite_uri.h"
#include "sqlite_recovery/sqlite_status.h"

namespace vesmar {

namespace {

// Quotes as an SQL identifier by doubling each embedded double quote, so a"b becomes "a""b" and
// the name cannot end the identifier early.
std::string QuotedName(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

Status ProbeTable(const std::filesystem::path& database, std::string_view table, TableProbe& probe) {
  probe = {};
  if (database.empty()) return Status::InvalidArgument("no database path");
  // SQLite would open a FIFO planted in a backup and wait for a writer forever.
  std::error_code ec;
  if (std::filesystem::exists(database, ec) && !std::filesystem::is_regular_file(database, ec))
    return Status::InvalidArgument(database.string() + " is not a regular file");
  sqlite3* db = nullptr;
  const std::string uri = ReadOnlySqliteUri(database);
  const int opened = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  if (opened != SQLITE_OK) {
    Status status = SqliteStatus(opened, db, "cannot open " + database.string());
    sqlite3_close(db);
    return status;
  }
  const std::string sql = "SELECT * FROM " + QuotedName(table) + ";";
  sqlite3_stmt* statement = nullptr;
  // A failed prepare leaves `statement` null, and sqlite3_finalize accepts null, so the cleanup
  // below runs on both paths.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && statement) {
    probe.queryable = true;
    probe.columns = sqlite3_column_count(statement);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return Status();
}

}  // namespace vesmar
