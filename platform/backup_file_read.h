// Reading the files of a backup folder through the bounded opener (backup_file_open.h).
//
// The callers know files by their full path (the folder joined with a hashed name); these
// helpers turn such a path back into one under its folder, so that no link, FIFO or ".." of a
// hostile backup is followed, and bound what is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/status.h"
#include "platform/backup_file_open.h"

namespace vesmar {

// `path` relative to `folder`; empty when it does not lie inside it (lexically).
std::filesystem::path PathInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

// Opens `path`, which must lie inside `folder`, with OpenBackupFile.
BackupOpenResult OpenBackupPath(const std::filesystem::path& folder, const std::filesystem::path& path);

// The opener's answer as a Status: NotFound for a missing file, InvalidArgument for a link,
// FIFO, device, folder or a path that leaves the folder, IoError otherwise.
Status StatusOfOpen(const BackupOpenResult& opened);

// Reads the whole file `relative` under `folder` into `out`; InvalidData when it holds more than
// `limit` bytes.
Status ReadBackupFile(const std::filesystem::path& folder, const std::filesystem::path& relative, std::uint64_t limit,
                      std::string& out);

// Reads up to `count` bytes from the start of an open file.
Status ReadHead(int fd, std::size_t count, std::string& out);

// Opens any file for reading without following a link at its last component and without
// blocking on a FIFO; only regular files are kept. For files outside a backup folder (the
// program's own working copies) that still must not hang or be redirected.
BackupOpenResult OpenRegularFile(const std::filesystem::path& path);

}  // namespace vesmar
