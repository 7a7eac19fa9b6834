// The call history's rows: table ZCALLRECORD of CallHistory.storedata (dates in seconds since
// 2001) or the older table call of call_history.db (seconds since 1970).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sqlite_recovery/record_parser.h"
#include "sqlite_recovery/records.h"
#include "sqlite_recovery/row_reader.h"

namespace vesmar {

class PageReader;
class TableColumns;

inline constexpr std::string_view kCallRecordTable = "ZCALLRECORD";
inline constexpr std::string_view kCallTable = "call";

// Where a call row keeps its fields (column index from 0; −1 where the layout has no such
// column) and how it stores them. The columns are found by name in the table's declaration;
// the positions below are the fallback when none could be read.
struct CallColumns {
  std::int32_t originated = 10;  // ZORIGINATED: constant 0 the call came in, 1 placed from the device
  std::int32_t flags = -1;       // call.flags: bit 0 set for a call placed from the device
  std::int32_t answered = -1;    // ZANSWERED
  std::int32_t callType = -1;    // ZCALLTYPE: 1 a phone call, 8 FaceTime video, 16 FaceTime audio
  std::int32_t service = -1;     // ZSERVICE_PROVIDER: the app that placed a third-party call
  std::int32_t date = 12;
  std::int32_t duration = 13;
  std::int32_t address = 20;
  bool appleEpoch = true;         // dates count from 2001, else from 1970
  bool realValues = true;         // date and duration may be 8-byte doubles
  bool printableAddress = false;  // an address with a character below U+0020 rejects the row

  std::int32_t lastColumn() const;
};

// The map of ZCALLRECORD (`callRecordTable`) or of table call, by the names `declared` gives.
CallColumns CallColumnsFor(bool callRecordTable, const TableColumns& declared);

// What a call was made with, from ZCALLTYPE and ZSERVICE_PROVIDER: "Phone", "FaceTime Video",
// "FaceTime Audio", or the identifier of the app that placed it; empty when the row says nothing.
std::u16string CallKind(std::int32_t callType, std::u16string_view service);

// Parses the rows of one call table run. A live row teaches the file its call header bytes and
// the parser the table's column count, for which carved rows are read; before the first live row
// they are read for the width the table declares (a cleared call log has no live row). A row is
// appended when it has an address and a date (Deleted rows with the status handed in);
// otherwise, or when a text runs past its bytes or is no clean UTF-8, it is rejected.
class CallRecordParser {
 public:
  explicit CallRecordParser(const CallColumns& columns) : columns_(columns), reader_(0) {}
  bool Parse(PageReader& file, const RecordBytes& record, std::vector<CallRecord>& out);

 private:
  CallColumns columns_;
  RowReader reader_;
};

}  // namespace vesmar
