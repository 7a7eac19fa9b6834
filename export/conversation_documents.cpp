/*
 * Turns SMS and WhatsApp messages into ConversationLine values and writes them as an HTML, text or
 * CSV document. Each line keeps direction, deleted flag, name, address, date and text. Escaping,
 * quoting and control marking are left to helpers, and only the HTML writer reports progress per
 * line.
 */
#include "export/conversation_documents.h"

#include <cstdio>

#include "base/progress.h"
#include "export/control_text.h"
#include "export/csv_field.h"
#include "export/html_text.h"
#include "export/unique_path.h"
#include "platform/text.h"

namespace vesmar {

namespace {

// UTF-8 byte order mark, placed at the start of the text and CSV documents.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// "Unknown" counts as no name, so the address is shown alone.
bool NamesSomeone(std::u16string_view name) { return !name.empty() && name != u"Unknown"; }

std::string LabelLine(const char* label, std::u16string_view value) {
  char prefix[32];
  // Labels are right-aligned in ten columns, for example "      From: ".
  std::snprintf(prefix, sizeof prefix, "%10s: ", label);
  return prefix + Utf16ToUtf8(VisibleControls(value)) + "\r\n";
}

}  // namespace

std::vector<ConversationLine> LinesOf(const std::vector<MessageRecord>& messages) {
  std::vector<ConversationLine> lines;
  lines.reserve(messages.size());
  for (const auto& m : messages)
    lines.push_back({m.fromMe != 0, m.status == RecordStatus::Deleted, m.contactName, m.address, m.date, m.text});
  return lines;
}

std::vector<ConversationLine> LinesOf(const std::vector<WhatsAppMessageRecord>& messages) {
  std::vector<ConversationLine> lines;
  lines.reserve(messages.size());
  for (const auto& m : messages)
    lines.push_back({m.fromMe != 0, m.status == RecordStatus::Deleted, m.senderName, m.senderPhone, m.date, m.text});
  return lines;
}

// A name "Office" with address "+15550100" gives "Office(+15550100)".
std::u16string PartyOf(std::u16string_view name, std::u16string_view address) {
  if (!NamesSomeone(name)) return std::u16string(address);
  return std::u16string(name) + u"(" + std::u16string(address) + u")";
}

std::string ConversationHtmlMessage(const ConversationLine& line) {
  std::string html = "<div class=\"date\">Date: " + HtmlEscape(line.date) + " ";
  html += line.fromMe ? std::string("Me") : HtmlEscape(NamesSomeone(line.name) ? line.name : line.address);
  html += ":</div>\r\n";
  // The class is chosen by direction first, then by the deleted flag.
  const char* cls =
      line.fromMe ? (line.deleted ? "del_send_msg" : "send_msg") : (line.deleted ? "del_recv_msg" : "recv_msg");
  html += std::string("<div class=\"") + cls + "\">" + HtmlEscape(line.text) + "</div>\r\n";
  return html;
}

Status WriteConversationHtml(std::filesystem::path& path, std::string_view head, std::string_view tail,
                             const std::vector<ConversationLine>& lines, IItemProgress& progress, const Status& earlier,
                             FileDigest* digest) {
  // The path becomes the free name actually written, and the caller sees that name.
  path = MakeUniquePath(path);
  std::string body;
  bool cancelled = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    body += ConversationHtmlMessage(lines[i]);
    // The last message's report is the item's end, made once the file is written.
    const int percent = static_cast<int>((i + 1) * 100 / lines.size());
    if (percent < 100 && progress.OnItemProgress(percent, Status(), path) != 0) {
      cancelled = true;
      break;
    }
  }
  // The body built so far is written even after a stop, and Stopped is then returned without the
  // final report.
  Status written = WriteDocument(path, {head, body, tail}, false, digest);
  if (cancelled) return Status::Stopped();
  // A failed write takes the place of the earlier status. The final report carries that status,
  // and its answer gives the result.
  const Status& ended = written.ok() ? earlier : written;
  return StatusOfAnswer(progress.OnItemProgress(100, ended, path));
}

Status WriteConversationText(std::filesystem::path& path, const std::vector<ConversationLine>& lines,
                             FileDigest* digest) {
  std::string text(kByteOrderMark);
  for (const auto& line : lines) {
    text += LabelLine(line.fromMe ? "To" : "From", PartyOf(line.name, line.address));
    text += LabelLine("Data", line.date);
    text += LabelLine("Content", line.text);
    text += "\r\n";
  }
  return WriteDocument(path, {text}, false, digest);
}

Status WriteWhatsAppCsv(std::filesystem::path& path, const std::vector<ConversationLine>& lines, FileDigest* digest) {
  std::string csv(kByteOrderMark);
  csv += "Chats,Name/Phone,Date,Type,Content\r\n";
  for (const auto& line : lines) {
    // The Type column holds "Send" or "Received" by direction, without quoting.
    csv += CsvField(Utf16ToUtf8(line.name)) + "," + CsvField(Utf16ToUtf8(line.address)) + "," +
           CsvField(Utf16ToUtf8(line.date)) + "," + (line.fromMe ? "Send" : "Received") + "," +
           CsvField(Utf16ToUtf8(line.text)) + "\r\n";
  }
  return WriteDocument(path, {csv}, false, digest);
}

}  // namespace vesmar
