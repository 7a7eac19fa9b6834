/*
 * Recovers WhatsApp chats from the chat database. SQLite first probes the message table for its
 * column count. The page reader then opens the file and reads the media, chat, member and message
 * tables in that order, with a fresh parser for each table. Members are added to their chats
 * before the messages are read, and then the messages are completed from all three lookup lists
 * and grouped. A failed table read is kept as the result but does not stop the later tables, while
 * a non-zero progress answer returns at once and nothing is grouped.
 */
#include "sqlite_recovery/whatsapp_driver.h"

#include <vector>

#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/table_driver.h"
#include "sqlite_recovery/table_probe.h"
#include "sqlite_recovery/whatsapp_joins.h"
#include "sqlite_recovery/whatsapp_parsers.h"

namespace vesmar {

namespace {

// Hands each record that RecoverTable finds to the given parser member, which appends to out, and
// returns RecoverTable's code. Each table gets its own parser, built from the shared column layout
// and that table's expected column count.
template <typename Record>
int RecoverInto(PageReader& file, std::string_view table, const WhatsAppColumns& columns,
                int (WhatsAppParser::*parse)(PageReader&, const RecordBytes&, std::vector<Record>&),
                std::vector<Record>& out) {
  WhatsAppParser parser(columns, file.ExpectedColumnCount(table));
  return RecoverTable(file, table,
                      [&](PageReader& f, const RecordBytes& record) { return (parser.*parse)(f, record, out); });
}

}  // namespace

int RecoverWhatsApp(const std::filesystem::path& chatDb, WhatsAppChatMap& grouped, const ParseContext& context) {
  TableProbe probe;
  // A non-zero probe code returns before the page reader opens anything.
  if (const int rc = ProbeTable(chatDb, kWhatsAppMessageTable, probe)) return rc;
  if (!probe.queryable) return kChatQueryFailed;

  PageReader file;
  file.settings.ios12OrLater = context.newSchema;
  // The declared count, also for a table without rows: its deleted rows have that many columns.
  file.settings.whatsAppMessageColumnCount = probe.columns;
  if (const int rc = file.OpenDatabaseFile(chatDb)) return rc;
  const WhatsAppColumns columns = WhatsAppColumnsFor(probe.columns);

  int code = 0;
  // Keeps only the first non-zero code, so later tables are still read: codes 0, 5 and 7 from
  // successive tables leave code at 5.
  const auto note = [&code](int rc) {
    if (code == 0) code = rc;
  };
  std::vector<WhatsAppMediaRecord> media;
  note(RecoverInto(file, kWhatsAppMediaTable, columns, &WhatsAppParser::ParseMedia, media));
  std::vector<WhatsAppChatRecord> chats;
  note(RecoverInto(file, kWhatsAppChatTable, columns, &WhatsAppParser::ParseChat, chats));
  std::vector<WhatsAppMemberRecord> members;
  note(RecoverInto(file, kWhatsAppMemberTable, columns, &WhatsAppParser::ParseMember, members));
  // The chats carry their members before the messages are completed against them.
  AddMembersToChats(chats, members);
  const std::int32_t base = context.progressReached;
  const std::int32_t step = context.stepWidth;
  // With base 40 and step 20, this reports 45 and the later call reports 55. A non-zero answer is
  // returned as it is, and grouped stays untouched.
  if (const int answer = context.Report(base + step / 4)) return answer;

  std::vector<WhatsAppMessageRecord> messages;
  note(RecoverInto(file, kWhatsAppMessageTable, columns, &WhatsAppParser::ParseMessage, messages));
  file.Close();
  if (const int answer = context.Report(base + step * 3 / 4)) return answer;

  // Completion works only on the vectors, so the file is already closed.
  CompleteWhatsAppMessages(messages, chats, members, media);
  // The messages are moved into the grouping and are not used afterwards.
  GroupWhatsAppMessages(std::move(messages), grouped);
  return code;
}

}  // namespace vesmar
