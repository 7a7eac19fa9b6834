// The main window: title row, the start page with the two sources, and the scan page. It owns
// the backup catalogue and the four pages, and hands the program's messages to them.
#pragma once

#include "recovery/backup_reader.h"
#include "toolkit/window_base.h"
#include "ui/device_page.h"
#include "ui/backup_list_page.h"
#include "ui/preview_pane.h"
#include "ui/scan_page.h"
#include "ui/settings.h"

class QLabel;

namespace vesmar {

class MainWindow : public WindowImplBase {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("Vesmar iPhone Data Recovery");

  MainWindow();
  ~MainWindow() override;

  QString GetWindowClassName() const override { return QStringLiteral("FileRecoveryWnd"); }
  QString GetSkinFile() const override { return QStringLiteral("xml/skin.xml"); }

  // Builds the window and shows it centred, in its normal state.
  bool CreateAndShow();

  // When set (the default), the application's event loop ends once the window has closed.
  void SetQuitOnClose(bool quit) { quitOnClose_ = quit; }

  BackupReader& Backup() { return backup_; }
  DevicePage& Device() { return devicePage_; }
  BackupListPage& BackupList() { return backupListPage_; }
  ScanPage& Scan() { return scanPage_; }
  PreviewPane& Preview() { return previewPane_; }

  void Notify(TNotifyUI& msg) override;

 protected:
  QWidget* CreateControl(const QString& className, QWidget* parent) override;
  void InitWindow() override;
  bool MessageFilter(QKeyEvent* event) override;
  void OnClick(TNotifyUI& msg) override;
  bool QueryClose(int code) override;
  bool HandleCustomMessage(unsigned message, quintptr wParam, qintptr lParam) override;
  void OnFinalMessage() override;

 private:
  void ApplyTexts();
  void OnSourceSelected(QWidget* sender);
  void OnScanEvent(unsigned event);
  void SelectMainPage(int index);

  BackupReader backup_;
  DevicePage devicePage_;
  BackupListPage backupListPage_;
  ScanPage scanPage_;
  PreviewPane previewPane_;
  TextTable* messages_ = nullptr;
  QLabel* productName_ = nullptr;
  QWidget* txtIosDevice1_ = nullptr;
  QWidget* txtIosDevice2_ = nullptr;
  QWidget* txtBackupFile1_ = nullptr;
  QWidget* txtBackupFile2_ = nullptr;
  bool quitOnClose_ = true;
};

}  // namespace vesmar
