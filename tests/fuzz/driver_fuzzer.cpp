// libFuzzer target: a mutated database is opened from memory and read by the record parsers of
// every driver (messages, contacts, calls, notes, WhatsApp), whose records then go through the
// drivers' joins, as the scan does with a damaged database of a backup.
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
#include "drivers/notes_driver.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/table_driver.h"
#include "drivers/whatsapp_joins.h"
#include "drivers/whatsapp_parsers.h"

namespace {

using namespace vesmar;

template <typename Record, typename Parse>
void Recover(PageReader& file, std::string_view table, std::vector<Record>& out, Parse parse) {
  RecoverTable(file, table, [&](PageReader& f, const RecordBytes& record) {
    return parse(f, record, out);
  }).IgnoreError();
}

void Messages(PageReader& file, const std::vector<ContactRecord>& contacts) {
  std::vector<MessageRecord> messages;
  std::vector<ChatHandleRecord> handles;
  std::vector<AttachmentRecord> attachments;
  std::vector<AttachmentLinkRecord> links;
  Recover(file, "message", messages, ParseMessageRecord);
  Recover(file, "handle", handles, ParseChatHandleRecord);
  Recover(file, "attachment", attachments, ParseAttachmentRecord);
  Recover(file, "message_attachment_join", links, ParseAttachmentLinkRecord);
  LinkAttachments(attachments, links);
  ContactNameLookup names(contacts);
  JoinMessages(messages, handles, attachments, &names);
  MessageMap grouped;
  GroupMessages(std::move(messages), grouped);
}

void Calls(PageReader& file, bool ios12) {
  for (const std::int32_t kind : {0, 1}) {
    file.settings.callTableKind = kind;
    CallRecordParser parser(CallColumnsFor(kind, ios12));
    std::vector<CallRecord> calls;
    Recover(file, kind == 1 ? kCallRecordTable : kCallTable, calls,
            [&parser](PageReader& f, const RecordBytes& r, std::vector<CallRecord>& out) {
              return parser.Parse(f, r, out);
            });
  }
}

void Notes(PageReader& file) {
  const NoteColumns columns = NoteColumnsFor();
  NoteBodyParser bodyParser(columns, file.ExpectedColumnCount(kNoteBodyTable));
  NoteParser noteParser(columns);
  std::vector<NoteRecord> bodies, notes;
  Recover(file, kNoteBodyTable, bodies, [&](PageReader& f, const RecordBytes& r, std::vector<NoteRecord>& out) {
    return bodyParser.Parse(f, r, out);
  });
  Recover(file, kNoteTable, notes, [&](PageReader& f, const RecordBytes& r, std::vector<NoteRecord>& out) {
    return noteParser.Parse(f, r, out);
  });
  JoinNotes(bodies, std::move(notes));
}

void WhatsApp(PageReader& file, std::int32_t messageColumns) {
  file.settings.whatsAppMessageColumnCount = messageColumns;
  const WhatsAppColumns columns = WhatsAppColumnsFor(messageColumns);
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
  run(kWhatsAppMediaTable, &WhatsAppParser::ParseMedia, media);
  run(kWhatsAppChatTable, &WhatsAppParser::ParseChat, chats);
  run(kWhatsAppMemberTable, &WhatsAppParser::ParseMember, members);
  AddMembersToChats(chats, members);
  run(kWhatsAppMessageTable, &WhatsAppParser::ParseMessage, messages);
  CompleteWhatsAppMessages(messages, chats, members, media);
  WhatsAppChatMap grouped;
  GroupWhatsAppMessages(std::move(messages), grouped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PageReader file;
  if (!file.OpenDatabaseBuffer(data, size).ok()) return 0;
  // The device's version moves columns of the contact and call tables; the input's last byte
  // picks one, so both layouts are fuzzed.
  const bool ios12 = (data[size - 1] & 1) != 0;
  file.settings.ios12OrLater = ios12 ? 1 : 0;

  std::vector<ContactRecord> contacts;
  RecoverContactRows(file, contacts).IgnoreError();
  Messages(file, contacts);
  for (auto& contact : contacts) contact.phones = CleanPhoneList(contact.phones);
  Calls(file, ios12);
  Notes(file);
  WhatsApp(file, (data[size - 1] & 2) != 0 ? 34 : 23);
  return 0;
}
