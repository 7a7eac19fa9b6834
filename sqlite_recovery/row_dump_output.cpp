/*
 * Writes a row dump's lines to a text file opened for appending, and spells the values in them.
 * RowDumpOutput keeps the errno of the first failure, skips every later write and reports that
 * errno from Close. RunRowDump opens the output, lets the caller's factory build a parser that
 * writes to it, runs the table driver and then closes the file.
 */
#include "sqlite_recovery/row_dump_output.h"

#include <cerrno>
#include <charconv>

#include "sqlite_recovery/table_driver.h"

namespace vesmar {

RowDumpOutput::~RowDumpOutput() { Close().IgnoreError(); }

Status RowDumpOutput::Open(const std::filesystem::path& path) {
  // Reopening closes any earlier file and forgets its error, so each file reports only its own
  // failures.
  Close().IgnoreError();
  error_ = 0;
  name_ = path.string();
  file_ = std::fopen(path.c_str(), "ab");
  return file_ ? Status() : Status::IoError(errno, "cannot create " + name_);
}

void RowDumpOutput::Write(std::string_view line) {
  if (!file_ || error_ != 0 || line.empty()) return;
  // An errno of 0 becomes EIO so the failure still counts.
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size()) error_ = errno ? errno : EIO;
}

Status RowDumpOutput::Close() {
  if (file_) {
    // Nulling the handle lets the destructor call Close again without a second fclose.
    if (std::fclose(file_) != 0 && error_ == 0) error_ = errno ? errno : EIO;
    file_ = nullptr;
  }
  return error_ != 0 ? Status::IoError(error_, "cannot write " + name_) : Status();
}

Status RunRowDump(PageReader& file, std::string_view table, const std::filesystem::path& output,
                  const std::function<RecordParser(RowDumpOutput&)>& makeWriter) {
  RowDumpOutput out;
  if (Status opened = out.Open(output); !opened.ok()) return opened;
  RecoverTableOptions options;
  options.adoptEmptyFreelistPages = false;
  Status status = RecoverTable(file, table, makeWriter(out), options);
  Status written = out.Close();
  // A failure of the driver wins over a failure of the writes.
  return status.ok() ? written : status;
}

void AppendQuoteDoubled(std::string& out, std::string_view value) {
  for (const char c : value) {
    out += c;
    if (c == '"' || c == '\'') out += c;
  }
}

void AppendCellText(std::string& out, std::string_view value) {
  if (!value.empty()) {
    const char c = value.front();
    // Signed phone numbers and numbers stay as they are (see export/csv_field.h).
    const bool sign = (c == '+' || c == '-') && value.find_first_not_of("0123456789 +-().") != std::string_view::npos;
    if (c == '=' || c == '@' || c == '\t' || c == '\r' || sign) out += '\'';
  }
  AppendQuoteDoubled(out, value);
}

void AppendDecimal(std::string& out, std::int64_t value) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, end);
}

}  // namespace vesmar
