#include "drivers/whatsapp_driver.h"

#include <vector>

#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/table_columns.h"
#include "sqlite_recovery/table_driver.h"
#include "sqlite_recovery/table_probe.h"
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

Status RecoverWhatsApp(const std::filesystem::path& chatDb, WhatsAppChatMap& grouped, const ParseContext& context) {
  TableProbe probe;
  if (Status probed = ProbeTable(chatDb, kWhatsAppMessageTable, probe); !probed.ok()) return probed;
  if (!probe.queryable) return Status::InvalidData(chatDb.string() + ": table ZWAMESSAGE cannot be queried");

  PageReader file;
  // The declared count, also for a table without rows: its deleted rows have that many columns.
  file.settings.whatsAppMessageColumnCount = probe.columns;
  if (Status opened = file.OpenDatabaseFile(chatDb); !opened.ok()) return opened;
  // A schema read in part still names the tables it reached; the table driver reports the failure.
  DatabaseSchema schema;
  schema.Read(file).IgnoreError();
  const WhatsAppColumns columns =
      WhatsAppColumnsFor(probe.columns, schema.Columns(kWhatsAppMessageTable), schema.Columns(kWhatsAppChatTable),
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
