// Scan results as JSON: {"result": exit status, "categories": {"<tree text>": [records...]}}, and
// "error" with the failure when there was one.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/status.h"
#include "recovery/scan_run.h"
#include "results/record_ref.h"

namespace vesmar::cli {

nlohmann::ordered_json ScanResultsJson(const Status& status, const ScanResults& results);
// The same shape for a scan that could not run: empty categories, and why in "error".
nlohmann::ordered_json ScanFailureJson(int exitStatus, const std::string& why);

// One record with the fields `scan --json` gives it (null for a group).
nlohmann::ordered_json RecordJson(const RecordRef& record);

// A document as text. Names from the file system or a damaged database need not be valid
// UTF-8: such bytes are written as U+FFFD instead of ending the program.
std::string JsonText(const nlohmann::ordered_json& value, int indent = -1);

// Live and deleted counts per category, in tree order (files count as live).
struct CategoryCount {
  const char* name;
  std::size_t live;
  std::size_t deleted;
};
std::vector<CategoryCount> CountCategories(const ScanResults& results);

}  // namespace vesmar::cli
