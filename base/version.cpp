#include "base/version.h"

namespace vesmar {

// VESMAR_VERSION is set for this file alone, so a new version rebuilds one file.
std::string_view ProgramVersion() { return VESMAR_VERSION; }

}  // namespace vesmar
