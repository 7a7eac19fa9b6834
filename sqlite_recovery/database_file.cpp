/*
 * Opens a database through the page reader and attaches the write-ahead log beside it when that
 * log exists and is not empty. A log that cannot be attached, or that is damaged, only produces a
 * warning through the record's callback, and the open's status is still returned. The constructor
 * derives the log path with LogBeside; OpenDatabase reads the path, log, name and warn fields.
 */
#include "sqlite_recovery/database_file.h"

#include <system_error>

#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/wal_log.h"

namespace vesmar {

namespace fs = std::filesystem;

namespace {

// Describes the damaged ends for the warning text; any other end gives an empty string.
const char* EndText(WalEnd end) {
  switch (end) {
    case WalEnd::kChecksumMismatch: return "a checksum does not match";
    case WalEnd::kBadPageNumber: return "a frame names page 0";
    case WalEnd::kTruncatedFrame: return "the file ends inside a frame";
    default: return "";
  }
}

}  // namespace

DatabaseFile::DatabaseFile(fs::path database) : path(std::move(database)) {
  // An empty path gets no log, so OpenDatabase then reads the main file alone.
  if (!path.empty()) log = LogBeside(path);
}

fs::path LogBeside(const fs::path& database) {
  fs::path log = database;
  log += "-wal";
  return log;
}

Status OpenDatabase(PageReader& file, const DatabaseFile& database) {
  if (Status opened = file.OpenDatabaseFile(database.path); !opened.ok()) return opened;
  if (database.log.empty()) return Status();
  // No log, or the empty one SQLite leaves after a checkpoint: the main file is all there is.
  std::error_code ec;
  const auto status = fs::symlink_status(database.log, ec);
  if (ec || !fs::exists(status)) return Status();
  if (fs::is_regular_file(status) && fs::file_size(database.log, ec) == 0 && !ec) return Status();

  const std::string name = database.name.empty() ? database.path.filename().string() : database.name;
  const auto warn = [&database](const std::string& text) {
    if (database.warn) database.warn(text);
  };
  if (Status attached = file.AttachLog(database.log); !attached.ok()) {
    warn(name + ": its write-ahead log was not read (" + attached.message() +
         "); rows written since its last checkpoint may be missing");
    // A failed attach still reports success, because the main file opened and stays readable.
    return Status();
  }
  const WalLog* log = file.log();
  if (IsDamagedEnd(log->end())) {
    warn(name + ": its write-ahead log is damaged after frame " + std::to_string(log->frames().size()) + " (" +
         EndText(log->end()) + "); read up to the last valid frame");
  } else if (!log->header().checksumValid) {
    warn(name + ": the header of its write-ahead log is damaged; its frames were read as far as they prove themselves");
  }
  return Status();
}

}  // namespace vesmar
