/*
 * Maps declared column names to indexes and parses records of the messages database into message,
 * handle, attachment, link and group-member rows. MessageColumnsFor picks one of two layouts. One
 * has handle_id and date scales of its own; the other has no handle_id but address, flags and
 * group_id, with Unix dates. Each Parse callback opens a record, reads columns by index, returns
 * false to leave a row out, and otherwise appends one record. OpenMessageRow also records the
 * column count and highest rowid of live cells in file.settings; the dump numbering reads that
 * value.
 */
#include "drivers/message_parsers.h"

#include <span>

#include "drivers/typedstream.h"
#include "platform/text.h"
#include "sqlite_recovery/column_text.h"
#include "sqlite_recovery/date_text.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/row_reader.h"
#include "sqlite_recovery/table_columns.h"

namespace vesmar {

namespace {

// Keeps the low 32 bits: 0x100000005 gives 5.
std::int32_t Low32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

// The text of one column as stored (bad UTF-8 shows as U+FFFD); empty when it is no text.
std::u16string TextAt(RecordCursor& row, std::int32_t index) {
  for (Column c; row.Next(c);)
    if (c.index == index) return c.IsText() ? ColumnText(c).text : std::u16string();
  return {};
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t'; }

}  // namespace

MessageColumns MessageColumnsFor(const TableColumns& declared, bool handleTable) {
  MessageColumns m;
  // The older layout applies only to a message table that declares its columns and has no
  // handle_id.
  if (!handleTable && declared.Find("handle_id") < 0 && declared.declared()) {
    m.text = declared.Find("text");
    // -1 matches no column, since column indexes are never negative.
    m.handleId = -1;
    m.attributedBody = -1;
    m.date = declared.Find("date");
    m.isFromMe = -1;
    m.address = declared.Find("address");
    m.flags = declared.Find("flags");
    m.groupId = declared.Find("group_id");
    m.unixDates = true;
    return m;
  }
  // Each default is the MessageColumns initialiser, used when the name is not declared.
  m.text = declared.Find("text", m.text);
  m.handleId = declared.Find("handle_id", m.handleId);
  m.attributedBody = declared.Find("attributedBody", m.attributedBody);
  m.date = declared.Find("date", m.date);
  m.isFromMe = declared.Find("is_from_me", m.isFromMe);
  return m;
}

GroupMemberColumns GroupMemberColumnsFor(const TableColumns& declared) {
  GroupMemberColumns m;
  m.groupId = declared.Find("group_id", m.groupId);
  m.address = declared.Find("address", m.address);
  return m;
}

PieceColumns PieceColumnsFor(const TableColumns& declared) {
  PieceColumns m;
  m.message = declared.Find("message_id", m.message);
  m.data = declared.Find("data", m.data);
  m.contentType = declared.Find("content_type", m.contentType);
  m.location = declared.Find("content_loc", m.location);
  return m;
}

RecordCursor OpenMessageRow(PageReader& file, const RecordBytes& record) {
  RecordCursor row = OpenRecord(file, record, /*assembleOverflow=*/true);
  // Carved and deleted records do not update the shared settings.
  if (record.form != RecordForm::Cell || record.status != RecordStatus::Live) return row;
  bool complete = true;
  const std::int32_t columns = row.ColumnCount(complete);
  // The column count is stored only when it was fully read.
  if (columns > 0 && complete) file.settings.messageColumnCount = columns;
  const auto rowid = static_cast<std::uint64_t>(row.rowid());
  if (rowid > file.settings.highestRowid) file.settings.highestRowid = rowid;
  return row;
}

std::u16string MessageDateText(const Column& column) {
  // Types 1 to 5 hold seconds since 2001. Type 6 holds nanoseconds: 600000000000000000 becomes
  // 600000000 seconds.
  if (column.serialType >= 1 && column.serialType <= 5) return AppleDateText(column.Integer());
  if (column.serialType == 6) {
    // Nanoseconds since 2001 (iOS 11 and later); the seconds fit 32 bits for any real date.
    const std::int64_t seconds = column.Integer() / 1'000'000'000;
    return AppleDateText(Low32(seconds));
  }
  if (column.IsReal()) return AppleDateTextFromDouble(column.Real());
  return {};
}

std::u16string AttributedBodyMessageText(std::string_view blob) {
  const AttributedBodyText decoded = DecodeAttributedBody(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size()));
  if (!decoded.text) return {};
  std::u16string text;
  for (const char16_t c : Utf8ToUtf16(*decoded.text))
    if (c != u'\uFFFC') text += c;
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool ParseMessageRecord(PageReader& file, const RecordBytes& record, const MessageColumns& m,
                        std::vector<MessageRecord>& out) {
  RecordCursor row = OpenMessageRow(file, record);
  MessageRecord r;
  r.status = record.status;
  r.rowid = RecordRowid(row);
  std::string_view body;
  for (Column c; row.Next(c);) {
    if ((c.IsText() || c.IsBlob()) && !c.complete()) return false;
    const std::int32_t i = c.index;
    if (i == m.text) {
      // A non-text value in the text column leaves the text empty.
      if (c.IsText() && !ReadCleanText(c, r.text)) return false;
    } else if (i == m.handleId || i == m.groupId) {
      // SQLite stores the values 0 and 1 as constants without content: handle 1 is type 9.
      if (c.IsInteger()) r.handleId = Low32(c.Integer());
    } else if (i == m.date) {
      if (m.unixDates) {
        if (c.IsInteger()) r.date = LocalDateText(c.Integer());
      } else {
        r.date = MessageDateText(c);
      }
    } else if (i == m.isFromMe) {
      // Only the constant 1 counts; any other encoding leaves fromMe unset.
      if (c.serialType == 9) r.fromMe = 1;
    } else if (i == m.flags) {
      std::int32_t flags = 0;
      // Only the lowest bit of flags gives the direction.
      if (SmallInteger(c, flags)) r.fromMe = flags & 1;
    } else if (i == m.address) {
      if (c.IsText() && !ReadCleanText(c, r.address)) return false;
    } else if (i == m.attributedBody && c.IsBlob()) {
      body = c.Bytes();
    }
  }
  // The attributed body is decoded only when the plain text is empty.
  if (r.text.empty() && !body.empty()) r.text = AttributedBodyMessageText(body);
  // Carved bytes without a text are no message to show: nothing joins them to attachments.
  if (r.text.empty() && r.rowid == 0) return false;
  out.push_back(std::move(r));
  return true;
}

bool ParseChatHandleRecord(PageReader& file, const RecordBytes& record, std::int32_t addressColumn,
                           std::vector<ChatHandleRecord>& out) {
  RecordCursor row = OpenRecord(file, record, /*assembleOverflow=*/true);
  ChatHandleRecord r;
  r.status = record.status;
  r.rowid = RecordRowid(row);
  r.address = TextAt(row, addressColumn);
  // Handles without an address are dropped.
  if (r.address.empty()) return false;
  out.push_back(std::move(r));
  return true;
}

bool ParseAttachmentRecord(PageReader& file, const RecordBytes& record, std::int32_t fileNameColumn,
                           std::vector<AttachmentRecord>& out) {
  RecordCursor row = OpenRecord(file, record, /*assembleOverflow=*/true);
  AttachmentRecord r;
  r.status = record.status;
  r.rowid = RecordRowid(row);
  r.fileName = TextAt(row, fileNameColumn);
  if (r.fileName.empty()) return false;
  out.push_back(std::move(r));
  return true;
}

bool ParseAttachmentLinkRecord(PageReader& file, const RecordBytes& record, std::vector<AttachmentLinkRecord>& out) {
  RecordCursor row = OpenRecord(file, record, /*assembleOverflow=*/true);
  AttachmentLinkRecord r;
  r.status = record.status;
  for (Column c; row.Next(c);) {
    // Message and attachment ids are read from columns 0 and 1 by position. Every record is kept,
    // even when both ids stay 0.
    if (c.index == 0 && c.IsInteger()) r.messageId = Low32(c.Integer());
    if (c.index == 1 && c.IsInteger()) r.attachmentId = Low32(c.Integer());
  }
  out.push_back(r);
  return true;
}

bool ParseGroupMemberRecord(PageReader& file, const RecordBytes& record, const GroupMemberColumns& m,
                            std::vector<ChatHandleRecord>& out) {
  RecordCursor row = OpenRecord(file, record, /*assembleOverflow=*/true);
  ChatHandleRecord r;
  r.status = record.status;
  for (Column c; row.Next(c);) {
    if (c.IsText() && !c.complete()) return false;
    // The group id is stored as the rowid, so JoinMessages can match it against a message's handle
    // id taken from group_id.
    if (c.index == m.groupId && c.IsInteger()) r.rowid = Low32(c.Integer());
    else if (c.index == m.address && c.IsText() && !ReadCleanText(c, r.address)) return false;
  }
  if (r.rowid == 0 || r.address.empty()) return false;
  out.push_back(std::move(r));
  return true;
}

bool ParseMessagePieceRecord(PageReader& file, const RecordBytes& record, const PieceColumns& m,
                             std::vector<AttachmentRecord>& out) {
  RecordCursor row = OpenRecord(file, record, /*assembleOverflow=*/true);
  AttachmentRecord r;
  r.status = record.status;
  r.rowid = RecordRowid(row);
  std::u16string type;
  std::string_view data;
  for (Column c; row.Next(c);) {
    if ((c.IsText() || c.IsBlob()) && !c.complete()) return false;
    if (c.index == m.message && c.IsInteger()) r.messageRowid = Low32(c.Integer());
    else if (c.index == m.contentType && c.IsText() && !ReadCleanText(c, type)) return false;
    else if (c.index == m.location && c.IsText() && !ReadCleanText(c, r.fileName)) return false;
    else if (c.index == m.data && (c.IsBlob() || c.IsText())) data = c.Bytes();
  }
  // A plain-text part becomes text rather than an attachment, so its location is cleared.
  if (type == u"text/plain") {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    const DecodedText text = DecodeText(bytes, data.size(), data.size());
    if (!text.valid) return false;
    r.text = text.text;
    r.fileName.clear();
  }
  // A part needs a message rowid and either a file name or a text.
  if (r.messageRowid == 0 || (r.fileName.empty() && r.text.empty())) return false;
  out.push_back(std::move(r));
  return true;
}

}  // namespace vesmar
