// A database to read and the write-ahead log that goes with it. Databases in WAL mode keep their
// recent rows in `<db>-wal`, so a database read without its log misses them: every reader of the
// scan opens its databases through OpenDatabase.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "base/status.h"

namespace vesmar {

class PageReader;

struct DatabaseFile {
  DatabaseFile() = default;
  // A database in a folder of its own kind (a working copy, a file the user chose): its log is
  // `<path>-wal` beside it, read when present.
  DatabaseFile(std::filesystem::path database);  // NOLINT(google-explicit-constructor): a path is a database
  DatabaseFile(const std::string& database) : DatabaseFile(std::filesystem::path(database)) {}  // NOLINT
  DatabaseFile(const char* database) : DatabaseFile(std::filesystem::path(database)) {}         // NOLINT

  bool empty() const { return path.empty(); }

  std::filesystem::path path;
  // The write-ahead log; empty when the source has none for it (a backup names it in its
  // manifest, under a name of its own). A log path that does not exist means no log.
  std::filesystem::path log;
  // How the database is named to the user (a backup's file names are hashes); its file name
  // when empty.
  std::string name;
  // Hears what the user should know about the log: that it was read, that it was damaged.
  std::function<void(const std::string&)> warn;
};

// `<path>-wal`.
std::filesystem::path LogBeside(const std::filesystem::path& database);

// Opens the database read-only and attaches its log when there is one, so its pages are read as
// SQLite would show them. A log that cannot be used (not a log, other page size) leaves the main
// file alone, with a warning; a damaged one is read up to its last valid frame, with a warning.
// The status of the database's open.
Status OpenDatabase(PageReader& file, const DatabaseFile& database);

}  // namespace vesmar
