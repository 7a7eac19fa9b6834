#include "drivers/whatsapp_driver.h"

#include <vector>

#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/table_columns.h"
#include "sqlite_recovery/table_driver.h"
#include "drivers/whatsapp_joins.h"
#include "drivers/whatsapp_parsers.h"

namespace vesmar {

namespace {

template <typename Record>
Status RecoverInto(PageReader& file, std::string_view table, const WhatsAppColumns& columns,
                   bool (WhatsAppParser::*parse)(PageReader&, const RecordBytes&, std::vector<Record>&),
                   std::vector<Record>& out) {
  WhatsAppParser parser(columns, file.ExpectedColumnCount(table));
  return RecoverTable(file, table,
                      [&](PageReader& f, const RecordBytes& record) { return (parser.*parse)(f, record, out); });
}

}  // namespace

Status RecoverWhatsApp(const DatabaseFile& chatDb, WhatsAppChatMap& grouped, const ParseContext& context) {
  if (chatDb.empty()) return Status::InvalidArgument("no database path");
  PageReader file;
  if (Status opened = OpenDatabase(file, chatDb); !opened.ok()) return opened;
  // The schema as SQLite would show it, log included: a table created since the last checkpoint
  // is only in the log. A schema read in part still names the tables it reached; the table
  // driver reports the failure.
  DatabaseSchema schema;
  schema.Read(file).IgnoreError();
  const TableColumns messageTable = schema.Columns(kWhatsAppMessageTable);
  if (!messageTable.declared())
    return Status::InvalidData(chatDb.path.string() + ": table ZWAMESSAGE cannot be queried");
  // The declared count, also for a table without rows: its deleted rows have that many columns.
  file.settings.whatsAppMessageColumnCount = messageTable.count();
  const WhatsAppColumns columns =
      WhatsAppColumnsFor(messageTable.count(), messageTable, schema.Columns(kWhatsAppChatTable),
                         schema.Columns(kWhatsAppMemberTable), schema.Columns(kWhatsAppMediaTable));

  Status status;
  const auto note = [&status](Status read) {
    if (status.ok()) status = std::move(read);
  };
  std::vector<WhatsAppMediaRecord> media;
  note(RecoverInto(file, kWhatsAppMediaTable, columns, &WhatsAppParser::ParseMedia, media));
  std::vector<WhatsAppChatRecord> chats;
  note(RecoverInto(file, kWhatsAppChatTable, columns, &WhatsAppParser::ParseChat, chats));
  std::vector<WhatsAppMemberRecord> members;
  note(RecoverInto(file, kWhatsAppMemberTable, columns, &WhatsAppParser::ParseMember, members));
  AddMembersToChats(chats, members);
  const std::int32_t base = context.progressReached;
  const std::int32_t step = context.stepWidth;
  if (Status answer = context.Report(base + step / 4); !answer.ok()) return answer;

  std::vector<WhatsAppMessageRecord> messages;
  note(RecoverInto(file, kWhatsAppMessageTable, columns, &WhatsAppParser::ParseMessage, messages));
  file.Close();
  if (Status answer = context.Report(base + step * 3 / 4); !answer.ok()) return answer;

  CompleteWhatsAppMessages(messages, chats, members, media);
  GroupWhatsAppMessages(std::move(messages), grouped);
  return status;
}

}  // namespace vesmar
