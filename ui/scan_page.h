// The scan page: runs the scan of the chosen source on a worker thread, shows its progress with
// pause and stop, and its results as the category tree with counts, one list per category, the
// deleted-items filter and the selection statistics. The rules live in results/; this page
// binds its controls to them.
#pragma once

#include <QPointer>

#include <memory>
#include <optional>
#include <string>

#include "export/recovery_report.h"
#include "recovery/backup_entry.h"
#include "recovery/backup_reader.h"
#include "recovery/parser_factory.h"
#include "results/scan_control.h"
#include "results/scan_results_model.h"
#include "ui/skinned_page.h"

class QTreeWidgetItem;

namespace vesmar {

class DecryptProgressWindow;
class FileTree;
class ListEx;
class PreviewPane;
class ResultListModel;
class ScanWorker;

class ScanPage : public SkinnedPage {
  Q_OBJECT
 public:
  explicit ScanPage(QWidget* parent = nullptr);
  ~ScanPage() override;  // a running scan is stopped and waited for

  // Starts a scan; ignored while one runs. The password is the one typed for the backup (or,
  // for the device, the one its backup encryption was switched off with).
  void StartBackupScan(const BackupEntry& entry, const std::u16string& password);
  void StartDeviceScan(const std::u16string& password);

  enum class CloseAnswer { Close, Keep, CloseWhenStopped };
  // Whether the main window may close. While a scan runs or results are shown the user is
  // asked; a running scan is stopped first (CloseWhenStopped, then stoppedForClose).
  CloseAnswer QueryClose();
  // A stop signal to the program: the window is to close without asking. A running scan is
  // stopped (a paused one too); the next QueryClose answers Close or CloseWhenStopped.
  void StopForSignal();

  ScanSource Source() const { return source_; }
  bool IsScanning() const { return running_; }
  bool IsPaused() const { return paused_; }
  const ScanResultsModel& Results() const { return results_; }
  PreviewPane* Preview() const { return preview_; }
  // The parser of the last scan (preview, export and print read through it); null before one.
  IPhoneRecoveryParse* Parser() const { return parser_.get(); }
  // The tree node of a category.
  QTreeWidgetItem* CategoryNode(RecoveryCategory category) const;

 signals:
  // The first progress report arrived: the page is worth showing.
  void scanStarted(ScanSource source);
  // The backup's password was wrong or missing; the page is empty again.
  void passwordRequired();
  // The source could not be read.
  void scanFailed();
  // The scan is over (ran to its end, was stopped or failed), or never got going.
  void scanEnded(ScanSource source);
  // Home was clicked (and confirmed): the start page should show.
  void homeRequested();
  // The scan that a confirmed close was waiting for has ended.
  void stoppedForClose();

 private:
  void BuildTree();
  void Start(ScanSource source, const std::u16string& password);
  void Reset();
  void SetSourceTexts();
  void ShowInfoPanel(bool show);
  void StartAnimations();
  void StopAnimations();

  // Worker reports.
  void OnProgress(int percent);
  void OnOpened();
  void OnStepDone(int step);
  void OnFinished(int scanEnd);
  void ShowResultState(ResultState state);

  // Controls.
  void OnPauseClicked();
  void OnStopClicked();
  void OnHomeClicked();
  void OnBackClicked();
  void OnCategorySelected(QTreeWidgetItem* node);
  void OnCategoryChecked(QTreeWidgetItem* node);
  void OnCheckAllClicked();
  void OnListDoubleClicked(int row);
  void OnFilterToggled(bool on);
  // Recover: the folder (asked again until it can take the selection), then the recovery
  // window. Print: the print window of the category shown.
  void OpenRecoveryWindow();
  void OpenPrintWindow();
  // The preview of a row of the data list, in the mode its category needs.
  void PreviewRow(int row);
  void OnPreviewSwitched(bool on);
  // The device's or backup's name, as the documents' titles show it.
  std::u16string OwnerName() const;
  void ShowScanWarnings();
  // Source and options for the recovery's report.
  RecoveryReportFacts ReportFacts() const;

  void ShowCategory(RecoveryCategory category);
  void ShowListColumns();
  // The width the text of a column's first rows needs.
  int ContentWidth(int column) const;
  // After any change of the selection: tree and header check boxes, statistics, buttons.
  void RefreshSelection();
  void RefreshFilterCount();
  std::optional<RecoveryCategory> CategoryOf(const QTreeWidgetItem* node) const;
  // Asks a question of the scan page (550 × 200, default title); true for OK.
  bool Ask(const QString& messageKey);

  ScanResultsModel results_;
  ScanGate gate_;
  ShownProgress shown_;
  BackupReader backup_;
  std::unique_ptr<IPhoneRecoveryParse> parser_;
  std::unique_ptr<ScanWorker> worker_;  // after what it uses, so that it ends first
  ScanSource source_ = ScanSource::Device;
  bool running_ = false;
  bool paused_ = false;
  bool decrypting_ = false;
  bool closeConfirmed_ = false;
  bool closeWhenStopped_ = false;
  std::optional<RecoveryCategory> firstFilled_;

  PreviewPane* preview_;
  ResultListModel* listModel_;
  FileTree* tree_;
  ListEx* list_;
  QPointer<DecryptProgressWindow> decryptWindow_;
};

}  // namespace vesmar
