// libFuzzer target: the plist pre-check over mutated XML and binary plists. Whatever it accepts
// is then handed to libplist, which must parse it without crashing: that is the check's promise.
#include <plist/plist.h>

#include <cstddef>
#include <cstdint>

#include "platform/plist_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesmar::PlistLimits limits;
  limits.maxBytes = 1 << 20;
  if (!vesmar::CheckPlist({data, size}, limits).ok()) return 0;
  plist_t root = nullptr;
  plist_from_memory(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size), &root);
  plist_free(root);
  return 0;
}
