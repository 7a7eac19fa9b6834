// vesmar-cli export: scans a backup folder, selects what was asked for and recovers it into a
// folder with the same tree and documents as the program's Recover action.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/backup_opener.h"
#include "cli/command_help.h"
#include "cli/commands.h"
#include "cli/export_json.h"
#include "platform/time_zone.h"
#include "export/recovery_report.h"
#include "cli/progress_display.h"
#include "cli/stop_signals.h"
#include "export/document_template.h"
#include "export/export_folder.h"
#include "export/export_job.h"
#include "export/export_progress.h"
#include "platform/file_ops.h"
#include "platform/text.h"
#include "results/scan_results_model.h"

namespace vesmar::cli {

namespace {

namespace fs = std::filesystem;

struct ExportOptions {
  std::string backup;
  std::string output;
  std::optional<std::string> password;
  bool onlyDeleted = false;
  bool json = false;  // also the records as JSON documents
  bool utc = false;
  std::vector<RecoveryCategory> categories;
};

// "call-history", "Call History" and "CALL_HISTORY" all name Call History.
std::optional<RecoveryCategory> CategoryNamed(std::string name) {
  for (char& c : name)
    if (c == '-' || c == '_') c = ' ';
  for (const auto& entry : kCategoryTree)
    if (entry.code != 0 && EqualsNoCaseAscii(name, entry.treeText)) return static_cast<RecoveryCategory>(entry.code);
  return std::nullopt;
}

// Empty when the arguments were taken, else what is wrong with them.
std::string ParseExportOptions(const Args& args, ExportOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--only-deleted") {
      options.onlyDeleted = true;
    } else if (a == "--password" && i + 1 < args.size()) {
      options.password = args[++i];
    } else if (a == "--utc") {
      options.utc = true;
    } else if (a == "--format" && i + 1 < args.size()) {
      if (args[++i] != "json")
        return "--format takes json (HTML, CSV and text are always written), not '" + args[i] + "'";
      options.json = true;
    } else if (a == "--category" && i + 1 < args.size()) {
      const auto category = CategoryNamed(args[++i]);
      if (!category) return "unknown category '" + args[i] + "'";
      options.categories.push_back(*category);
    } else if (!a.empty() && a[0] != '-' && options.backup.empty()) {
      options.backup = a;
    } else if (!a.empty() && a[0] != '-' && options.output.empty()) {
      options.output = a;
    } else {
      return ArgumentProblem(a, i + 1 == args.size());
    }
  }
  if (options.backup.empty()) return "missing <backup-folder> and <output-folder>";
  if (options.output.empty()) return "missing <output-folder>";
  return {};
}

void ApplySelection(const ExportOptions& options, ScanResultsModel& model) {
  for (const auto& entry : kCategoryTree) {
    if (entry.code == 0) continue;
    const auto category = static_cast<RecoveryCategory>(entry.code);
    bool wanted = options.categories.empty();
    for (const auto c : options.categories) wanted = wanted || c == category;
    // Files are never deleted records: with --only-deleted they are left out.
    if (options.onlyDeleted && !IsFilterableCategory(category)) wanted = false;
    model.Statistics().SelectCategory(category, wanted);
    if (options.onlyDeleted) model.SetDeletedOnly(category, true);
  }
}

// The export's progress on the terminal, and the failures for the summary.
class TerminalView final : public IExportView {
 public:
  TerminalView() : display_(stderr, false, "Exporting") {}
  void ShowItemProgress(const ItemReport& report, const ExportCounters& counters) override {
    if (report.finished && !report.result.ok()) {
      // The window's text, and the reason behind it (a link in the way, a full disk).
      std::string line = report.name.string() + ": " + report.status;
      if (!report.result.message().empty()) line += " (" + report.result.message() + ")";
      failures_.push_back(std::move(line));
      if (firstFailure_.ok()) firstFailure_ = report.result;
    }
    if (counters.total > 0) display_.Show(static_cast<int>(counters.processed * 100 / counters.total));
  }
  void ShowFinished(const ExportCounters&) override { display_.Finish(); }
  const std::vector<std::string>& Failures() const { return failures_; }
  const Status& FirstFailure() const { return firstFailure_; }

 private:
  ProgressDisplay display_;
  std::vector<std::string> failures_;
  Status firstFailure_;
};

ExportProgress* volatile g_running = nullptr;

// Ctrl-C or SIGTERM ends the export the way Cancel does: the documents begun are written with
// what they hold, and no half-copied file is left behind.
void CancelExport() {
  if (ExportProgress* running = g_running) running->Cancel();
}

}  // namespace

int ExportCommand(const Args& args) {
  ExportOptions options;
  if (const std::string problem = ParseExportOptions(args, options); !problem.empty())
    return UsageError("export", problem);
  if (!ResolvePassword(options.password)) return UsageError("export", kNoPasswordLine);
  if (options.utc) UseUtcDates(true);
  const std::time_t started = std::time(nullptr);
  ExportTemplates templates;
  const fs::path templateFolder = DefaultTemplateFolder();
  fs::path missing;
  if (Status loaded = LoadExportTemplates(templateFolder, u"", templates, &missing); !loaded.ok()) {
    std::fprintf(stderr, "vesmar-cli: the document template %s cannot be read\n", missing.c_str());
    return ExitStatusOf(loaded);
  }

  // Refused before the scan: the backup is never written to.
  if (Status allowed = CheckExportFolder(options.output, options.backup); !allowed.ok()) {
    std::fprintf(stderr, "vesmar-cli: %s\n", allowed.message().c_str());
    return ExitStatusOf(allowed);
  }
  InstallStopSignals(&CancelExport);
  OpenedBackup opened;
  ScanResultsModel model;
  {
    ProgressDisplay progress(stderr);
    std::string why;
    if (Status status = OpenBackupFolder(options.backup, options.password, progress, opened, why); !status.ok())
      return ExitStatusOf(status);
    if (Status scanned = model.RunScan(*opened.parser); !scanned.ok() || StopRequested()) {
      if (StopRequested()) std::fprintf(stderr, "\nvesmar-cli: stopped by signal %d; nothing exported\n", StopSignal());
      return ExitStatusOf(StopRequested() ? Status::Stopped() : scanned);
    }
    progress.Finish();
  }
  for (const auto& warning : model.Raw().warnings) std::fprintf(stderr, "vesmar-cli: warning: %s\n", warning.c_str());

  ApplySelection(options, model);
  const std::size_t selected = model.Statistics().SelectedVisibleItems();
  if (selected == 0) {
    std::printf("Nothing to export: no item matches the selection.\n");
    return kExitOk;
  }
  const fs::path out = options.output;
  if (Status made = MakeFolders(out); !made.ok()) {
    std::fprintf(stderr, "vesmar-cli: cannot create the output folder %s (%s)\n", out.c_str(), made.ToString().c_str());
    return ExitStatusOf(made);
  }
  // The titles name the device, as the backup calls it; the templates were read just above.
  LoadExportTemplates(templateFolder, opened.entry.displayName, templates).IgnoreError();

  TerminalView view;
  ExportProgress progress(&view);
  g_running = &progress;
  if (StopRequested()) progress.Cancel();  // a signal that came before the export began
  ExportJob job(model, *opened.parser, templates, out);
  ExportSummary summary = job.Run(progress);
  g_running = nullptr;

  const ExportCounters counters = progress.Counters();
  for (const auto& failure : view.Failures()) std::fprintf(stderr, "failed: %s\n", failure.c_str());
  // The export's outcome: a cancel, else the first item or document that failed.
  Status outcome = summary.result.ok() ? view.FirstFailure() : summary.result;
  std::size_t documentFailures = 0;
  for (const auto& document : summary.documents) {
    if (document.result.ok()) continue;
    ++documentFailures;
    std::fprintf(stderr, "failed: %s (%s)\n", document.path.c_str(), document.result.ToString().c_str());
    if (outcome.ok()) outcome = document.result;
  }
  if (options.json && !summary.result.stopped())
    for (const auto& document : WriteSelectionJson(model, out)) {
      if (document.result.ok()) {
        summary.files.push_back({document.path, document.digest});
        continue;
      }
      ++documentFailures;
      std::fprintf(stderr, "failed: %s (%s)\n", document.path.c_str(), document.result.ToString().c_str());
      if (outcome.ok()) outcome = document.result;
    }
  // The examiner's record of what this run wrote, also after a cancel.
  RecoveryReportFacts facts;
  facts.sourceFolder = options.backup;
  facts.deviceName = opened.entry.displayName;
  facts.serialNumber = opened.entry.serialNumber;
  facts.phoneNumber = opened.entry.phoneNumber;
  facts.lastBackupDate = opened.entry.lastBackupDate;
  facts.encrypted = opened.entry.encrypted != 0;
  facts.onlyDeleted = options.onlyDeleted;
  for (const auto category : options.categories) facts.categories.push_back(std::string(CategoryTreeText(category)));
  facts.started = started;
  facts.ended = std::time(nullptr);
  ReportPaths report;
  if (Status written = WriteRecoveryReport(out, facts, summary, report); !written.ok()) {
    ++documentFailures;
    std::fprintf(stderr, "failed: the recovery report (%s)\n", written.ToString().c_str());
    if (outcome.ok()) outcome = written;
  }
  std::printf("%s %zu of %zu item(s) into %s: %zu written, %zu failed\n",
              summary.result.stopped() ? "Cancelled after" : "Exported", counters.processed, counters.total,
              out.c_str(), counters.processed - counters.failed, counters.failed);
  if (documentFailures > 0) std::printf("%zu document(s) could not be written\n", documentFailures);
  if (!report.json.empty())
    std::printf("Report: %s (check it later with: vesmar-cli verify %s)\n", report.json.c_str(), out.c_str());
  return ExitStatusOf(outcome);
}

}  // namespace vesmar::cli
