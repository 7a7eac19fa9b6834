// The result codes of the SQLite library as a Status.
#pragma once

#include <string>

#include "base/status.h"

struct sqlite3;

namespace vesmar {

// Ok for SQLITE_OK (and the row and done codes); a file SQLite cannot open, read or lock is an
// IoError with the system's errno when `db` knows it; a file that is no database, or damaged, is
// InvalidData. `what` names the file or the step for the message.
Status SqliteStatus(int code, sqlite3* db, const std::string& what);

}  // namespace vesmar
