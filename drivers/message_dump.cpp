/*
 * Writes table message as one comma-separated line per record, live and deleted, through
 * RunRowDump, which gets a fresh MessageRowWriter for each output and calls it once per record.
 * The writer first collects the record's columns and rejects incomplete or empty rows. It numbers
 * rowid-less rows after file.settings.highestRowid, then builds the values into body_ and the
 * whole line into line_. Deleted rows have some columns replaced by marks, and their guid is made
 * up from the rowid. The highest rowid is shared through the PageReader settings. It is seeded
 * from the caller and advanced as carved rows are numbered.
 */
#include "drivers/message_dump.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "sqlite_recovery/date_text.h"
#include "drivers/message_parsers.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/row_dump_output.h"

namespace vesmar {

namespace {

namespace col = message_column;

constexpr std::string_view kDeletedGuidPrefix = "27B99F78-F6F0-475F-8BA1-";

// Only the length and the character range are checked, not where the hyphens fall.
bool IsGuidText(std::string_view value) {
  if (value.size() != 36) return false;
  for (const char c : value)
    if (c < '-' || c > 'z') return false;
  return true;
}

// High nibble first: byte 0xA5 gives "a5".
void AppendHex(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
}

class MessageRowWriter {
 public:
  MessageRowWriter(RowDumpOutput& output, std::int64_t appleNow) : output_(output), now_(appleNow) {}

  // Returning false leaves the record out of the dump; true means its line was written.
  bool operator()(PageReader& file, const RecordBytes& record) {
    RecordCursor row = OpenMessageRow(file, record);
    columns_.clear();
    bool sentByDevice = false;
    bool holdsValue = false;
    for (Column c; row.Next(c);) {
      if ((c.IsText() || c.IsBlob()) && !c.complete()) return false;
      // Serial type 9 is SQLite's constant 1, so the row was sent by the device.
      if (c.index == col::kIsFromMe && c.serialType == 9) sentByDevice = true;
      holdsValue = holdsValue || !c.IsNull();
      columns_.push_back(c);
    }
    const bool deleted = record.status == RecordStatus::Deleted;
    // Zeroed free space reads as rows of NULLs; a deleted row without a value is none.
    if (columns_.empty() || (deleted && !holdsValue)) return false;
    // Only a cell carries a rowid; other forms are numbered.
    std::uint64_t rowid = row.form() == RecordForm::Cell ? static_cast<std::uint64_t>(row.rowid()) : 0;
    const bool numbered = rowid == 0;
    if (numbered) rowid = file.settings.highestRowid + 1;

    body_.clear();
    // The final column decides whether a 0/1 constant gets its trailing comma.
    const std::int32_t last = columns_.back().index;
    for (const Column& c : columns_) {
      if (c.index == 0) continue;  // the rowid alias: the line's first value stands for it
      // For the marked columns the mark replaces the stored value.
      if (deleted && AppendDeletedMark(c.index, sentByDevice)) continue;
      if (!AppendValue(c, c.index == last, deleted, rowid)) return false;
    }
    // The counter advances only once the row is accepted, so rejected rows use no number. For
    // example, with highestRowid 500, two accepted carved rows become 501 and 502.
    if (numbered) file.settings.highestRowid = rowid;
    line_.clear();
    AppendDecimal(line_, static_cast<std::int64_t>(rowid));
    line_ += ',';
    line_ += body_;
    line_ += "\r\n";
    output_.Write(line_);
    return true;
  }

 private:
  // The values a deleted row is given so that it reads as a finished message of now.
  bool AppendDeletedMark(std::int32_t index, bool sentByDevice) {
    switch (index) {
      case col::kIsFinished: body_ += "1,"; return true;
      case col::kDate: AppendNow(); return true;
      case col::kDateRead:
        // Sent by the device: date read "0," and is_read "0,". Otherwise now and "1,".
        if (sentByDevice) body_ += "0,";
        else AppendNow();
        return true;
      case col::kIsRead: body_ += sentByDevice ? "0," : "1,"; return true;
      default: return false;
    }
  }

  void AppendNow() {
    AppendDecimal(body_, now_);
    body_ += ',';
  }

  bool AppendValue(const Column& c, bool last, bool deleted, std::uint64_t rowid) {
    const std::uint64_t t = c.serialType;
    // SQLite serial types: 0 is NULL and 13 empty text. 1 to 4 are integers of 1 to 4 bytes, which
    // fit in 32 bits. 5 and 6 are larger integers and 7 a double. 8 and 9 are the constants 0 and
    // 1. Types from 14 up are non-empty blobs (even) or texts (odd).
    if (t == 0 || t == 13) {
      body_ += "NULL,";
    } else if (t <= 4) {
      AppendDecimal(body_, static_cast<std::int32_t>(c.Integer()));
      body_ += ',';
    } else if (t <= 7) {
      body_ += ',';
    } else if (t == 8 || t == 9) {
      body_ += t == 9 ? '1' : '0';
      if (!last) body_ += ',';
    } else if (t >= 14) {
      const std::string_view value = c.Bytes();
      // Text that does not decode cleanly rejects the row.
      if (c.index == col::kText && !DecodeText(c.data, value.size(), c.available).valid) return false;
      if (deleted && c.index == col::kAccountGuid && !IsGuidText(value)) return false;
      if (deleted && c.index == col::kGuid) {
        // The prefix (24 characters), at least 12 hex digits, two quotes and a comma need 39 bytes
        // of the 64-byte buffer.
        char guid[64];
        std::snprintf(guid, sizeof guid, "\"%.*s%012llX\",", static_cast<int>(kDeletedGuidPrefix.size()),
                      kDeletedGuidPrefix.data(), static_cast<unsigned long long>(rowid));
        body_ += guid;
      } else if (c.index == col::kAttributedBody) {
        AppendHex(body_, value);
        body_ += ',';
      } else {
        body_ += '"';
        AppendCellText(body_, value);
        body_ += "\",";
      }
    }
    // Types 10 to 12 (reserved, empty blob) add nothing.
    return true;
  }

  RowDumpOutput& output_;
  std::int64_t now_;
  std::vector<Column> columns_;
  std::string body_;
  std::string line_;
};

}  // namespace

Status DumpMessageRows(const DatabaseFile& messagesDb, const std::filesystem::path& output,
                       std::uint64_t highestRowid) {
  PageReader file;
  if (Status opened = OpenDatabase(file, messagesDb); !opened.ok()) return opened;
  file.settings.highestRowid = highestRowid;
  // Now is taken once per dump, so every deleted row gets the same date. The epoch offset turns
  // Unix seconds into the table's date scale.
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr)) - kAppleEpochOffset;
  return RunRowDump(file, "message", output, [now](RowDumpOutput& out) { return MessageRowWriter(out, now); });
}

}  // namespace vesmar
