// Progress reporting of a scan and of single-file operations.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/status.h"

namespace vesmar {

// (user value, percent on the scan's scale) → 0 to go on; any other value asks the running
// operation to stop, which then ends with Status kind Stopped. Percent may exceed 100.
using ProgressCallback = int (*)(void* user, int percent);

// Per-item report of file copies and text writers: (user value, percent 0-100, the item's status,
// destination path) → 0 to go on, anything else stops.
using ItemCallback = int (*)(void* user, int percent, const Status& status, const std::filesystem::path& destination);

// Progress of a preview extraction: (user value, percent) → nonzero stops.
using PercentCallback = int (*)(void* user, int percent);

// What the program's own receivers of progress answer to stop (any nonzero answer stops).
inline constexpr int kStopAnswer = 2;

// A callback's answer as a status: Stopped for any nonzero answer.
inline Status StatusOfAnswer(int answer) { return answer != 0 ? Status::Stopped() : Status(); }

// What a database driver gets from the scan: whether the device runs iOS 12 or later, and the
// means to report its own progress between the scan's points (base + fractions of step).
struct ParseContext {
  std::int32_t newSchema = 0;
  ProgressCallback callback = nullptr;
  void* user = nullptr;
  std::int32_t progressReached = 0;
  std::int32_t stepWidth = 0;

  // Reports `percent` when a callback is set: Stopped when it asked to stop, else ok.
  Status Report(int percent) const { return StatusOfAnswer(callback ? callback(user, percent) : 0); }
};

}  // namespace vesmar
