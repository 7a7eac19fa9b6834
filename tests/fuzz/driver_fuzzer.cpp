// libFuzzer target: a mutated database is opened from memory and read by the record parsers of
// every driver (messages, contacts, calls, notes, WhatsApp), whose records then go through the
// drivers' joins, as the scan does with a damaged database of a backup. An input that holds a
// write-ahead log after the database (its magic number at a multiple of 512 bytes) is read with
// that log attached, so the older page versions of the log are read too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "drivers/call_parser.h"
#include "drivers/contact_name_lookup.h"
#include "drivers/contact_parser.h"
#include "drivers/contacts_driver.h"
#include "drivers/message_joins.h"
#include "drivers/message_parsers.h"
#include "drivers/note_parsers.h"
#include "drivers/note_store_driver.h"
#include "drivers/notes_driver.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/table_columns.h"
#include "sqlite_recovery/table_driver.h"
#include "drivers/whatsapp_joins.h"
#include "drivers/whatsapp_parsers.h"

namespace {

using namespace vesmar;

// Feeds every carved record of `table` to `parse`, which appends to `out`. Errors are ignored, so
// a table that fails to carve does not keep the other tables from being read.
template <typename Record, typename Parse>
void Recover(PageReader& file, std::string_view table, std::vector<Record>& out, Parse parse) {
  RecoverTable(file, table, [&](PageReader& f, const RecordBytes& record) {
    return parse(f, record, out);
  }).IgnoreError();
}

// Carves the message tables and then runs the joins in the scan's order: attachments linked,
// messages joined with handles, attachments and contact names, empty messages dropped, and the
// rest grouped.
void Messages(PageReader& file, const DatabaseSchema& schema, const std::vector<ContactRecord>& contacts) {
  std::vector<MessageRecord> messages;
  std::vector<ChatHandleRecord> handles;
  std::vector<AttachmentRecord> attachments;
  std::vector<AttachmentLinkRecord> links;
  // Both layouts are read whatever the schema says: the parsers must hold against any bytes.
  for (const bool handleTable : {true, false}) {
    const MessageColumns columns = MessageColumnsFor(schema.Columns(kMessageTable), handleTable);
    Recover(file, kMessageTable, messages, [&columns](PageReader& f, const RecordBytes& r, auto& out) {
      return ParseMessageRecord(f, r, columns, out);
    });
  }
  // The chat handle parser receives a fixed argument of 1, while the schema-derived column layouts
  // are used for the message, member and piece tables.
  Recover(file, kHandleTable, handles,
          [](PageReader& f, const RecordBytes& r, auto& out) { return ParseChatHandleRecord(f, r, 1, out); });
  Recover(file, kAttachmentTable, attachments,
          [](PageReader& f, const RecordBytes& r, auto& out) { return ParseAttachmentRecord(f, r, 4, out); });
  // ParseAttachmentLinkRecord already has the parser signature, so it is passed without a wrapper.
  Recover(file, kAttachmentJoinTable, links, ParseAttachmentLinkRecord);
  const GroupMemberColumns members = GroupMemberColumnsFor(schema.Columns(kGroupMemberTable));
  // Group member rows are appended to the same vector as the chat handles, so JoinMessages sees
  // both.
  Recover(file, kGroupMemberTable, handles, [&members](PageReader& f, const RecordBytes& r, auto& out) {
    return ParseGroupMemberRecord(f, r, members, out);
  });
  const PieceColumns pieces = PieceColumnsFor(schema.Columns(kMessagePieceTable));
  // Message pieces are appended to the attachment list and so go through LinkAttachments with the
  // rest.
  Recover(file, kMessagePieceTable, attachments, [&pieces](PageReader& f, const RecordBytes& r, auto& out) {
    return ParseMessagePieceRecord(f, r, pieces, out);
  });
  LinkAttachments(attachments, links);
  // Names come from the contacts carved before this call.
  ContactNameLookup names(contacts);
  JoinMessages(messages, handles, attachments, &names);
  DropEmptyMessages(messages);
  MessageMap grouped;
  GroupMessages(std::move(messages), grouped);
}

void Calls(PageReader& file, const DatabaseSchema& schema) {
  for (const bool callRecord : {false, true}) {
    // The reader's call table kind is switched together with the table, so each layout is carved
    // under its own kind.
    file.settings.callTableKind = callRecord ? 1 : 0;
    const std::string_view table = callRecord ? kCallRecordTable : kCallTable;
    CallRecordParser parser(CallColumnsFor(callRecord, schema.Columns(table)));
    std::vector<CallRecord> calls;
    Recover(file, table, calls, [&parser](PageReader& f, const RecordBytes& r, std::vector<CallRecord>& out) {
      return parser.Parse(f, r, out);
    });
  }
}

void Notes(PageReader& file, const DatabaseSchema& schema) {
  const NoteColumns columns = NoteColumnsFor(schema.Columns(kNoteBodyTable), schema.Columns(kNoteTable));
  // The body parser receives the column count the reader expects for the body table, next to the
  // schema-derived columns.
  NoteBodyParser bodyParser(columns, file.ExpectedColumnCount(kNoteBodyTable));
  NoteParser noteParser(columns);
  std::vector<NoteRecord> bodies, notes;
  Recover(file, kNoteBodyTable, bodies, [&](PageReader& f, const RecordBytes& r, std::vector<NoteRecord>& out) {
    return bodyParser.Parse(f, r, out);
  });
  Recover(file, kNoteTable, notes, [&](PageReader& f, const RecordBytes& r, std::vector<NoteRecord>& out) {
    return noteParser.Parse(f, r, out);
  });
  // Notes are folded into the bodies first, and the note store rows are then recovered into that
  // same list.
  JoinNotes(bodies, std::move(notes));
  RecoverNoteStoreRows(file, bodies).IgnoreError();
}

void WhatsApp(PageReader& file, const DatabaseSchema& schema, std::int32_t messageColumns) {
  // The same column count goes both into the reader's settings and into the column layout, so
  // carving and parsing agree.
  file.settings.whatsAppMessageColumnCount = messageColumns;
  const WhatsAppColumns columns =
      WhatsAppColumnsFor(messageColumns, schema.Columns(kWhatsAppMessageTable), schema.Columns(kWhatsAppChatTable),
                         schema.Columns(kWhatsAppMemberTable), schema.Columns(kWhatsAppMediaTable));
  // A fresh parser is built for each table with that table's expected column count. `parse` is a
  // member pointer that picks the record kind.
  auto run = [&](std::string_view table, auto parse, auto& out) {
    WhatsAppParser parser(columns, file.ExpectedColumnCount(table));
    RecoverTable(file, table, [&](PageReader& f, const RecordBytes& r) {
      return (parser.*parse)(f, r, out);
    }).IgnoreError();
  };
  std::vector<WhatsAppMediaRecord> media;
  std::vector<WhatsAppChatRecord> chats;
  std::vector<WhatsAppMemberRecord> members;
  std::vector<WhatsAppMessageRecord> messages;
  // Media, chats and members are read before messages, and members are added to chats, so that
  // completing the messages can use all four lists.
  run(kWhatsAppMediaTable, &WhatsAppParser::ParseMedia, media);
  run(kWhatsAppChatTable, &WhatsAppParser::ParseChat, chats);
  run(kWhatsAppMemberTable, &WhatsAppParser::ParseMember, members);
  AddMembersToChats(chats, members);
  run(kWhatsAppMessageTable, &WhatsAppParser::ParseMessage, messages);
  CompleteWhatsAppMessages(messages, chats, members, media);
  WhatsAppChatMap grouped;
  GroupWhatsAppMessages(std::move(messages), grouped);
}

// Where a log appended to the database begins; `size` when there is none.
std::size_t LogStart(const std::uint8_t* data, std::size_t size) {
  // The scan starts at 512, never at 0, so at least 512 bytes always remain for the database. The
  // mask lets the last magic byte be 0x82 or 0x83. For example, with 1536 bytes and the magic at
  // 1024, the database gets 1024 bytes and the log gets 512.
  for (std::size_t at = 512; at + 4 <= size; at += 512)
    if (data[at] == 0x37 && data[at + 1] == 0x7f && data[at + 2] == 0x06 && (data[at + 3] & 0xFE) == 0x82) return at;
  return size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PageReader file;
  const std::size_t log = LogStart(data, size);
  // Only the bytes before the log are opened as the database.
  if (!file.OpenDatabaseBuffer(data, log).ok()) return 0;
  // If the log cannot be attached, the database is still read alone.
  if (log < size) file.AttachLogBuffer(data + log, size - log).IgnoreError();
  DatabaseSchema schema;
  schema.Read(file).IgnoreError();

  std::vector<ContactRecord> contacts;
  // Contacts are carved first because Messages uses them for sender names.
  RecoverContactRows(file, contacts).IgnoreError();
  Messages(file, schema, contacts);
  // Phone lists are cleaned only after the message joins have used them as carved.
  for (auto& contact : contacts) contact.phones = CleanPhoneList(contact.phones);
  Calls(file, schema);
  Notes(file, schema);
  // The last input byte selects the 34- or 23-column message layout, so both layouts are fuzzed.
  WhatsApp(file, schema, (data[size - 1] & 2) != 0 ? 34 : 23);
  return 0;
}
