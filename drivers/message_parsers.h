// Record parsers of the messages database (sms.db): tables message, handle, attachment and
// message_attachment_join, and on devices before the handle table (iOS 5) the conversation
// members (group_member) and message parts (msg_pieces). Each accepts one record from the table
// driver (record_parser.h) and appends it to its list, or rejects it (false).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sqlite_recovery/record_cursor.h"
#include "sqlite_recovery/record_parser.h"
#include "sqlite_recovery/records.h"

namespace vesmar {

class PageReader;
class TableColumns;

inline constexpr std::string_view kMessageTable = "message";
inline constexpr std::string_view kHandleTable = "handle";
inline constexpr std::string_view kAttachmentTable = "attachment";
inline constexpr std::string_view kAttachmentJoinTable = "message_attachment_join";
inline constexpr std::string_view kGroupMemberTable = "group_member";
inline constexpr std::string_view kMessagePieceTable = "msg_pieces";

// Column positions of table message, the same in every layout from 38 columns on; the row dump
// writes that layout.
namespace message_column {
inline constexpr int kGuid = 1;
inline constexpr int kText = 2;
inline constexpr int kHandleId = 5;
inline constexpr int kAttributedBody = 8;
inline constexpr int kAccountGuid = 13;
inline constexpr int kDate = 15;
inline constexpr int kDateRead = 16;
inline constexpr int kIsFinished = 19;
inline constexpr int kIsFromMe = 21;
inline constexpr int kIsRead = 26;
}  // namespace message_column

// Where table message keeps its fields (record index from 0; −1 where the layout has none),
// found by name in its declaration. Without one, the positions that every layout from 38 columns
// on shares.
struct MessageColumns {
  std::int32_t text = message_column::kText;
  std::int32_t handleId = message_column::kHandleId;  // the correspondent: rowid of table handle
  std::int32_t attributedBody = message_column::kAttributedBody;
  std::int32_t date = message_column::kDate;
  std::int32_t isFromMe = message_column::kIsFromMe;
  // The layout before the handle table (iOS 5): the address in the row, the conversation in
  // group_id, direction in bit 0 of flags, dates in seconds since 1970.
  std::int32_t address = -1;
  std::int32_t flags = -1;
  std::int32_t groupId = -1;
  bool unixDates = false;
};
// `handleTable`: the database has table handle (else the iOS 5 layout is read).
MessageColumns MessageColumnsFor(const TableColumns& declared, bool handleTable);

// Opens a row of table message: a cell with its spilled payload assembled, or carved bytes with
// the file's message column count. A live cell teaches the file the message column count (the
// number of columns the row has, so carving follows whatever layout the device wrote) and raises
// the highest rowid.
RecordCursor OpenMessageRow(PageReader& file, const RecordBytes& record);

// The date of column 15: seconds since 2001 in an integer of 1 to 4 bytes, nanoseconds in an
// 8-byte integer, or whole seconds of a double. Empty for any other type.
std::u16string MessageDateText(const Column& column);

// The text of an attributedBody blob, without the U+FFFC that stands for each attachment and
// without the white space around it; empty when the blob gives none.
std::u16string AttributedBodyMessageText(std::string_view blob);

// A message row: its text (from attributedBody when text is empty), date, correspondent and
// direction. A row without text is kept too (its attachments may be all it has); the driver drops
// those that end without text and attachment. A text that runs past its bytes or is no clean
// UTF-8 rejects the row.
bool ParseMessageRecord(PageReader& file, const RecordBytes& record, const MessageColumns& columns,
                        std::vector<MessageRecord>& out);
// handle.id by its declaration (1 without one).
bool ParseChatHandleRecord(PageReader& file, const RecordBytes& record, std::int32_t addressColumn,
                           std::vector<ChatHandleRecord>& out);
// `fileNameColumn`: attachment.filename by its declaration.
bool ParseAttachmentRecord(PageReader& file, const RecordBytes& record, std::int32_t fileNameColumn,
                           std::vector<AttachmentRecord>& out);
bool ParseAttachmentLinkRecord(PageReader& file, const RecordBytes& record, std::vector<AttachmentLinkRecord>& out);
// group_member: a handle whose rowid is the conversation's group id.
struct GroupMemberColumns {
  std::int32_t groupId = 1;
  std::int32_t address = 2;
};
GroupMemberColumns GroupMemberColumnsFor(const TableColumns& declared);
bool ParseGroupMemberRecord(PageReader& file, const RecordBytes& record, const GroupMemberColumns& columns,
                            std::vector<ChatHandleRecord>& out);
// msg_pieces: a text part gives its text, any other part its file name; the record's message
// rowid is message_id.
struct PieceColumns {
  std::int32_t message = 1;
  std::int32_t data = 2;
  std::int32_t contentType = 5;
  std::int32_t location = 10;
};
PieceColumns PieceColumnsFor(const TableColumns& declared);
bool ParseMessagePieceRecord(PageReader& file, const RecordBytes& record, const PieceColumns& columns,
                             std::vector<AttachmentRecord>& out);

}  // namespace vesmar
