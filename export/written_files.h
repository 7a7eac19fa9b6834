// What a recovery wrote, for its report: every file with its size and SHA-256, and per category
// how many items came out live, deleted, or failed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/sha256.h"
#include "recovery/recovery_category.h"

namespace vesmar {

struct WrittenFile {
  std::filesystem::path path;  // as written (under the output folder)
  FileDigest digest;           // of the bytes written, computed while writing
  bool complete = true;        // false: a copy that failed part-way kept what it had
};

struct CategoryTally {
  std::size_t live = 0;
  std::size_t deleted = 0;
  std::size_t failed = 0;
};

using CategoryTallies = std::map<RecoveryCategory, CategoryTally>;

}  // namespace vesmar
