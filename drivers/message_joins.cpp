/*
 * Joins recovered message rows to the rows of the other tables, then filters and groups them.
 * LinkAttachments gives each attachment its message rowid and must run before JoinMessages, which
 * looks attachments up by that rowid. JoinMessages fills addresses, contact names, file names and
 * texts through maps of pointers into the given vectors. The Drop functions erase messages in
 * place. GroupMessages moves what remains into conversations keyed by handle id.
 */
#include "drivers/message_joins.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/text.h"
#include "sqlite_recovery/record_copies.h"

namespace vesmar {

// try_emplace keeps the first link for each attachment id; attachments without a link keep their
// message rowid.
void LinkAttachments(std::vector<AttachmentRecord>& attachments, const std::vector<AttachmentLinkRecord>& links) {
  std::unordered_map<std::int32_t, std::int32_t> messageOf;  // attachment id → message id, first link
  messageOf.reserve(links.size());
  for (const auto& link : links) messageOf.try_emplace(link.attachmentId, link.messageId);
  for (auto& a : attachments) {
    const auto it = messageOf.find(a.rowid);
    if (it != messageOf.end()) a.messageRowid = it->second;
  }
}

void JoinMessages(std::vector<MessageRecord>& messages, const std::vector<ChatHandleRecord>& handles,
                  const std::vector<AttachmentRecord>& attachments, ContactNameLookup* names) {
  // The maps hold pointers into handles and attachments, which stay untouched while the loop below
  // uses them; handles with rowid 0 are not indexed.
  std::unordered_map<std::int32_t, const std::u16string*> addressOf;
  addressOf.reserve(handles.size());
  for (const auto& h : handles)
    if (h.rowid != 0) addressOf.try_emplace(h.rowid, &h.address);
  std::unordered_map<std::int32_t, const std::u16string*> attachmentOf, textOf;
  attachmentOf.reserve(attachments.size());
  // File names and texts are indexed separately, so one message may take its file name from one
  // attachment and its text from another.
  for (const auto& a : attachments) {
    if (a.messageRowid == 0) continue;
    if (!a.fileName.empty()) attachmentOf.try_emplace(a.messageRowid, &a.fileName);
    if (!a.text.empty()) textOf.try_emplace(a.messageRowid, &a.text);
  }

  for (auto& m : messages) {
    // A message's own address is kept; the handle's is used only when it has none.
    if (m.address.empty())
      if (const auto it = addressOf.find(m.handleId); it != addressOf.end()) m.address = *it->second;
    if (names && !m.address.empty())
      if (const std::u16string* name = names->Find(m.address)) m.contactName = *name;
    if (m.rowid != 0)
      if (const auto it = attachmentOf.find(m.rowid); it != attachmentOf.end()) m.attachment = *it->second;
    // Text is filled only when empty, so a message's own text wins over a text part.
    if (m.rowid != 0 && m.text.empty())
      if (const auto it = textOf.find(m.rowid); it != textOf.end()) m.text = *it->second;
  }
}

void DropRepeatedDeletedMessages(std::vector<MessageRecord>& messages) {
  // With no deleted message nothing can be dropped, so hashing is skipped.
  if (std::none_of(messages.begin(), messages.end(),
                   [](const MessageRecord& m) { return m.status == RecordStatus::Deleted; }))
    return;
  // What a message shows, hashed to 128 bits (each text with its length, so no two differ only
  // in where one field ends).
  const auto key = [](const MessageRecord& m) {
    ContentHasher h;
    h.Number(static_cast<std::uint64_t>(m.handleId));
    h.Number(static_cast<std::uint64_t>(m.fromMe));
    for (const std::u16string* text : {&m.address, &m.date, &m.text, &m.attachment})
      h.Bytes(text->data(), text->size() * sizeof(char16_t));
    return h.Key();
  };
  ContentKeySet shown;
  // Live keys are added before any deleted message is tested, so a deleted copy is dropped
  // wherever it sits relative to its live row.
  for (const auto& m : messages)
    if (m.status == RecordStatus::Live) shown.Insert(key(m));
  // Insert reports false for a key already present. Deleted keys are added too, so the second of
  // two identical deleted messages is dropped.
  std::erase_if(messages,
                [&](const MessageRecord& m) { return m.status == RecordStatus::Deleted && !shown.Insert(key(m)); });
}

void DropEmptyMessages(std::vector<MessageRecord>& messages) {
  std::erase_if(messages, [](const MessageRecord& m) { return m.text.empty() && m.attachment.empty(); });
}

void GroupMessages(std::vector<MessageRecord>&& messages, MessageMap& grouped) {
  // Dates are digits and separators only, so comparing them exactly orders them as comparing
  // without regard to letter case would. The order is found on indexes, so each record moves
  // once, into its conversation.
  std::vector<std::uint32_t> order(messages.size());
  // Indexes are 32-bit, so at most 2^32 messages can be ordered. Equal dates keep their input
  // order.
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&messages](std::uint32_t a, std::uint32_t b) { return messages[a].date < messages[b].date; });
  for (const std::uint32_t i : order) {
    MessageRecord& m = messages[i];
    // grouped[...] creates a conversation on first use; the moved-from vector is cleared below.
    grouped[m.handleId].push_back(std::move(m));
  }
  messages.clear();
}

}  // namespace vesmar
