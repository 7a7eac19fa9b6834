// vesmar-cli verify: are the files of a recovery still what its report says?
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_help.h"
#include "cli/commands.h"
#include "export/recovery_report.h"

namespace vesmar::cli {

namespace {

namespace fs = std::filesystem;

// The reports to check: the file given, or every report*.json directly in the folder given.
std::vector<fs::path> ReportsAt(const fs::path& place) {
  // ec absorbs errors: a path that cannot be examined is treated as a file and left for
  // CheckRecoveryReport to report.
  std::error_code ec;
  if (!fs::is_directory(place, ec)) return {place};
  std::vector<fs::path> reports;
  // Only the folder's own entries are looked at, not subfolders. The sort gives a steady order,
  // for example report.json before report2.json.
  for (const auto& entry : fs::directory_iterator(place, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("report") && name.ends_with(".json") && entry.is_regular_file(ec))
      reports.push_back(entry.path());
  }
  std::sort(reports.begin(), reports.end());
  return reports;
}

const char* ResultName(FileCheck::Result result) {
  switch (result) {
    case FileCheck::Result::Unchanged: return "unchanged";
    case FileCheck::Result::Changed: return "CHANGED";
    case FileCheck::Result::Missing: return "MISSING";
    case FileCheck::Result::Refused: return "REFUSED";
  }
  // Reached only for a value outside the four named results.
  return "?";
}

}  // namespace

int VerifyCommand(const Args& args) {
  if (args.empty()) return UsageError("verify", "missing <output-folder>");
  // Exactly one non-option argument is taken; with extra arguments, the last one is named in the
  // message.
  if (args.size() > 1 || args[0].starts_with('-')) return UsageError("verify", ArgumentProblem(args.back(), false));
  const std::vector<fs::path> reports = ReportsAt(args[0]);
  if (reports.empty()) {
    std::fprintf(stderr, "vesmar-cli: %s holds no report.json of a recovery\n", args[0].c_str());
    return kExitFailure;
  }
  std::size_t checked = 0, bad = 0;
  Status failure;
  for (const auto& report : reports) {
    std::vector<FileCheck> checks;
    // A report that cannot be read is shown and skipped, and the first such failure is kept to
    // decide the exit status after the other reports are checked.
    if (Status read = CheckRecoveryReport(report, checks); !read.ok()) {
      std::fprintf(stderr, "vesmar-cli: %s\n", read.ToString().c_str());
      if (failure.ok()) failure = read;
      continue;
    }
    for (const auto& check : checks) {
      ++checked;
      // Only files that are not unchanged are listed, so a run with nothing changed prints just
      // the summary line.
      if (check.result == FileCheck::Result::Unchanged) continue;
      ++bad;
      std::printf("%-9s %s%s%s\n", ResultName(check.result), check.path.c_str(), check.detail.empty() ? "" : ": ",
                  check.detail.c_str());
    }
  }
  std::printf("%zu file(s) checked in %zu report(s): %zu unchanged, %zu changed, missing or refused\n", checked,
              reports.size(), checked - bad, bad);
  // A report that could not be read outranks changed files in the exit status; otherwise any
  // changed, missing or refused file gives kExitFailure.
  if (!failure.ok()) return ExitStatusOf(failure);
  return bad == 0 ? kExitOk : kExitFailure;
}

}  // namespace vesmar::cli
