/*
 * Formats the local time as a fourteen-digit stamp and turns a failed item's Status into one line
 * of English text.
 */
#include "export/export_texts.h"

#include <cstdio>
#include <system_error>

namespace vesmar {

std::string ExportStamp(std::time_t when) {
  std::tm tm{};
  if (!localtime_r(&when, &tm)) return "00000000000000";
  char buffer[32];
  // tm_year counts from 1900 and tm_mon from 0, hence the corrections; each %02d field is
  // zero-padded so every stamp has fourteen digits.
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

std::string ItemErrorText(const Status& status) {
  switch (status.kind()) {
    case Status::Kind::IoError: return std::generic_category().message(status.errorNumber());
    case Status::Kind::Truncated: return "The source file is shorter than its listed size.";
    default: return "The file could not be opened or created.";
  }
}

}  // namespace vesmar
