/*
 * Turns scan records into nlohmann ordered_json, which keeps keys in insertion order. Per-type
 * ToJson overloads map each record's fields, and RecordJson dispatches a RecordRef variant to
 * them. ScanResultsJson assembles the full scan document with a fixed list of categories.
 * ScanFailureJson gives a failed run that same shape with empty categories, and CountCategories
 * yields live and deleted counts for the same category names.
 */
#include "cli/json_records.h"

#include <string>

#include "base/outcome.h"
#include "platform/text.h"
#include "recovery/extension_lists.h"

namespace vesmar::cli {

using json = nlohmann::ordered_json;

namespace {

// Every UTF-16 record text goes through here, so all JSON strings are UTF-8.
std::string U8(const std::u16string& text) { return Utf16ToUtf8(text); }
const char* StatusName(RecordStatus s) { return RecordStatusName(s); }

// The fields that all file records share; the attachment and app overloads add one key each on
// top.
json FileJson(std::uint64_t size, const std::u16string& name, const std::filesystem::path& path) {
  return {{"size", size}, {"displayName", U8(name)}, {"fullPath", path.string()}};
}

json ToJson(const MediaFileRecord& r) { return FileJson(r.size, r.displayName, r.fullPath); }
json ToJson(const AttachmentFileRecord& r) {
  json j = FileJson(r.size, r.displayName, r.fullPath);
  j["mark"] = r.mark;
  return j;
}
json ToJson(const AppFileRecord& r) {
  json j = FileJson(r.size, r.displayName, r.fullPath);
  j["appName"] = U8(r.appName);
  return j;
}
json ToJson(const MessageRecord& r) {
  return {{"status", StatusName(r.status)},   {"fromMe", r.fromMe}, {"rowid", r.rowid},
          {"handleId", r.handleId},           {"date", U8(r.date)}, {"address", U8(r.address)},
          {"contactName", U8(r.contactName)}, {"text", U8(r.text)}, {"attachment", U8(r.attachment)}};
}
json ToJson(const ContactRecord& r) {
  return {{"status", StatusName(r.status)}, {"name", U8(r.name)},     {"company", U8(r.company)},
          {"phones", U8(r.phones)},         {"emails", U8(r.emails)}, {"address", U8(r.address)},
          {"social", U8(r.social)},         {"url", U8(r.url)}};
}
json ToJson(const CallRecord& r) {
  return {{"status", StatusName(r.status)},
          {"incoming", r.incoming},
          {"answered", r.answered},
          {"duration", r.duration},
          {"date", U8(r.date)},
          {"address", U8(r.address)},
          {"name", U8(r.name)},
          {"kind", U8(r.kind)}};
}
json ToJson(const NoteRecord& r) {
  return {{"status", StatusName(r.status)},
          {"link", r.link},
          {"date", U8(r.date)},
          {"created", U8(r.created)},
          {"title", U8(r.title)},
          {"folder", U8(r.folder)},
          {"locked", r.locked != 0},
          {"recentlyDeleted", r.recentlyDeleted != 0},
          {"content", U8(r.content)}};
}
json ToJson(const WhatsAppMessageRecord& r) {
  return {{"status", StatusName(r.status)},
          {"fromMe", r.fromMe},
          {"rowid", r.rowid},
          {"chatId", r.chatId},
          {"memberId", r.memberId},
          {"mediaId", r.mediaId},
          {"date", U8(r.date)},
          {"senderName", U8(r.senderName)},
          {"senderPhone", U8(r.senderPhone)},
          {"text", U8(r.text)},
          {"memberNames", U8(r.memberNames)},
          {"memberPhones", U8(r.memberPhones)},
          {"chatName", U8(r.chatName)},
          {"kind", U8(r.kind)},
          {"mediaPath", U8(r.mediaPath)}};
}

// An empty RecordRef becomes JSON null rather than an object.
json ToJson(std::monostate) { return nullptr; }
// Lets variant alternatives that hold pointers reach the value overloads above; the pointer is
// dereferenced without a check.
template <typename T>
json ToJson(const T* record) {
  return ToJson(*record);
}

template <typename List>
json ListJson(const List& list) {
  json out = json::array();
  for (const auto& r : list) out.push_back(ToJson(r));
  return out;
}

// Each map entry becomes one object: a conversation keyed 12 holding two messages gives {"key":
// 12, "messages": [two records]}.
template <typename Map>
json GroupedJson(const Map& map) {
  json out = json::array();
  for (const auto& [key, records] : map) out.push_back({{"key", key}, {"messages", ListJson(records)}});
  return out;
}

// Only RecordStatus::Deleted counts as deleted; every other status counts as live. For example,
// statuses live, deleted, deleted give {1, 2}.
template <typename List>
std::pair<std::size_t, std::size_t> StatusCounts(const List& list) {
  std::size_t live = 0, deleted = 0;
  for (const auto& r : list) (r.status == RecordStatus::Deleted ? deleted : live)++;
  return {live, deleted};
}

template <typename Map>
std::pair<std::size_t, std::size_t> GroupedCounts(const Map& map) {
  std::size_t live = 0, deleted = 0;
  for (const auto& [key, records] : map) {
    const auto [l, d] = StatusCounts(records);
    live += l;
    deleted += d;
  }
  return {live, deleted};
}

}  // namespace

json RecordJson(const RecordRef& record) {
  return std::visit([](const auto& r) { return ToJson(r); }, record);
}

// App files are split by file name into App Photos (anything not video or audio) and App Videos.
// "result" is the exit status of `status`, and "error" appears only when `status` failed.
json ScanResultsJson(const Status& status, const ScanResults& r) {
  json appPhotos = json::array(), appVideos = json::array();
  for (const auto& file : r.appFiles)
    (IsVideoOrAudioFileName(file.displayName) ? appVideos : appPhotos).push_back(ToJson(file));
  json categories = {
      {"Camera Roll", ListJson(r.cameraRoll)},
      {"Photo Stream", ListJson(r.photoStream)},
      {"App Photos", appPhotos},
      {"App Videos", appVideos},
      {"Messages", GroupedJson(r.messages)},
      {"Messages Attachments", ListJson(r.messageAttachments)},
      {"Contacts", ListJson(r.contacts)},
      {"Call History", ListJson(r.calls)},
      {"Notes", ListJson(r.notes)},
      {"WhatsApp", GroupedJson(r.whatsApp)},
      {"WhatsApp Attachments", ListJson(r.whatsAppAttachments)},
  };
  json doc = {{"result", ExitStatusOf(status)}, {"categories", categories}};
  if (!status.ok()) doc["error"] = status.ToString();
  return doc;
}

// Built from an ok status and empty results so a failure has exactly the shape of a success
// document, then "result" and "error" are overwritten with the given values.
json ScanFailureJson(int exitStatus, const std::string& why) {
  json doc = ScanResultsJson(Status(), ScanResults{});
  doc["result"] = exitStatus;
  doc["error"] = why;
  return doc;
}

std::string JsonText(const json& value, int indent) {
  // Non-ASCII text is kept as UTF-8 instead of being escaped, and invalid UTF-8 is replaced with
  // U+FFFD instead of making dump throw.
  return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

// Only Messages, Contacts, Call History, Notes and WhatsApp carry a record status; the file
// categories report every item as live with 0 deleted. For example, five app files with two videos
// give App Photos 3 and App Videos 2.
std::vector<CategoryCount> CountCategories(const ScanResults& r) {
  std::size_t appVideos = 0;
  for (const auto& file : r.appFiles)
    if (IsVideoOrAudioFileName(file.displayName)) ++appVideos;
  const auto messages = GroupedCounts(r.messages);
  const auto contacts = StatusCounts(r.contacts);
  const auto calls = StatusCounts(r.calls);
  const auto notes = StatusCounts(r.notes);
  const auto whatsApp = GroupedCounts(r.whatsApp);
  return {
      {"Camera Roll", r.cameraRoll.size(), 0},
      {"Photo Stream", r.photoStream.size(), 0},
      {"App Photos", r.appFiles.size() - appVideos, 0},
      {"App Videos", appVideos, 0},
      {"Messages", messages.first, messages.second},
      {"Messages Attachments", r.messageAttachments.size(), 0},
      {"Contacts", contacts.first, contacts.second},
      {"Call History", calls.first, calls.second},
      {"Notes", notes.first, notes.second},
      {"WhatsApp", whatsApp.first, whatsApp.second},
      {"WhatsApp Attachments", r.whatsAppAttachments.size(), 0},
  };
}

}  // namespace vesmar::cli
