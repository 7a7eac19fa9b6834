// `export --format json`: the selected records of each category as one JSON document, for
// timeline tools, with the same record fields as `scan --json`.
#pragma once

#include <filesystem>
#include <vector>

#include "base/status.h"
#include "platform/sha256.h"
#include "results/scan_results_model.h"

namespace vesmar::cli {

struct JsonDocumentResult {
  std::filesystem::path path;
  Status result;
  FileDigest digest;  // of the document written, for the report
};

// Writes `<out>/JSON/<category>.json` ({"category": name, "records": [...]}) for every category
// with selected, visible records (a conversation or chat: its messages, one record each); a name that is taken gets
// "(1)", ... added. One result per document.
std::vector<JsonDocumentResult> WriteSelectionJson(const ScanResultsModel& model, const std::filesystem::path& out);

}  // namespace vesmar::cli
