// Where an export may write: never into the backup it reads.
#pragma once

#include <filesystem>

#include "base/status.h"

namespace vesmar {

// InvalidArgument when `output` is `backup` or lies inside it (after resolving links of the
// parts that exist), else ok. An empty `backup` (a source without a folder) allows anything.
Status CheckExportFolder(const std::filesystem::path& output, const std::filesystem::path& backup);

}  // namespace vesmar
