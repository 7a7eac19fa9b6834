/*
 * Gathers the selected, visible rows of the scan model by category and writes one JSON document
 * for each category that has any. Conversation and chat rows are expanded into their messages, and
 * the deleted-only filter is applied to those messages. Documents are written in kCategoryTree
 * order under `<out>/JSON`. Each result carries the document's path, its write status and its
 * digest, so the caller can report failures and list the written files.
 */
#include "cli/export_json.h"

#include <map>
#include <string>
#include <variant>

#include "cli/json_records.h"
#include "export/unique_path.h"
#include "platform/file_ops.h"
#include "recovery/recovery_category.h"

namespace vesmar::cli {

std::vector<JsonDocumentResult> WriteSelectionJson(const ScanResultsModel& model, const std::filesystem::path& out) {
  // Keyed by category only to collect the records; the order of the output comes from the
  // kCategoryTree loop below, not from this map.
  std::map<RecoveryCategory, nlohmann::ordered_json> records;
  for (const auto& entry : model.Statistics().Entries()) {
    // Group rows, unselected rows and rows hidden by a filter never reach a document.
    if (entry.isGroup || !entry.selected || entry.hidden) continue;
    auto& list = records.try_emplace(entry.category, nlohmann::ordered_json::array()).first->second;
    // A conversation or chat row stands for its messages, as on its exported page; under the
    // deleted-only filter only its deleted ones.
    const bool deletedOnly = model.DeletedOnly(entry.category);
    // Under the deleted-only filter, messages of any status other than Deleted are dropped, so a
    // conversation may add no records at all.
    const auto add = [&](const auto& messages) {
      for (const auto& message : messages)
        if (!deletedOnly || message.status == RecordStatus::Deleted) list.push_back(RecordJson(&message));
    };
    if (const auto* const* row = std::get_if<const MessageRecord*>(&entry.record)) {
      add(model.ConversationMessages((*row)->handleId));
    } else if (const auto* const* chat = std::get_if<const WhatsAppMessageRecord*>(&entry.record)) {
      add(model.ChatMessages((*chat)->chatId));
    } else {
      list.push_back(RecordJson(entry.record));
    }
  }
  std::vector<JsonDocumentResult> written;
  // With nothing collected, no JSON folder is created and the result is empty.
  if (records.empty()) return written;
  const std::filesystem::path folder = out / "JSON";
  // The folder is made once; if that fails, every document's result carries the failure and
  // nothing is written.
  const Status made = MakeFolders(folder);
  for (const auto& entry : kCategoryTree) {
    if (entry.code == 0) continue;
    const auto found = records.find(static_cast<RecoveryCategory>(entry.code));
    if (found == records.end()) continue;
    // The file is named after the tree text, so Call History becomes `Call History.json`.
    JsonDocumentResult document{folder / (std::string(entry.treeText) + ".json"), made, {}};
    if (made.ok()) {
      const nlohmann::ordered_json doc = {{"category", entry.treeText}, {"records", found->second}};
      const std::string text = JsonText(doc, 2) + "\n";
      document.result = WriteDocument(document.path, {text}, false, &document.digest);
    }
    written.push_back(std::move(document));
  }
  return written;
}

}  // namespace vesmar::cli
