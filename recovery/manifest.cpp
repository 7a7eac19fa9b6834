/*
 * Reads the two manifest formats of a backup into ManifestEntries, each pairing a file's key
 * (domain, a dash, relative path) with its stored file name. ReadMbdbManifest loads the whole
 * Manifest.mbdb through the bounded backup reader, walks its records with ForEachMbdbRecord, names
 * each with HashedName, and appends to whatever `out` already held. ReadManifestDb refuses
 * anything but a regular file and opens the SQLite database read-only. It has
 * PrepareManifestFilesTable bound the connection and vet the Files table, runs one query, and
 * replaces `out` with the rows it got.
 */
#include "recovery/manifest.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/sqlite_uri.h"
#include "platform/backup_file_read.h"
#include "platform/file_ops.h"
#include "recovery/hashed_name.h"
#include "recovery/manifest_files_table.h"
#include "recovery/mbdb_records.h"
#include "sqlite_recovery/sqlite_status.h"

namespace vesmar {

namespace {

// A manifest of a very large backup holds a few hundred thousand records, well below this.
constexpr std::uint64_t kMaxMbdbSize = 1ull << 30;

}  // namespace

Status ReadMbdbManifest(const std::filesystem::path& path, ManifestEntries& out) {
  if (path.empty()) return Status::InvalidArgument("no manifest path");
  const std::string where = path.string();
  if (!FileExists(path)) return Status::IoError(ENOENT, "the manifest " + where + " cannot be read");
  // A size that cannot be learned is not an error here, because the read below is given
  // kMaxMbdbSize as its bound anyway.
  const auto size = FileSize(path);
  if (size && *size > kMaxMbdbSize) return Status::InvalidData("the manifest " + where + " is too large");
  std::string bytes;
  // Only InvalidData from the read is passed on unchanged; any other failure becomes IoError,
  // keeping the read's error number and message.
  if (Status read = ReadBackupFile(path.parent_path(), path.filename(), kMaxMbdbSize, bytes); !read.ok())
    return read.Is(Status::Kind::InvalidData)
               ? read
               : Status::IoError(read.errorNumber(), "the manifest " + where + " cannot be read: " + read.message());
  const std::optional<std::string> data(std::move(bytes));
  // A truncated record ends the walk; the entries before it stay.
  const bool magic = ForEachMbdbRecord(*data, [&out](const MbdbRecord& record) {
    // Folders, by the mode test below, add no entry, and neither do records that lack a domain or
    // a relative path.
    const bool folder = (record.mode & 0xE000) == 0x4000;
    if (record.domain.empty() || record.relativePath.empty() || folder) return;
    std::string key = record.Key();
    std::string name = HashedName(key);
    out.push_back({std::move(key), std::move(name)});
  });
  // A truncated record still returns ok, because ForEachMbdbRecord answers false only when the
  // magic is missing.
  return magic ? Status() : Status::InvalidData("no manifest: " + where + " is no Manifest.mbdb (bad magic)");
}

Status ReadManifestDb(const std::filesystem::path& path, ManifestEntries& out) {
  ManifestEntries rows;
  // A link or FIFO in the manifest's place is not handed to SQLite (which would follow or block).
  if (const BackupOpenResult checked = OpenRegularFile(path); !checked.ok()) {
    // On this early failure `out` is emptied; failures after the open instead leave it holding the
    // rows read so far.
    out.clear();
    return StatusOfOpen(checked);
  }
  sqlite3* db = nullptr;
  const std::string uri = ReadOnlySqliteUri(path);
  int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  if (rc != SQLITE_OK) {
    Status status = SqliteStatus(rc, db, "the manifest " + path.string() + " cannot be opened");
    // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed on this
    // path too.
    sqlite3_close(db);
    out.clear();
    return status;
  }
  const auto damaged = [&path] {
    return Status::InvalidData("the manifest " + path.string() + " is damaged (its file table cannot be read)");
  };
  // PrepareManifestFilesTable also bounds value length, SQL length, attached databases and trigger
  // depth on `db`, so those limits hold for the query below.
  Status status = PrepareManifestFilesTable(db, path.string());
  sqlite3_stmt* stmt = nullptr;
  if (!status.ok()) {
    // A view or virtual table is never run.
  } else if (sqlite3_prepare_v2(db, "select fileID,domain, relativePath from Files;", -1, &stmt, nullptr) !=
             SQLITE_OK) {
    status = damaged();
  } else {
    // NULL columns read as empty strings; sqlite3_column_bytes is asked after sqlite3_column_text
    // so that the length is the length of the text form.
    auto text = [stmt](int column) {
      const auto* bytes = sqlite3_column_text(stmt, column);
      return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                                 static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                   : std::string();
    };
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      // The limit is checked before a row is added: with kMaxManifestRows at 5,000,000, the
      // 5,000,001st row stops the loop and the first 5,000,000 rows stay.
      if (rows.size() >= kMaxManifestRows) {
        status = Status::InvalidData("the manifest " + path.string() + " lists more than " +
                                     std::to_string(kMaxManifestRows) + " files: damaged");
        break;
      }
      ManifestEntry entry;
      entry.fileName = text(0);
      entry.key = text(1);
      // For domain "HomeDomain" and path "Library/a.db" the key is "HomeDomain-Library/a.db"; a
      // NULL path leaves just the domain, while an empty path adds a trailing dash.
      if (sqlite3_column_type(stmt, 2) != SQLITE_NULL) entry.key.append("-").append(text(2));
      rows.push_back(std::move(entry));
    }
    // A step error midway (rc not SQLITE_DONE) marks the manifest damaged, unless the row limit
    // has already set a status.
    if (status.ok() && rc != SQLITE_DONE) status = damaged();
  }
  // sqlite3_finalize does nothing with a null statement, so the same cleanup runs whichever branch
  // was taken.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  out = std::move(rows);
  return status;
}

}  // namespace vesmar
