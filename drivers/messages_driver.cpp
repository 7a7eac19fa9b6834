#include "drivers/messages_driver.h"

#include <optional>
#include <vector>

#include "drivers/contact_parser.h"
#include "drivers/message_joins.h"
#include "drivers/message_parsers.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/table_driver.h"

namespace vesmar {

namespace {

template <typename Record, typename Parse>
Status RecoverInto(PageReader& file, std::string_view table, std::vector<Record>& out, Parse parse) {
  return RecoverTable(file, table,
                      [&out, parse](PageReader& f, const RecordBytes& record) { return parse(f, record, out); });
}

}  // namespace

Status RecoverMessages(const std::filesystem::path& messagesDb, const std::filesystem::path& addressBook,
                       MessageMap& grouped, const ParseContext& context, std::uint64_t& highestRowid) {
  const std::int32_t base = context.progressReached;
  const std::int32_t step = context.stepWidth;
  // The last report is made whatever ended the run; a stop answered there wins.
  const auto finish = [&](Status status) {
    Status answer = context.Report(base + step);
    return answer.ok() ? status : answer;
  };
  Status firstError;
  const auto note = [&firstError](Status status) {
    if (firstError.ok()) firstError = std::move(status);
  };

  PageReader file;
  file.settings.ios12OrLater = context.newSchema;
  if (Status opened = file.OpenDatabaseFile(messagesDb); !opened.ok()) return finish(std::move(opened));

  std::vector<MessageRecord> messages;
  note(RecoverInto(file, "message", messages, ParseMessageRecord));
  highestRowid = file.settings.highestRowid;
  if (Status answer = context.Report(base + step / 5); !answer.ok()) return finish(std::move(answer));

  std::vector<ChatHandleRecord> handles;
  note(RecoverInto(file, "handle", handles, ParseChatHandleRecord));
  if (Status answer = context.Report(base + step / 4); !answer.ok()) return finish(std::move(answer));

  std::vector<AttachmentRecord> attachments;
  note(RecoverInto(file, "attachment", attachments, ParseAttachmentRecord));
  if (Status answer = context.Report(base + step / 3); !answer.ok()) return finish(std::move(answer));

  std::vector<AttachmentLinkRecord> links;
  note(RecoverInto(file, "message_attachment_join", links, ParseAttachmentLinkRecord));
  if (Status answer = context.Report(base + step / 2); !answer.ok()) return finish(std::move(answer));
  LinkAttachments(attachments, links);

  // The names: without an address book the messages still count, they only lack names.
  std::optional<ContactNameLookup> names;
  if (Status opened = file.OpenDatabaseFile(addressBook); !opened.ok()) {
    note(std::move(opened));
  } else {
    std::vector<ContactRecord> contacts;
    note(RecoverContactRows(file, contacts));
    names.emplace(contacts);
  }
  file.Close();
  if (Status answer = context.Report(base + step); !answer.ok()) return finish(std::move(answer));

  JoinMessages(messages, handles, attachments, names ? &*names : nullptr);
  GroupMessages(std::move(messages), grouped);
  return finish(std::move(firstError));
}

}  // namespace vesmar
