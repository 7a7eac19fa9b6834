/*
 * Turns a SQLite result code into a Status, sorting the codes by their primary part.
 */
#include "sqlite_recovery/sqlite_status.h"

#include <sqlite3.h>

#include <cerrno>

namespace vesmar {

Status SqliteStatus(int code, sqlite3* db, const std::string& what) {
  // An extended code keeps its primary code in the low byte: SQLITE_IOERR_READ, 266, masks to
  // SQLITE_IOERR, 10.
  const int primary = code & 0xFF;
  if (primary == SQLITE_OK || primary == SQLITE_ROW || primary == SQLITE_DONE) return Status();
  std::string message = what + ": " + sqlite3_errstr(code);
  switch (primary) {
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_FULL:
    case SQLITE_BUSY:
    case SQLITE_LOCKED: {
      // Without a handle the errno is 0.
      const int error = db ? sqlite3_system_errno(db) : 0;
      return Status::IoError(error, std::move(message));
    }
    case SQLITE_NOMEM: return Status::IoError(ENOMEM, std::move(message));
    default: return Status::InvalidData(std::move(message));
  }
}

}  // namespace vesmar
