// The text file a row dump appends its lines to, and the value spellings both dumps share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "sqlite_recovery/record_parser.h"

namespace vesmar {

class PageReader;

class RowDumpOutput {
 public:
  RowDumpOutput() = default;
  ~RowDumpOutput();
  RowDumpOutput(const RowDumpOutput&) = delete;
  RowDumpOutput& operator=(const RowDumpOutput&) = delete;

  // Opens the file for appending, creating it when missing.
  Status Open(const std::filesystem::path& path);
  void Write(std::string_view line);
  // Flushes and closes: the first write or flush that failed, else ok.
  Status Close();

 private:
  std::FILE* file_ = nullptr;
  std::string name_;
  int error_ = 0;  // errno of the first failed write
};

// Runs the table driver over `table` of the open `file` with a row writer, appending to
// `output`: live cells, carved rows and cells of freed pages (a freed page without cells is not
// adopted). `makeWriter` gets the open output and returns the parser. An IoError when the
// output cannot be opened, else the table driver's status, else that of the writes.
Status RunRowDump(PageReader& file, std::string_view table, const std::filesystem::path& output,
                  const std::function<RecordParser(RowDumpOutput&)>& makeWriter);

// Appends `value` with every double and single quote doubled, as the dumps quote texts.
// A text value of a dump: AppendQuoteDoubled, after a leading apostrophe when the value begins
// like a spreadsheet formula (= or @, a tab or a carriage return, + or - followed by more than a
// phone number's characters), so that a spreadsheet program opening the dump shows it as text
// instead of evaluating it.
void AppendCellText(std::string& out, std::string_view value);
void AppendQuoteDoubled(std::string& out, std::string_view value);
// Appends the decimal spelling of an integer.
void AppendDecimal(std::string& out, std::int64_t value);

}  // namespace vesmar
