// The recovery window: writes the selected items of a scan into the chosen folder on a worker
// thread, shows the progress of each item and of the whole, lets the user cancel (the item being
// written is finished or removed, nothing more is begun), and ends on a page with the counts,
// the failures and "Open Folder".
#pragma once

#include <QString>

#include <chrono>

#include <filesystem>
#include <memory>
#include <string>

#include "export/document_template.h"
#include "export/export_job.h"
#include "export/export_progress.h"
#include "export/recovery_report.h"
#include "ui/popup_window.h"

class QStandardItemModel;
class QThread;
class QTimer;

namespace vesmar {

class RecoverWindow : public PopupWindow, private IExportView {
  Q_OBJECT
 public:
  // `model` and `parser` must stay unchanged while the window is open (it is modal).
  RecoverWindow(QWidget* owner, const ScanResultsModel& model, IPhoneRecoveryParse& parser,
                std::filesystem::path folder, std::u16string ownerName, RecoveryReportFacts facts = {});
  ~RecoverWindow() override;  // a running export is cancelled and waited for

  // Loads the templates (their failure: MSG1104 and 2), starts the export and shows the window
  // until it closes: 1 after a finished export, 2 after a cancelled one.
  int Run();

  bool IsFinished() const { return finished_; }
  ExportCounters Counters() const { return progress_.Counters(); }
  const std::filesystem::path& Folder() const { return folder_; }

  // Cancel, the close button and Escape: asks before it cancels a running export.
  void reject() override;
  // The same cancel without the question (the program was asked to end); the window closes
  // once the export has stopped.
  void CancelWithoutAsking();

 signals:
  // From the export's thread (queued to the window).
  void itemReported(int percent, const QString& name, bool finished, bool failed, const QString& status,
                    quint64 processed, quint64 failedItems, quint64 total);
  // The window's state changed: a test or an assistive client may look again.
  void exportEnded(bool cancelled);

 private:
  void ShowItemProgress(const ItemReport& report, const ExportCounters& counters) override;
  void OnItemReported(int percent, const QString& name, bool finished, bool failed, const QString& status,
                      quint64 processed, quint64 failedItems, quint64 total);
  void OnWorkerEnded();
  void RefreshLabels();
  void AddDetail(const QString& name, const QString& status, bool failed);
  void ToggleDetails();
  void SetDetailsShown(bool shown);

  const ScanResultsModel& model_;
  IPhoneRecoveryParse& parser_;
  std::filesystem::path folder_;
  std::u16string ownerName_;
  RecoveryReportFacts facts_;
  ExportTemplates templates_;
  ExportProgress progress_;
  ExportSummary summary_;
  Status report_;  // writing report.json and report.html
  std::unique_ptr<ExportJob> job_;
  QThread* worker_ = nullptr;
  QStandardItemModel* details_;
  bool detailsShown_ = false;
  bool finished_ = false;
  bool cancelled_ = false;
  // Reports within an item are posted a few times a second at most (a long conversation reports
  // after every message, a large file after every piece); the first and last of each item always.
  std::filesystem::path lastName_;
  std::chrono::steady_clock::time_point lastPosted_;
  // What the labels show, applied a few times a second however fast items end.
  struct Shown {
    int percent = 0;
    QString name;
    quint64 processed = 0, failed = 0, total = 0;
  } shown_;
  QTimer* refresh_;
};

}  // namespace vesmar
