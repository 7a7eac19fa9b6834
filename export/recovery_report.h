// The examiner's record of a recovery: report.json and report.html in the output folder, with
// the program's version, the source, the options, the times and their zone, the counts per
// category, and every written file with its size and SHA-256; and the check of such a report
// against the folder later.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "base/status.h"
#include "export/export_job.h"

namespace vesmar {

struct RecoveryReportFacts {
  std::string sourceKind = "backup folder";  // or "device"
  std::filesystem::path sourceFolder;        // the backup folder read
  std::u16string deviceName;
  std::string serialNumber;
  std::string phoneNumber;
  std::string lastBackupDate;
  bool encrypted = false;
  bool onlyDeleted = false;
  std::vector<std::string> categories;  // the categories asked for; empty for all
  std::time_t started = 0;
  std::time_t ended = 0;
};

// The options of a recovery chosen in the window: the categories with a selected item, and
// "only deleted" when every one of them shows deleted items only.
void DescribeSelection(const ScanResultsModel& model, RecoveryReportFacts& facts);

struct ReportPaths {
  std::filesystem::path json;
  std::filesystem::path html;
};

// Writes both documents into `out` (a taken name gets "(1)", ...). Dates are written in the
// process's time zone, which the report names (TZ=UTC makes them UTC).
Status WriteRecoveryReport(const std::filesystem::path& out, const RecoveryReportFacts& facts,
                           const ExportSummary& summary, ReportPaths& written);

struct FileCheck {
  enum class Result { Unchanged, Changed, Missing, Refused };
  std::string path;  // as the report names it, relative to the report's folder
  Result result = Result::Unchanged;
  std::string detail;  // what differs, or why it could not be checked
};

// Reads a report.json and checks every file it lists against the folder it sits in. InvalidData
// when the report cannot be read as one; a listed path that is absolute or climbs out of the
// folder is Refused, never opened.
Status CheckRecoveryReport(const std::filesystem::path& report, std::vector<FileCheck>& checks);

}  // namespace vesmar
