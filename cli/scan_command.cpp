/*
 * Runs the scan subcommand. It parses the options and settles the password, then either scans the
 * connected device or opens a backup folder and runs the category steps over it. It prints
 * per-category counts or a JSON document. Stop signals are installed before the folder is opened,
 * so a signal during opening or scanning is checked after the steps and reported as a stopped run
 * without results.
 */
#include <cstdio>
#include <iostream>
#include <optional>

#include "cli/backup_opener.h"
#include "cli/command_help.h"
#include "cli/commands.h"
#include "cli/json_records.h"
#include "cli/progress_display.h"
#include "cli/stop_signals.h"
#include "platform/time_zone.h"
#include "recovery/scan_run.h"

namespace vesmar::cli {

namespace {

// Filled by ParseScanOptions; password stays unset when --password was not given.
struct ScanOptions {
  std::string folder;
  std::optional<std::string> password;
  bool json = false;
  bool device = false;
  bool utc = false;
};

// Empty when the arguments were taken, else what is wrong with them.
std::string ParseScanOptions(const Args& args, ScanOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      options.json = true;
    } else if (a == "--device") {
      options.device = true;
    } else if (a == "--utc") {
      options.utc = true;
    } else if (a == "--password" && i + 1 < args.size()) {
      options.password = args[++i];
    } else if (!a.empty() && a[0] != '-' && options.folder.empty()) {
      options.folder = a;
    } else {
      return ArgumentProblem(a, i + 1 == args.size());
    }
  }
  // Device and folder are exclusive, and exactly one of them must be given.
  if (options.device && !options.folder.empty()) return "--device takes no backup folder";
  if (!options.device && options.folder.empty()) return "missing <backup-folder>";
  return {};
}

// The scan's results as the table or the JSON document; the exit status of the scan.
int PrintResults(const ScanResults& results, const Status& scanned, bool json) {
  if (json) {
    std::cout << JsonText(ScanResultsJson(scanned, results), 2) << '\n';
  } else {
    std::printf("%-22s %8s %8s\n", "Category", "Live", "Deleted");
    for (const auto& c : CountCategories(results)) std::printf("%-22s %8zu %8zu\n", c.name, c.live, c.deleted);
  }
  return ExitStatusOf(scanned);
}

}  // namespace

int ScanCommand(const Args& args) {
  ScanOptions options;
  if (const std::string problem = ParseScanOptions(args, options); !problem.empty()) return UsageError("scan", problem);
  if (!ResolvePassword(options.password)) return UsageError("scan", kNoPasswordLine);
  if (options.utc) UseUtcDates(true);
  if (options.device) {
    ScanResults results;
    Status scanned;
    // A non-negative value from ScanDevice is returned as the exit status as it is; otherwise
    // results and scanned are printed.
    if (const int failed = ScanDevice(options.password, options.json, results, scanned); failed >= 0) return failed;
    return PrintResults(results, scanned, options.json);
  }
  InstallStopSignals();
  ProgressDisplay progress(stderr);
  OpenedBackup opened;
  std::string why;
  if (Status openedStatus = OpenBackupFolder(options.folder, options.password, progress, opened, why);
      !openedStatus.ok()) {
    // With --json, a failed open still writes a document in the results shape, so scripts reading
    // stdout get a document.
    if (options.json) std::cout << JsonText(ScanFailureJson(ExitStatusOf(openedStatus), why), 2) << '\n';
    return ExitStatusOf(openedStatus);
  }

  ScanResults results;
  const Status scanned = RunCategorySteps(*opened.parser, results);
  // Finish runs before the stop check, so the bar line is ended even on a stopped run.
  progress.Finish();
  if (StopRequested()) {
    // What was found so far is not a scan's result; the working copies go with `opened`.
    std::fprintf(stderr, "vesmar-cli: stopped by signal %d\n", StopSignal());
    if (options.json) std::cout << JsonText(ScanFailureJson(ExitStatusOf(Status::Stopped()), "stopped"), 2) << '\n';
    return ExitStatusOf(Status::Stopped());
  }
  // Warnings go to stderr, so stdout holds only the table or the JSON document.
  for (const auto& warning : results.warnings) std::fprintf(stderr, "vesmar-cli: warning: %s\n", warning.c_str());
  return PrintResults(results, scanned, options.json);
}

}  // namespace vesmar::cli
