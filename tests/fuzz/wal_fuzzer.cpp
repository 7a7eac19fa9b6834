// libFuzzer target: a mutated write-ahead log is read from memory, and the pages of its frames
// (committed, superseded, uncommitted, stale) are read back as a recovery would.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sqlite_recovery/wal_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesmar::WalLog log;
  if (!log.OpenBuffer(data, size).ok()) return 0;
  std::vector<std::uint8_t> page;
  std::uint64_t sum = 0;
  for (const auto& [number, frame] : log.committedPages()) {
    if (!log.ReadFramePage(frame, page)) __builtin_trap();  // a trusted frame lies wholly in the buffer
    sum += page[0] + number;
  }
  for (const auto frame : log.SupersededFrames()) sum += log.ReadFramePage(frame, page);
  for (const auto frame : log.UncommittedFrames()) sum += log.ReadFramePage(frame, page);
  for (std::uint32_t i = 0; i < log.staleFrames().size(); ++i) {
    if (!log.ReadStaleFramePage(i, page)) __builtin_trap();
  }
  // Reads out of range are refused, not performed.
  if (log.ReadFramePage(static_cast<std::uint32_t>(log.frames().size()), page)) __builtin_trap();
  return sum == 0xFFFFFFFFFFFFFFFFull;
}
