// The records that the database drivers recover and that lists, preview and export consume.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vesmar {

// Live: the row stands in a live cell of its table. Deleted: it was carved from the free space
// of a leaf page, or from a freelist page that once belonged to the table.
enum class RecordStatus : std::int32_t { Live = 0, Deleted = 1 };

const char* RecordStatusName(RecordStatus status);  // "Live" / "Deleted"

// Integers are 32-bit unless noted; rowid fields hold the low 32 bits of the row's rowid and
// are 0 for a carved record. Texts are UTF-16; dates are local-time texts (see date_text.h).

struct MessageRecord {
  RecordStatus status = RecordStatus::Live;
  std::int32_t fromMe = 0;
  std::int32_t rowid = 0;
  std::int32_t handleId = 0;
  std::u16string date;
  std::u16string address;
  std::u16string contactName;
  std::u16string text;
  std::u16string attachment;
};

struct ChatHandleRecord {
  RecordStatus status = RecordStatus::Live;
  std::int32_t rowid = 0;
  std::u16string address;
};

struct AttachmentRecord {
  RecordStatus status = RecordStatus::Live;
  std::int32_t rowid = 0;
  std::int32_t messageRowid = 0;
  std::u16string fileName;
  std::u16string text = {};  // a text part of a message (older layouts keep a message's text so)
};

struct AttachmentLinkRecord {
  RecordStatus status = RecordStatus::Live;
  std::int32_t attachmentId = 0;
  std::int32_t messageId = 0;
};

struct ContactRecord {
  RecordStatus status = RecordStatus::Live;
  std::u16string emails;
  std::u16string address;
  std::u16string social;
  std::u16string url;
  std::u16string phones;
  std::u16string company;
  std::u16string name;
};

// Fields added to a record go last, with a default, so the records' aggregate initialisations
// stay what they were.
struct CallRecord {
  RecordStatus status = RecordStatus::Live;
  std::int32_t incoming = 0;
  std::int32_t duration = 0;
  std::u16string date;
  std::u16string address;
  std::u16string name;
  std::int32_t answered = -1;  // 1 answered, 0 not (a missed call when incoming), −1 not recorded
  std::u16string kind = {};    // "Phone", "FaceTime Audio", "FaceTime Video", an app's identifier; empty when unknown
};

struct NoteRecord {
  RecordStatus status = RecordStatus::Live;
  std::int32_t link = 0;
  std::u16string date;  // last modified
  std::u16string title;
  std::u16string content;
  std::int32_t locked = 0;           // 1: the body is encrypted and not shown
  std::int32_t recentlyDeleted = 0;  // 1: in the folder of recently deleted notes
  std::u16string created = {};
  std::u16string folder = {};
};

struct WhatsAppMessageRecord {
  RecordStatus status = RecordStatus::Live;
  std::int32_t fromMe = 0;
  std::int32_t rowid = 0;
  std::int32_t chatId = 0;
  std::int32_t memberId = 0;
  std::int32_t mediaId = 0;
  std::u16string date;
  std::u16string senderName;
  std::u16string text;
  std::u16string senderPhone;
  std::u16string memberNames;
  std::u16string memberPhones;
  std::u16string chatName;
  std::u16string kind = {};  // "Text", "Photo", "Location", "System", ... (WhatsAppMessageKind); empty when unknown
  std::u16string mediaPath = {};  // the media item's file, relative to the app's folder
};

struct WhatsAppChatRecord {
  std::int32_t rowid = 0;
  std::u16string partnerPhone;
  std::u16string partnerName;
  std::u16string memberNames;
  std::u16string memberPhones;
};

struct WhatsAppMemberRecord {
  std::int32_t rowid = 0;
  std::int32_t chatId = 0;
  std::u16string phone;
  std::u16string name;
};

struct WhatsAppMediaRecord {
  std::int32_t rowid = 0;
  std::u16string localPath;
  std::u16string title = {};
  std::u16string cardName = {};
  double latitude = 0;
  double longitude = 0;
  bool hasPlace = false;
};

// Grouped containers: correspondent (handle id) or chat id → records in ascending date order.
using MessageMap = std::map<std::int32_t, std::vector<MessageRecord>>;
using WhatsAppChatMap = std::map<std::int32_t, std::vector<WhatsAppMessageRecord>>;

}  // namespace vesmar
