/*
 * Maps a table name to a KnownTable by a case-insensitive scan of a fixed name list, and gives
 * each known table's expected column count. Most counts are constants, but the message,
 * contact-search and WhatsApp message counts come from the run's RecoverySettings. FollowsItsRows
 * marks which known tables take their width from the database's own rows.
 */
#include "sqlite_recovery/expected_columns.h"

#include "platform/text.h"

namespace vesmar {

namespace {

struct NamedTable {
  std::string_view name;
  KnownTable table;
};

constexpr NamedTable kNamedTables[] = {
    {"ZNOTEBODY", KnownTable::NoteBody},
    {"ZNOTE", KnownTable::Note},
    {"message", KnownTable::Message},
    {"handle", KnownTable::Handle},
    {"attachment", KnownTable::Attachment},
    {"message_attachment_join", KnownTable::MessageAttachmentJoin},
    {"ABPersonFullTextSearch_content", KnownTable::ContactSearch},
    {"call", KnownTable::Call},
    {"ZWAMESSAGE", KnownTable::WhatsAppMessage},
    {"ZWACHATSESSION", KnownTable::WhatsAppChatSession},
    {"ZWAGROUPMEMBER", KnownTable::WhatsAppGroupMember},
    {"ZWAMEDIAITEM", KnownTable::WhatsAppMediaItem},
    {"ZCALLRECORD", KnownTable::CallRecord},
    {"ZWACONTACT", KnownTable::WhatsAppContact},
    {"ZWAPHONE", KnownTable::WhatsAppPhone},
};

}  // namespace

// Linear scan of kNamedTables comparing whole names, not prefixes, so "ZNOTE" never matches
// "ZNOTEBODY"; a name in no entry, the empty name included, gives Other.
KnownTable IdentifyTable(std::string_view name) {
  for (const auto& entry : kNamedTables)
    if (EqualsNoCaseAscii(entry.name, name)) return entry.table;
  return KnownTable::Other;
}

std::int32_t KnownColumnCount(KnownTable table, const RecoverySettings& s) {
  switch (table) {
    case KnownTable::NoteBody: return 7;
    case KnownTable::Note: return 19;
    case KnownTable::Message: return s.messageColumnCount;
    case KnownTable::Handle: return 5;
    case KnownTable::Attachment: return 9;
    case KnownTable::MessageAttachmentJoin: return 2;
    case KnownTable::ContactSearch:
      // A positive configured count wins; otherwise the header byte setting picks the width: 26
      // gives 25 and 25 gives 24.
      if (s.contactColumnCount > 0) return s.contactColumnCount;
      return s.contactHeaderBytes > 25 ? 25 : 24;
    case KnownTable::Call: return 13;
    case KnownTable::WhatsAppMessage: return s.whatsAppMessageColumnCount;
    case KnownTable::WhatsAppChatSession: return 25;
    case KnownTable::WhatsAppGroupMember: return 13;
    case KnownTable::WhatsAppMediaItem: return 24;
    case KnownTable::CallRecord: return 17;
    case KnownTable::WhatsAppContact: return 11;
    case KnownTable::WhatsAppPhone: return 9;
    case KnownTable::Other: break;
  }
  return 0;
}

bool FollowsItsRows(KnownTable table) {
  // Only the four cases listed return false; every other known table returns true.
  switch (table) {
    case KnownTable::Message:
    case KnownTable::ContactSearch:
    case KnownTable::WhatsAppMessage:
    case KnownTable::Other: return false;
    default: return true;
  }
}

}  // namespace vesmar
