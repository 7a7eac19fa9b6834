/*
 * Decides whether a folder can receive recovered files. The four-argument overload decides over
 * given facts, so it runs without a file system; the other gathers them and passes them on. The
 * first problem found wins: missing, inside the backup, not writable, too little space.
 */
#include "results/output_folder_check.h"

#include <unistd.h>

#include <system_error>

#include "platform/volumes.h"

namespace vesmar {

namespace fs = std::filesystem;

namespace {

// Both paths made absolute and free of "." and "..", symbolic links resolved where they exist.
fs::path Resolved(const fs::path& path) {
  std::error_code ec;
  // On an error the path is only normalised lexically, so it can still be compared.
  fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path.lexically_normal() : resolved;
}

bool IsInside(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  // Every outer component must match the inner one in the same place: /b/x lies inside /b, /bx
  // does not, and the same folder counts as inside.
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

OutputFolderCheck CheckOutputFolder(const fs::path& folder, const fs::path& backupFolder, std::uint64_t neededBytes,
                                    const OutputFolderFacts& facts) {
  OutputFolderCheck check;
  check.neededBytes = neededBytes;
  check.freeBytes = facts.freeBytes.value_or(0);
  if (!facts.exists) {
    check.problem = OutputFolderProblem::kMissing;
  } else if (!backupFolder.empty() && IsInside(Resolved(folder), Resolved(backupFolder))) {
    check.problem = OutputFolderProblem::kInsideBackup;
  } else if (!facts.writable) {
    check.problem = OutputFolderProblem::kNotWritable;
  } else if (facts.freeBytes && *facts.freeBytes < neededBytes) {
    check.problem = OutputFolderProblem::kTooLittleSpace;
  }
  return check;
}

OutputFolderCheck CheckOutputFolder(const fs::path& folder, const fs::path& backupFolder, std::uint64_t neededBytes) {
  OutputFolderFacts facts;
  std::error_code ec;
  facts.exists = fs::is_directory(folder, ec);
  facts.writable = facts.exists && access(folder.c_str(), W_OK | X_OK) == 0;
  if (facts.exists) facts.freeBytes = FreeBytes(folder);
  return CheckOutputFolder(folder, backupFolder, neededBytes, facts);
}

}  // namespace vesmar
