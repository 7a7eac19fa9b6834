// Turns a HEIF/HEIC photo into a JPEG file that any picture viewer can show.
#pragma once

#include <filesystem>

#include "base/status.h"

namespace vesmar {

// Decodes the primary image of `source` (with its rotation and mirroring applied) and writes it
// to `jpeg` as a baseline JPEG, replacing that file. InvalidData when the source cannot be read
// or decoded or is implausibly large; IoError when the JPEG cannot be written.
Status ConvertHeifToJpeg(const std::filesystem::path& source, const std::filesystem::path& jpeg);

}  // namespace vesmar
