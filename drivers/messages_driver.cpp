/*
 * Recovers the messages database into conversations grouped by correspondent. It reads the schema,
 * sets carving widths and recovers table message, then either handle, attachment and
 * message_attachment_join or, in the layout before the handle table, group_member and msg_pieces.
 * It then reads contact rows from the address book and joins, filters and groups the messages. One
 * PageReader is reused throughout: its settings are set before the message table is read, and it
 * is reopened on the address book once the message tables are done. Failures are collected so the
 * first one wins, while a stop answered to any progress report ends the run at once.
 */
#include "drivers/messages_driver.h"

#include <optional>
#include <vector>

#include "drivers/contact_parser.h"
#include "drivers/message_joins.h"
#include "drivers/message_parsers.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/table_columns.h"
#include "sqlite_recovery/table_driver.h"

namespace vesmar {

namespace {

// Binds `out` into the table driver's per-record callback, so each record is parsed straight into
// that vector; the parser's accept or reject answer is passed through unchanged.
template <typename Record, typename Parse>
Status RecoverInto(PageReader& file, std::string_view table, std::vector<Record>& out, Parse parse) {
  return RecoverTable(file, table,
                      [&out, &parse](PageReader& f, const RecordBytes& record) { return parse(f, record, out); });
}

// Tables of no fixed width are carved for the width their declaration gives.
TableColumns Prepare(PageReader& file, const DatabaseSchema& schema, std::string_view table) {
  TableColumns declared = schema.Columns(table);
  // A count already set for the table is left alone, and an unread declaration sets none.
  if (declared.declared() && !file.HasDeclaredColumnCount(table)) file.SetDeclaredColumnCount(table, declared.count());
  return declared;
}

}  // namespace

Status RecoverMessages(const DatabaseFile& messagesDb, const DatabaseFile& addressBook, MessageMap& grouped,
                       const ParseContext& context, std::uint64_t& highestRowid) {
  const std::int32_t base = context.progressReached;
  const std::int32_t step = context.stepWidth;
  // The last report is made whatever ended the run; a stop answered there wins.
  const auto finish = [&](Status status) {
    Status answer = context.Report(base + step);
    return answer.ok() ? status : answer;
  };
  Status firstError;
  const auto note = [&firstError](Status status) {
    // Only the first failure is kept; later ones are dropped and the run goes on with whatever
    // tables could be read.
    if (firstError.ok()) firstError = std::move(status);
  };

  PageReader file;
  // Without the messages database nothing is read, and `grouped` and `highestRowid` are left as
  // they were.
  if (Status opened = OpenDatabase(file, messagesDb); !opened.ok()) return finish(std::move(opened));
  // A schema read in part still names the tables it reached; the table driver reports the failure.
  DatabaseSchema schema;
  schema.Read(file).IgnoreError();
  const bool handleTable = schema.HasTable(kHandleTable);
  const TableColumns messageTable = schema.Columns(kMessageTable);
  const MessageColumns columns = MessageColumnsFor(messageTable, handleTable);
  // Carved rows are read for the declared width until a live row tells (a table the user emptied
  // has none).
  if (messageTable.declared()) file.settings.messageColumnCount = messageTable.count();
  // The rows of the layout before the handle table open with an address, not a guid.
  file.settings.messageBodyOpensWithGuid = columns.address < 0 ? 1 : 0;

  std::vector<MessageRecord> messages;
  note(RecoverInto(file, kMessageTable, messages, [&columns](PageReader& f, const RecordBytes& r, auto& out) {
    return ParseMessageRecord(f, r, columns, out);
  }));
  // Captured right after the message table, where OpenMessageRow raised it for each live cell.
  highestRowid = file.settings.highestRowid;
  // Progress points: with base 0 and step 100 the reports are 20, 25, 33 and 50 after the four
  // tables, then 100 after the address book and 100 again at the end.
  if (Status answer = context.Report(base + step / 5); !answer.ok()) return finish(std::move(answer));

  std::vector<ChatHandleRecord> handles;
  std::vector<AttachmentRecord> attachments;
  std::vector<AttachmentLinkRecord> links;
  // The handle branch also runs when neither handle nor group_member exists; only a group_member
  // table without handle selects the older layout.
  if (handleTable || !schema.HasTable(kGroupMemberTable)) {
    const std::int32_t address = schema.Columns(kHandleTable).Find("id", 1);
    note(RecoverInto(file, kHandleTable, handles, [address](PageReader& f, const RecordBytes& r, auto& out) {
      return ParseChatHandleRecord(f, r, address, out);
    }));
    if (Status answer = context.Report(base + step / 4); !answer.ok()) return finish(std::move(answer));

    // Prepare sets the attachment table's carving width before it is read; filename falls back to
    // column 4.
    const std::int32_t fileName = Prepare(file, schema, kAttachmentTable).Find("filename", 4);
    note(RecoverInto(file, kAttachmentTable, attachments, [fileName](PageReader& f, const RecordBytes& r, auto& out) {
      return ParseAttachmentRecord(f, r, fileName, out);
    }));
    if (Status answer = context.Report(base + step / 3); !answer.ok()) return finish(std::move(answer));

    note(RecoverInto(file, kAttachmentJoinTable, links, ParseAttachmentLinkRecord));
    if (Status answer = context.Report(base + step / 2); !answer.ok()) return finish(std::move(answer));
    // Needs both lists complete, so it runs only after the join table is read.
    LinkAttachments(attachments, links);
  } else {
    const GroupMemberColumns members = GroupMemberColumnsFor(Prepare(file, schema, kGroupMemberTable));
    note(RecoverInto(file, kGroupMemberTable, handles, [&members](PageReader& f, const RecordBytes& r, auto& out) {
      return ParseGroupMemberRecord(f, r, members, out);
    }));
    if (Status answer = context.Report(base + step / 4); !answer.ok()) return finish(std::move(answer));

    const PieceColumns pieces = PieceColumnsFor(Prepare(file, schema, kMessagePieceTable));
    note(RecoverInto(file, kMessagePieceTable, attachments, [&pieces](PageReader& f, const RecordBytes& r, auto& out) {
      return ParseMessagePieceRecord(f, r, pieces, out);
    }));
    if (Status answer = context.Report(base + step / 3); !answer.ok()) return finish(std::move(answer));
    // Reports step/2 straight after step/3, so this branch, with one table fewer, reaches the same
    // progress points as the handle branch.
    if (Status answer = context.Report(base + step / 2); !answer.ok()) return finish(std::move(answer));
  }

  // The names: without an address book the messages still count, they only lack names.
  std::optional<ContactNameLookup> names;
  // A failed open of the address book is noted rather than returned, and `names` stays empty.
  if (Status opened = OpenDatabase(file, addressBook); !opened.ok()) {
    note(std::move(opened));
  } else {
    std::vector<ContactRecord> contacts;
    note(RecoverContactRows(file, contacts));
    names.emplace(contacts);
  }
  file.Close();
  if (Status answer = context.Report(base + step); !answer.ok()) return finish(std::move(answer));

  // Without an address book the join runs with no name lookup.
  JoinMessages(messages, handles, attachments, names ? &*names : nullptr);
  // Runs after the join, because a row without text may hold only attachments, which are known
  // only once joined.
  DropEmptyMessages(messages);
  DropRepeatedDeletedMessages(messages);
  GroupMessages(std::move(messages), grouped);
  // `firstError` is ok when no read failed; finish makes the last report, and a stop answered
  // there replaces it.
  return finish(std::move(firstError));
}

}  // namespace vesmar
