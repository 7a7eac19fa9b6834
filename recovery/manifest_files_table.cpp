/*
 * Bounds a Manifest.db connection and checks, through sqlite_schema, that its Files entry is an
 * ordinary table before any query touches it.
 */
#include "recovery/manifest_files_table.h"

#include <string_view>

#include "platform/text.h"

namespace vesmar {

Status PrepareManifestFilesTable(sqlite3* db, const std::string& shown) {
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxManifestValueBytes);
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1 << 16);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
  sqlite3_stmt* stmt = nullptr;
  // The schema table itself is always an ordinary table; "files" in any case is the same name to
  // SQLite.
  const char* query = "SELECT type, sql FROM sqlite_schema WHERE name = 'Files' COLLATE NOCASE";
  if (sqlite3_prepare_v2(db, query, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return Status::InvalidData("the manifest " + shown + " is damaged (its schema cannot be read)");
  }
  Status status = Status::InvalidData("the manifest " + shown + " has no file table");
  int rows = 0;
  // At most four schema rows named Files are examined. Index or trigger rows leave the status
  // alone, and when there is no row at all it stays "no file table".
  while (sqlite3_step(stmt) == SQLITE_ROW && ++rows <= 4) {
    const auto* type = sqlite3_column_text(stmt, 0);
    const auto* sql = sqlite3_column_text(stmt, 1);
    const std::string_view typeText = type ? reinterpret_cast<const char*>(type) : "";
    const std::string head = ToLowerAscii(std::string(sql ? reinterpret_cast<const char*>(sql) : "").substr(0, 64));
    // Only the first 64 characters, lowered, are compared, so "CREATE TABLE" passes while "CREATE
    // VIRTUAL TABLE" falls to the branch below and ends the check.
    if (typeText == "table" && head.starts_with("create table")) {
      status = Status();
    } else if (typeText == "table" || typeText == "view") {
      status = Status::InvalidData("the manifest " + shown + " is damaged: its \"Files\" is a " +
                                   (typeText == "view" ? "view" : "virtual table") + ", not a table");
      break;
    }
  }
  sqlite3_finalize(stmt);
  return status;
}

}  // namespace vesmar
