// Readers of the two manifest formats of a backup.
#pragma once

#include <filesystem>

#include "base/status.h"
#include "recovery/manifest_entry.h"

namespace vesmar {

// Appends the files and links of a "Manifest.mbdb" (folders and entries without a relative path
// are left out). InvalidArgument without a path; IoError when it cannot be opened or read;
// InvalidData for a bad magic or a file too large to hold. A record that runs past the end of
// the file ends the read; entries before it stay.
Status ReadMbdbManifest(const std::filesystem::path& path, ManifestEntries& out);

// Replaces `out` with every row of table Files of a "Manifest.db" (opened read-only, never
// changed). SQLite's open failure as SqliteStatus; InvalidData when the query fails (rows read
// before it stay).
Status ReadManifestDb(const std::filesystem::path& path, ManifestEntries& out);

}  // namespace vesmar
