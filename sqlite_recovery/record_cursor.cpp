/*
 * Decodes the columns of one record in place from a byte range it never reads past. Cell, Header
 * and Layout work out where the serial types and the body start. Next then reads one serial-type
 * varint per call and moves the body offset forward by that column's content size, so columns come
 * strictly in order. Column's accessors read the content and give 0 or empty when it is not
 * complete. OpenRecord picks the constructor from the record's form.
 */
#include "sqlite_recovery/record_cursor.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "sqlite_recovery/sqlite_format.h"
#include "sqlite_recovery/page_reader.h"

namespace vesmar {

namespace fmt = sqlite_format;

std::int64_t Column::Integer() const {
  // Types 8 and 9 have size 0, so they are always complete.
  if (!complete()) return 0;
  if (serialType == 8) return 0;
  if (serialType == 9) return 1;
  if (serialType >= 1 && serialType <= 6) return fmt::BigEndianSigned(data, static_cast<std::size_t>(size));
  return 0;
}

std::uint64_t Column::Raw64() const {
  if ((serialType != 6 && serialType != 7) || !complete()) return 0;
  std::uint64_t v = 0;
  // SQLite stores these eight bytes big-endian.
  for (int i = 0; i < 8; ++i) v = (v << 8) | data[i];
  return v;
}

double Column::Real() const {
  if (serialType != 7) return 0;
  // Content that is not complete gives Raw64 0, which is the double 0.0.
  return std::bit_cast<double>(Raw64());
}

std::string_view Column::Bytes() const {
  if (!complete() || (!IsText() && !IsBlob())) return {};
  return {reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)};
}

DecodedText Column::Text() const {
  // Passes both size and available so DecodeText can mark cut text as invalid.
  return DecodeText(data, static_cast<std::size_t>(size), static_cast<std::size_t>(available));
}

RecordCursor RecordCursor::Cell(const std::uint8_t* bytes, std::size_t available) {
  RecordCursor c;
  c.form_ = RecordForm::Cell;
  c.bytes_ = bytes;
  c.available_ = static_cast<std::int64_t>(available);
  const auto payload = fmt::ReadVarint(bytes, c.available_);
  std::int64_t pos = payload.length;
  const auto rowid = fmt::ReadVarint(bytes + pos, c.available_ - pos);
  pos += rowid.length;
  const std::int64_t headerStart = pos;
  const auto header = fmt::ReadVarint(bytes + pos, c.available_ - pos);
  c.payloadLength_ = payload.value;
  c.rowid_ = static_cast<std::int64_t>(rowid.value);
  c.headerLength_ = header.value;
  c.headerLengthSize_ = static_cast<std::int32_t>(header.length);
  c.typesStart_ = headerStart + header.length;
  // For example, with H = 5 in a 1-byte varint at headerStart 3, the serial types span bytes 4 to
  // 7 and the body starts at 8. If H runs past the bytes, the types end at available_ and are
  // flagged incomplete.
  const std::int64_t h = fmt::Clamp(header.value);
  c.typesComplete_ = h <= c.available_ - headerStart;
  const std::int64_t headerEnd = c.typesComplete_ ? headerStart + h : c.available_;
  // A header length shorter than its own varint yields no serial types instead of a reversed
  // range.
  c.typesEnd_ = std::max(c.typesStart_, headerEnd);
  c.pos_ = c.typesStart_;
  c.body_ = headerEnd;
  return c;
}

RecordCursor RecordCursor::Header(const std::uint8_t* bytes, std::size_t available, std::int32_t count) {
  // With no bytes, count types are asked of an empty range.
  const bool lostFirst = available > 0 && bytes[0] != 0;
  return Layout(bytes, available, lostFirst ? count - 1 : count, lostFirst ? 1 : 0, 0);
}

RecordCursor RecordCursor::Layout(const std::uint8_t* bytes, std::size_t available, std::int32_t types,
                                  std::int32_t firstIndex, std::int64_t bodySkip) {
  RecordCursor c;
  c.form_ = RecordForm::Header;
  c.bytes_ = bytes;
  c.available_ = static_cast<std::int64_t>(available);
  c.firstIndex_ = c.nextIndex_ = firstIndex;
  const std::int64_t length = PageReader::SerialTypesLength(bytes, c.available_, types);
  c.typesComplete_ = types <= 0 || length > 0;
  c.typesEnd_ = length;
  // available_ + 1 stands for a body past the end; Next then gives every column available 0.
  c.body_ = std::min(c.available_ + 1, length + std::max<std::int64_t>(0, bodySkip));
  return c;
}

bool RecordCursor::Next(Column& column) {
  if (pos_ >= typesEnd_) return false;
  // A serial type whose varint would cross typesEnd_ ends the walk and marks the types incomplete.
  if (!fmt::VarintFits(bytes_ + pos_, typesEnd_ - pos_)) {
    typesComplete_ = false;
    pos_ = typesEnd_;
    return false;
  }
  const auto type = fmt::ReadVarint(bytes_ + pos_, typesEnd_ - pos_);
  pos_ += type.length;
  column.index = nextIndex_++;
  column.serialType = type.value;
  column.size = fmt::ContentSize(type.value);
  column.available = body_ < available_ ? static_cast<std::uint64_t>(available_ - body_) : 0;
  column.data = body_ < available_ ? bytes_ + body_ : bytes_ + available_;
  const std::uint64_t room = static_cast<std::uint64_t>(available_ - std::min(body_, available_)) + 1;
  // Comparing against room instead of adding avoids int64 overflow from huge sizes. For example,
  // with available_ 100, body_ 90 and size 20, room is 11, so body_ becomes 101 and later columns
  // report nothing available.
  body_ = column.size >= room ? available_ + 1 : body_ + static_cast<std::int64_t>(column.size);
  return true;
}

std::int32_t RecordCursor::ColumnCount(bool& complete) const {
  RecordCursor copy = *this;
  std::int32_t count = 0;
  for (Column c; copy.Next(c);) ++count;
  complete = copy.typesComplete();
  return count;
}

RecordCursor OpenRecord(PageReader& file, const RecordBytes& record, bool assembleOverflow) {
  if (record.form == RecordForm::Header)
    return RecordCursor::Header(record.bytes, record.available, file.CurrentColumnCount());
  // A deleted cell is assembled only from pages still free.
  if (assembleOverflow && record.page) {
    const auto cell = file.AssemblePayload(record.page, record.offset, record.cellEnd,
                                           /*freePagesOnly=*/record.status == RecordStatus::Deleted);
    return RecordCursor::Cell(cell.data(), cell.size());
  }
  return RecordCursor::Cell(record.bytes, record.available);
}

}  // namespace vesmar
