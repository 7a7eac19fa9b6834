// The main window: title row, the start page with the two sources and their pages, and the scan
// page. It places the pages and passes on what one page tells the others.
#pragma once

#include "recovery/parser_factory.h"
#include "toolkit/skinned_window.h"

class QCloseEvent;

namespace vesmar {

class BackupListPage;
class DevicePage;
class ScanPage;

class MainWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("Vesmar iPhone Data Recovery");

  MainWindow();

  // Shows the window centred, in its normal state; false when its layout is missing.
  bool ShowCentered();

  DevicePage& Device() const { return *devicePage_; }
  BackupListPage& BackupList() const { return *backupListPage_; }
  ScanPage& Scan() const { return *scanPage_; }

 signals:
  // The window has closed for good (its close question, if any, was answered yes).
  void closed();

 protected:
  bool FilterKey(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ApplyTexts();
  void OnSourceSelected();
  void OnScanStarted(ScanSource source);
  void OnScanEnded(ScanSource source);
  void OnPasswordRequired();
  void SelectMainPage(int index);

  DevicePage* devicePage_;
  BackupListPage* backupListPage_;
  ScanPage* scanPage_;
};

}  // namespace vesmar
