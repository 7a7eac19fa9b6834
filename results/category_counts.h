// The counts the category tree shows while and after a scan.
#pragma once

#include <cstddef>
#include <string>

#include "recovery/recovery_category.h"
#include "results/scan_results_model.h"

namespace vesmar {

// The count of a completed category (0 before): its items, except that Messages and WhatsApp,
// whose rows are conversations, count the messages in them: the number a person looking for
// lost messages asks for, and the one the command line prints.
std::size_t CategoryNodeCount(const ScanResultsModel& results, RecoveryCategory category);

// The text of a category's tree node: "Camera Roll (12)".
std::u16string CategoryNodeText(RecoveryCategory category, std::size_t count);

}  // namespace vesmar
