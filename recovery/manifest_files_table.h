// The file table of a Manifest.db, checked before it is queried.
//
// A query names "Files"; in a hostile manifest that name can be a view (an endless recursive
// one, or one that builds strings of hundreds of megabytes) or a virtual table, and SQLite would
// run it. Only an ordinary table is read, with every value and the number of rows bounded.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "base/status.h"

namespace vesmar {

// A value longer than this (a path, a domain, an archived file record) is damage.
inline constexpr int kMaxManifestValueBytes = 1 << 20;
// Real backups list a few hundred thousand files.
inline constexpr std::uint64_t kMaxManifestRows = 5'000'000;

// Sets the bounds on `db` (value length, no recursive trigger, no attached databases) and checks
// that "Files" is an ordinary table: InvalidData naming `shown` otherwise.
Status PrepareManifestFilesTable(sqlite3* db, const std::string& shown);

}  // namespace vesmar
