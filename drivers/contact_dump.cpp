/*
 * Writes one comma-separated line per row of the contact search table. DumpContactRows opens the
 * address book, seeds the highest known rowid and hands RunRowDump a factory that makes a
 * ContactRowWriter for the output. The writer is then called per record: it collects the columns,
 * rejects invalid or empty rows and formats the rest. Rowless rows are numbered from the settings
 * counter, which OpenContactRow also raises from live cells.
 */
#include "drivers/contact_dump.h"

#include <string>
#include <vector>

#include "drivers/contact_parser.h"
#include "sqlite_recovery/page_reader.h"
#include "sqlite_recovery/row_dump_output.h"

namespace vesmar {

namespace {

class ContactRowWriter {
 public:
  explicit ContactRowWriter(RowDumpOutput& output) : output_(output) {}

  bool operator()(PageReader& file, const RecordBytes& record) {
    RecordCursor row = OpenContactRow(file, record);
    columns_.clear();
    bool holdsValue = false;
    for (Column c; row.Next(c);) {
      // A bad text rejects the row before anything is written, so no partial line appears.
      if (c.IsText() && !ContactTextValid(c)) return false;
      holdsValue = holdsValue || !c.IsNull();
      columns_.push_back(c);
    }
    // Zeroed free space reads as rows of NULLs; a deleted row without a value is none.
    if (columns_.empty() || (record.status == RecordStatus::Deleted && !holdsValue)) return false;
    // Carved rows have no rowid, and cells with rowid 0 are treated the same; with a highest rowid
    // of 40, two such rows become 41 and 42.
    std::uint64_t rowid = row.form() == RecordForm::Cell ? static_cast<std::uint64_t>(row.rowid()) : 0;
    if (rowid == 0) rowid = ++file.settings.highestContactRowid;

    line_.clear();
    AppendDecimal(line_, static_cast<std::int64_t>(rowid));
    line_ += ',';
    // The final column read drops the trailing comma after a NULL or a text; integers and the
    // 6-byte, 8-byte and double types keep theirs even when last.
    const std::int32_t last = columns_.back().index;
    for (const Column& c : columns_) {
      if (c.index == 0) continue;  // the docid: the line's first value stands for it
      const std::uint64_t t = c.serialType;
      const bool isLast = c.index == last;
      // Serial type 0 is NULL and 13 is an empty text; both print NULL.
      if (t == 0 || t == 13) {
        line_ += isLast ? "NULL" : "NULL,";
      } else if (t <= 4) {
        // Types 1 to 4 print as int32; types 5 to 7 fall to the next branch and add only a comma.
        AppendDecimal(line_, static_cast<std::int32_t>(c.Integer()));
        line_ += ',';
      } else if (t <= 7) {
        line_ += ',';
      } else if (c.IsText()) {
        line_ += '"';
        AppendCellText(line_, c.Bytes());
        line_ += isLast ? "\"" : "\",";
      }
      // Constants, reserved types and blobs add nothing.
    }
    line_ += "\r\n";
    output_.Write(line_);
    return true;
  }

 private:
  RowDumpOutput& output_;
  std::vector<Column> columns_;
  std::string line_;
};

}  // namespace

Status DumpContactRows(const DatabaseFile& addressBook, const std::filesystem::path& output,
                       std::uint64_t highestContactRowid) {
  PageReader file;
  if (Status opened = OpenDatabase(file, addressBook); !opened.ok()) return opened;
  // Rowless rows are numbered after this value.
  file.settings.highestContactRowid = highestContactRowid;
  return RunRowDump(file, kContactSearchTable, output, [](RowDumpOutput& out) { return ContactRowWriter(out); });
}

}  // namespace vesmar
