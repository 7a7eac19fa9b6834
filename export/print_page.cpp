/*
 * Builds the HTML body of the print page from the chosen records of one category, then writes it
 * between the head and tail of the print template. BuildPrintBody walks the model's records and
 * dispatches by category to a block builder; a conversation or chat expands to all its messages.
 * Every raw value passes through HtmlEscape before it enters markup, and an optional shared cancel
 * flag is polled before each record and message.
 */
#include "export/print_page.h"

#include "export/conversation_documents.h"
#include "export/html_text.h"
#include "export/unique_path.h"
#include "platform/file_ops.h"
#include "results/display_texts.h"

namespace vesmar {

namespace {

using C = RecoveryCategory;

// Takes a value already escaped; the overload below escapes raw text first.
std::string Field(std::string_view label, const std::string& escapedValue) {
  return "<p><span>" + std::string(label) + ":</span>" + escapedValue + "</p>\r\n";
}

std::string Field(std::string_view label, std::u16string_view value) { return Field(label, HtmlEscape(value)); }

// A null flag means the build cannot be cancelled.
bool IsSet(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

std::string ContactBlock(const ContactRecord& c) {
  return "<div>\r\n" + Field("Name", c.name) + Field("Phone Number", c.phones) + Field("Company", c.company) +
         Field("Email", c.emails) + Field("URL", c.url) + "</div>\r\n";
}

std::string CallBlock(const CallRecord& call) {
  return "<div>\r\n" + Field("Name", call.name) + Field("Phone Number", call.address) + Field("Date", call.date) +
         Field("Type", std::string(CallDirectionText(call))) + Field("Duration", CallDurationText(call)) + "</div>\r\n";
}

std::string NoteBlock(const NoteRecord& note) {
  return "<div>\r\n" + Field("Title", note.title) + Field("Date", note.date) + Field("Notes", note.content) +
         "</div>\r\n";
}

Status ConversationBlocks(const std::vector<MessageRecord>& messages, std::string& body,
                          const std::atomic<bool>* cancel) {
  for (const auto& line : LinesOf(messages)) {
    if (IsSet(cancel)) return Status::Stopped();
    body += "<div>\r\n";
    // The owner's own messages name the other party as "To"; received ones as "From".
    body += Field(line.fromMe ? "To" : "From", PartyOf(line.name, line.address));
    body += Field("Date", line.date) + Field("Content", line.text) + "</div>\r\n";
  }
  return Status();
}

Status ChatBlock(const WhatsAppMessageRecord& row, const std::vector<WhatsAppMessageRecord>& messages,
                 std::string& body, const std::atomic<bool>* cancel) {
  // The chat's member names and phones are shown when present; otherwise the row's sender stands
  // in.
  body += "<div>\r\n" + Field("Chats", row.chatName) +
          Field("Name", row.memberNames.empty() ? row.senderName : row.memberNames) +
          Field("Phone Number", row.memberPhones.empty() ? row.senderPhone : row.memberPhones) +
          "<p><span>Content:</span></p>\r\n";
  for (const auto& m : messages) {
    if (IsSet(cancel)) return Status::Stopped();
    body += "<p>" + (m.fromMe ? std::string("Me") : HtmlEscape(m.senderName)) + " (" + HtmlEscape(m.date) +
            "): " + HtmlEscape(m.text) + "</p>";
  }
  body += "</div>\r\n";
  return Status();
}

}  // namespace

Status BuildPrintBody(const ScanResultsModel& model, RecoveryCategory category, std::string& body,
                      const std::atomic<bool>* cancel) {
  body.clear();
  Status answer;
  model.ForEachRecord(category, [&](const RecordRef& ref) {
    // The callback returns nothing, so once answer holds a failure or Stopped every later record
    // is skipped and that first Status is what is returned.
    if (!answer.ok()) return;
    if (IsSet(cancel)) {
      answer = Status::Stopped();
      return;
    }
    if (!model.IsChosen(RecordIdentity(ref))) return;
    switch (category) {
      case C::Messages: {
        const auto* row = std::get<const MessageRecord*>(ref);
        // A messages row stands for a whole conversation: all messages of its handleId are
        // printed, not the row alone.
        answer = ConversationBlocks(model.ConversationMessages(row->handleId), body, cancel);
        break;
      }
      case C::WhatsApp: {
        const auto* row = std::get<const WhatsAppMessageRecord*>(ref);
        answer = ChatBlock(*row, model.ChatMessages(row->chatId), body, cancel);
        break;
      }
      case C::Contacts: body += ContactBlock(*std::get<const ContactRecord*>(ref)); break;
      case C::CallHistory: body += CallBlock(*std::get<const CallRecord*>(ref)); break;
      case C::Notes: body += NoteBlock(*std::get<const NoteRecord*>(ref)); break;
      default: break;
    }
  });
  return answer;
}

DocumentTemplate LoadPrintTemplate(const std::filesystem::path& templateFolder) {
  auto loaded = LoadDocumentTemplate(templateFolder / kPrintTemplate, u"");
  // An unreadable template gives empty head and tail instead of an error.
  return loaded ? std::move(*loaded) : DocumentTemplate{};
}

Status WritePrintPage(const std::filesystem::path& page, const DocumentTemplate& pageTemplate, std::string_view body) {
  CreateFolders(page.parent_path());
  // WriteDocument takes its path by non-const reference, so the const parameter is copied.
  std::filesystem::path target = page;
  // With replace set, the file at exactly this path is overwritten rather than given a numbered
  // name, so the page keeps one path.
  return WriteDocument(target, {pageTemplate.head, body, pageTemplate.tail}, true);
}

}  // namespace vesmar
