// Single-file copies out of a backup: to the preview's temporary file, and to the output folder.
#pragma once

#include <filesystem>

#include "base/progress.h"
#include "base/status.h"

namespace vesmar {

class Sha256;

// Copies a media file to the fixed preview file of its kind in the app folder ("tmp.jpg",
// "tmp.wav" or "tmp.avi") and sets `out` to it; a HEIF photo is converted to JPEG on the way.
// Ok (with `out` empty when the file is media of no kind the preview shows); InvalidData when
// the source is not a recognised media file; IoError when a file cannot be opened or written;
// Truncated when the source ends early; Stopped when the callback asked to stop. A given
// callback always gets a last report of 100.
// With `root` given, the source is opened beneath that folder by the bounded opener (no link,
// FIFO or ".." leads out of it); without, a link or a file that is not regular is refused.
Status ExtractForPreview(const std::filesystem::path& source, std::filesystem::path& out, PercentCallback callback,
                         void* user, const std::filesystem::path& root = {});

// Copies one whole file (any size) to `destination`, creating its folders and replacing what
// is there. Reports (percent, ok, destination) after each 64 KiB chunk; a nonzero answer stops
// the copy with Stopped. IoError when a file cannot be opened or written; InvalidArgument when
// the destination is the source itself or not a regular file; Truncated when the source ends
// early. A failure, a stop too, gets a last report (100, status, destination), and an incomplete
// copy is removed. An empty source gives an empty file and no report.
// `digest`, when given, takes every byte written, so the copy's hash needs no second read.
Status CopyOut(const std::filesystem::path& source, const std::filesystem::path& destination, ItemCallback callback,
               void* user, const std::filesystem::path& root = {}, Sha256* digest = nullptr);

}  // namespace vesmar
