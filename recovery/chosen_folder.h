// A backup folder chosen by hand, anywhere on the computer.
#pragma once

#include <filesystem>
#include <optional>

#include "recovery/backup_entry.h"

namespace vesmar {

// What folder/Info.plist says of the folder; without a readable Info.plist, the folder itself
// when it holds a manifest (Info.plist only describes a backup, the manifest decides whether it
// can be read). Nothing when the folder holds neither.
std::optional<BackupEntry> DescribeChosenFolder(const std::filesystem::path& folder);

}  // namespace vesmar
