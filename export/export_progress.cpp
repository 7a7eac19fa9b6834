/*
 * Serialises item reports under the one lock HoldReports also takes. Each report of 100 counts as
 * processed, a failed one also as failed, and the view is shown every report and then the final
 * counts.
 */
#include "export/export_progress.h"

#include "base/progress.h"
#include "export/export_texts.h"
#include "results/message_format.h"

namespace vesmar {

void ExportProgress::OnExportStarted(std::size_t total) {
  std::lock_guard<std::mutex> hold(lock_);
  done_.store(false);
  counters_ = ExportCounters{0, 0, total};
}

int ExportProgress::OnItemProgress(int percent, const Status& status, const std::filesystem::path& name) {
  std::lock_guard<std::mutex> hold(lock_);
  // After Cancel every report gets the stop answer and is neither counted nor shown.
  if (cancelled_.load()) return kStopAnswer;
  ItemReport report{percent, status, name, percent >= 100, {}};
  if (report.finished) {
    ++counters_.processed;
    if (!status.ok()) {
      ++counters_.failed;
      report.status = ItemErrorText(status);
    } else {
      report.status = "Success";
    }
  }
  if (view_) view_->ShowItemProgress(report, counters_);
  return 0;
}

void ExportProgress::OnExportFinished() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (view_) view_->ShowFinished(counters_);
  }
  // Done becomes true only after the view was shown the final counts.
  done_.store(true);
}

ExportCounters ExportProgress::Counters() const {
  std::lock_guard<std::mutex> hold(lock_);
  return counters_;
}

std::u16string RecoverPercentText(int percent, std::u16string_view prefix) {
  return FormatMessage(u"%s %d%%", {std::u16string(prefix), static_cast<std::int64_t>(percent)});
}

std::u16string RecoveredCountText(const ExportCounters& c, std::u16string_view format) {
  // Recovered is processed minus failed: 10 processed with 2 failed fills 10, total, 8, 2.
  return FormatMessage(format,
                       {static_cast<std::int64_t>(c.processed), static_cast<std::int64_t>(c.total),
                        static_cast<std::int64_t>(c.processed - c.failed), static_cast<std::int64_t>(c.failed)});
}

}  // namespace vesmar
