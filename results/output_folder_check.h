// Whether a folder can take a recovery: it exists and can be written, it is not inside the
// backup that is read (the backup is never written to), and its volume has room for the
// selected items.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vesmar {

enum class OutputFolderProblem { kNone, kMissing, kNotWritable, kInsideBackup, kTooLittleSpace };

struct OutputFolderFacts {
  bool exists = false;
  bool writable = false;
  std::optional<std::uint64_t> freeBytes;  // unknown: the space is not held against the folder
};

struct OutputFolderCheck {
  OutputFolderProblem problem = OutputFolderProblem::kNone;
  std::uint64_t neededBytes = 0;
  std::uint64_t freeBytes = 0;  // when known
  bool ok() const { return problem == OutputFolderProblem::kNone; }
};

// The decision over facts already gathered. `backupFolder` may be empty (a device scan keeps no
// backup of the user's).
OutputFolderCheck CheckOutputFolder(const std::filesystem::path& folder, const std::filesystem::path& backupFolder,
                                    std::uint64_t neededBytes, const OutputFolderFacts& facts);

// The same with the facts read from the file system.
OutputFolderCheck CheckOutputFolder(const std::filesystem::path& folder, const std::filesystem::path& backupFolder,
                                    std::uint64_t neededBytes);

}  // namespace vesmar
