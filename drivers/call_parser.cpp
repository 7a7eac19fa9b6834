/*
 * Turns call-history records into CallRecord entries. CallColumnsFor builds a column map, either
 * from the ZCALLRECORD names or from the table call names, where dates are integer seconds from
 * 1970. CallRecordParser::Parse walks one record's columns up to the map's highest index and fills
 * a field for each column index it matches. It then requires an address and a date and derives the
 * kind from the call type and service. Each live cell it parses also stores its type-byte count in
 * the file settings.
 */
#include "drivers/call_parser.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "sqlite_recovery/column_text.h"
#include "sqlite_recovery/date_text.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/table_columns.h"

namespace vesmar {

namespace {

// Types 6 and 7 hold eight content bytes; both are read as the double Core Data stores.
bool EightByteReal(const Column& c, double& value) {
  // A column cut short by the record's end yields no value rather than a partial bit pattern.
  if ((c.serialType != 6 && c.serialType != 7) || !c.complete()) return false;
  value = std::bit_cast<double>(c.Raw64());
  return true;
}

std::u16string CallDateText(const Column& c, const CallColumns& m) {
  double real = 0;
  // Integer dates follow the epoch flag; doubles are read only when realValues allows. Any other
  // form leaves the date empty, which rejects the row.
  if (c.IsSmallInteger() && c.complete()) return m.appleEpoch ? AppleDateText(c.Integer()) : LocalDateText(c.Integer());
  if (m.realValues && EightByteReal(c, real)) return AppleDateTextFromDouble(real);
  return {};
}

std::int32_t Seconds(double value) {
  if (!std::isfinite(value)) return 0;
  // NaN and infinities give 0; finite values are truncated toward zero and clamped to the int32
  // range, e.g. 125.9 → 125, -0.5 → 0, 3e10 → 2147483647.
  return static_cast<std::int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

bool Printable(std::u16string_view text) {
  return std::none_of(text.begin(), text.end(), [](char16_t c) { return c < u' '; });
}

}  // namespace

std::int32_t CallColumns::lastColumn() const {
  // Parse stops reading past this index, and columns mapped to -1 never raise it; with the
  // fallback positions it is max(10, 12, 13, 20) = 20.
  return std::max({originated, flags, answered, callType, service, date, duration, address});
}

CallColumns CallColumnsFor(bool callRecordTable, const TableColumns& declared) {
  CallColumns m;
  if (callRecordTable) {
    m.originated = declared.Find("ZORIGINATED", m.originated);
    m.answered = declared.Find("ZANSWERED");
    m.callType = declared.Find("ZCALLTYPE");
    m.service = declared.Find("ZSERVICE_PROVIDER");
    m.date = declared.Find("ZDATE", m.date);
    m.duration = declared.Find("ZDURATION", m.duration);
    m.address = declared.Find("ZADDRESS", m.address);
    return m;
  }
  // Table call: address 1, date 2, duration 3, flags 4 in every layout seen.
  m.originated = -1;
  m.flags = declared.Find("flags", 4);
  m.date = declared.Find("date", 2);
  m.duration = declared.Find("duration", 3);
  m.address = declared.Find("address", 1);
  // Integer seconds from 1970, no doubles, and an address holding a control character rejects the
  // row.
  m.appleEpoch = false;
  m.realValues = false;
  m.printableAddress = true;
  return m;
}

std::u16string CallKind(std::int32_t callType, std::u16string_view service) {
  constexpr std::u16string_view kTelephony = u"com.apple.Telephony";
  constexpr std::u16string_view kFaceTime = u"com.apple.FaceTime";
  // The call type is tested before the service, so types 8 and 16 win over any service name. Type
  // 0 with the FaceTime service gives an empty kind.
  if (callType == 8) return u"FaceTime Video";
  if (callType == 16) return u"FaceTime Audio";
  if (!service.empty() && service != kTelephony && service != kFaceTime) return std::u16string(service);
  if (callType == 1 || service == kTelephony) return u"Phone";
  return {};
}

bool CallRecordParser::Parse(PageReader& file, const RecordBytes& record, std::vector<CallRecord>& out) {
  RecordCursor row = reader_.Open(file, record);
  // Only a live cell with a positive type-byte count updates callHeaderBytes; carved and deleted
  // records leave it unchanged.
  if (record.form == RecordForm::Cell && record.status == RecordStatus::Live && reader_.liveTypeBytes() > 0)
    file.settings.callHeaderBytes = reader_.liveTypeBytes();
  CallRecord r;
  r.status = record.status;
  std::int32_t callType = 0;
  std::u16string service;
  const std::int32_t last = columns_.lastColumn();
  for (Column c; row.Next(c) && c.index <= last;) {
    // A truncated text rejects the whole row, even in a column the map does not use.
    if (c.IsText() && !c.complete()) return false;
    if (c.index == columns_.originated) {
      // Serial type 8 is SQLite's constant 0; any other encoding leaves incoming at its default.
      if (c.serialType == 8) r.incoming = 1;
    } else if (c.index == columns_.flags) {
      std::int32_t flags = 0;
      // Bit 0 clear means the call came in: flags 4 → incoming 1, flags 5 → 0.
      if (SmallInteger(c, flags)) r.incoming = (flags & 1) == 0 ? 1 : 0;
    } else if (c.index == columns_.answered) {
      std::int32_t answered = 0;
      if (SmallInteger(c, answered)) r.answered = answered != 0 ? 1 : 0;
    } else if (c.index == columns_.callType) {
      // The call type stays 0 when the column is not a small integer.
      SmallInteger(c, callType);
    } else if (c.index == columns_.service && c.IsText()) {
      if (!ReadCleanText(c, service)) return false;
    } else if (c.index == columns_.date) {
      r.date = CallDateText(c, columns_);
    } else if (c.index == columns_.duration) {
      std::int32_t whole = 0;
      double real = 0;
      // An integer duration is taken first; a double is truncated by Seconds, e.g. 61.7 → 61.
      if (SmallInteger(c, whole)) r.duration = whole;
      else if (columns_.realValues && EightByteReal(c, real)) r.duration = Seconds(real);
    } else if (c.index == columns_.address && c.IsText()) {
      DecodedText text = ColumnText(c);
      if (!text.valid || text.text.empty()) return false;
      // The printable check applies only to table call; ZCALLRECORD addresses need only decode and
      // be non-empty.
      if (columns_.printableAddress && !Printable(text.text)) return false;
      r.address = std::move(text.text);
    }
  }
  // Rows without an address or a readable date are dropped, so partial carvings do not become
  // calls.
  if (r.address.empty() || r.date.empty()) return false;
  r.kind = CallKind(callType, service);
  out.push_back(std::move(r));
  return true;
}

}  // namespace vesmar
