// Small texts of the export: the stamp that names its documents, and the English text of a
// failed item's code for the detail list.
#pragma once

#include <ctime>
#include <string>

#include "base/status.h"

namespace vesmar {

// Local time as "YYYYMMDDhhmmss".
std::string ExportStamp(std::time_t when);

// The text shown beside a failed item: the system's text of an I/O error, a source shorter than
// listed, or a file that could not be opened or created.
std::string ItemErrorText(const Status& status);

}  // namespace vesmar
