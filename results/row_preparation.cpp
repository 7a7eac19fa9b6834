/*
 * Turns a finished category's records into list rows. Each conversation or chat becomes one row: a
 * copy of its last message, carrying its key, marked deleted when any of its messages is. Call,
 * contact and note vectors are reordered in place so that deleted records come first. App files
 * are split by extension into two maps. Every reordering is stable, so records that compare equal
 * keep their delivery order.
 */
#include "results/row_preparation.h"

#include <algorithm>

#include "recovery/extension_lists.h"

namespace vesmar {

namespace {

template <class Record>
bool IsDeletedRecord(const Record& r) {
  return r.status == RecordStatus::Deleted;
}

// Reserves one row per map entry, though empty conversations add none. The key is written into the
// copied row, so the row leads back to its conversation's full message list.
template <class Map, class SetKey>
auto LastMessageRows(const Map& map, SetKey setKey) {
  std::vector<typename Map::mapped_type::value_type> rows;
  rows.reserve(map.size());
  for (const auto& [key, messages] : map) {
    if (messages.empty()) continue;
    auto& row = rows.emplace_back(messages.back());
    setKey(row, key);
    if (std::any_of(messages.begin(), messages.end(), IsDeletedRecord<typename decltype(rows)::value_type>))
      row.status = RecordStatus::Deleted;
  }
  // The rows start in the map's key order. Example: keys 3, 5 and 7, where only 7 holds a deleted
  // message, come out as 7, 3, 5.
  DeletedFirst(rows);
  return rows;
}

}  // namespace

// stable_partition moves the records that match the predicate (the deleted ones) to the front, and
// keeps the relative order within each part.
template <class Record>
void DeletedFirst(std::vector<Record>& records) {
  std::stable_partition(records.begin(), records.end(), IsDeletedRecord<Record>);
}

// The template is defined in this file, so only these record types can be linked; any other record
// type needs its own line here.
template void DeletedFirst(std::vector<ContactRecord>&);
template void DeletedFirst(std::vector<NoteRecord>&);
template void DeletedFirst(std::vector<CallRecord>&);
template void DeletedFirst(std::vector<MessageRecord>&);
template void DeletedFirst(std::vector<WhatsAppMessageRecord>&);

std::vector<MessageRecord> ConversationRows(const MessageMap& conversations) {
  return LastMessageRows(conversations, [](MessageRecord& row, std::int32_t key) { row.handleId = key; });
}

std::vector<WhatsAppMessageRecord> ChatRows(const WhatsAppChatMap& chats) {
  return LastMessageRows(chats, [](WhatsAppMessageRecord& row, std::int32_t key) { row.chatId = key; });
}

void PrepareCallRows(std::vector<CallRecord>& calls) {
  // The stable sort by descending date comes first, so the partition that follows keeps
  // newest-first order among the deleted calls and among the others.
  std::stable_sort(calls.begin(), calls.end(),
                   [](const CallRecord& a, const CallRecord& b) { return a.date > b.date; });
  DeletedFirst(calls);
}

void SplitAppFiles(const AppFileList& files, AppFileMap& photos, AppFileMap& videos) {
  for (const auto& file : files) {
    // Any name that IsVideoOrAudioFileName rejects goes to photos. operator[] creates an app's
    // list when its first file arrives.
    AppFileMap& target = IsVideoOrAudioFileName(file.displayName) ? videos : photos;
    target[file.appName].push_back(file);
  }
}

}  // namespace vesmar
