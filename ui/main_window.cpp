/*
 * Hosts the three pages and wires them together. The device and backup pages ask the scan page to
 * scan. The scan page's start, end, password, failure, home and stop-for-close signals come back
 * here to switch the main stack or notify the source page. The two source options on the start
 * page drive a second stack and the colours of their captions. Closing asks the scan page first,
 * and closed is emitted only when the close is accepted.
 */
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QStackedWidget>

#include "toolkit/accessible_names.h"
#include "toolkit/control_text.h"
#include "toolkit/skin_images.h"
#include "ui/backup_list_page.h"
#include "ui/control_factory.h"
#include "ui/device_page.h"
#include "ui/help_menu.h"
#include "ui/scan_page.h"
#include "ui/settings.h"

namespace vesmar {
namespace {

constexpr quint32 kSelectedText = 0xFFFFFFFF;
constexpr quint32 kNormalText = 0xFF000000;

}  // namespace

MainWindow::MainWindow()
    : SkinnedWindow(QStringLiteral("xml/skin.xml"), CreateProgramControl, nullptr),
      devicePage_(new DevicePage(this)),
      backupListPage_(new BackupListPage(this)),
      scanPage_(new ScanPage(this)) {
  setObjectName(QStringLiteral("FileRecoveryWnd"));
  setWindowTitle(kTitle);
  // The pages are built with this window as parent in the initialiser, then placed into host
  // controls found in the layout.
  PlacePage(Control(QStringLiteral("DevicePageHost")), devicePage_);
  PlacePage(Control(QStringLiteral("BackupPageHost")), backupListPage_);
  PlacePage(Control(QStringLiteral("ScanPageHost")), scanPage_);
  ApplyTexts();

  if (auto* close = Control<QAbstractButton>(QStringLiteral("closebtn"))) {
    connect(close, &QAbstractButton::clicked, this, &QWidget::close);
  }
  if (auto* assist = Control<QAbstractButton>(QStringLiteral("BtnAssist"))) {
    connect(assist, &QAbstractButton::clicked, this, [this, assist] { OpenHelpMenu(this, assist); });
  }
  // A switch between options can raise toggled on both; since OnSourceSelected reads both states
  // each time, the last run decides the result.
  for (const char* name : {"OptIosDevice", "OptBackupFile"}) {
    if (auto* option = Control<QAbstractButton>(QLatin1String(name))) {
      connect(option, &QAbstractButton::toggled, this, &MainWindow::OnSourceSelected);
    }
  }
  // The layout starts with the device source chosen; show it the way a choice does.
  OnSourceSelected();

  connect(devicePage_, &DevicePage::scanRequested, scanPage_, &ScanPage::StartDeviceScan);
  connect(backupListPage_, &BackupListPage::scanRequested, scanPage_, &ScanPage::StartBackupScan);
  connect(scanPage_, &ScanPage::scanStarted, this, &MainWindow::OnScanStarted);
  connect(scanPage_, &ScanPage::scanEnded, this, &MainWindow::OnScanEnded);
  connect(scanPage_, &ScanPage::passwordRequired, this, &MainWindow::OnPasswordRequired);
  connect(scanPage_, &ScanPage::scanFailed, devicePage_, &DevicePage::ShowScanError);
  connect(scanPage_, &ScanPage::homeRequested, this, [this] { SelectMainPage(0); });
  // After a stop made for closing, close runs again and closeEvent asks the scan page once more.
  connect(scanPage_, &ScanPage::stoppedForClose, this, &QWidget::close);
}

bool MainWindow::ShowCentered() {
  if (!IsLoaded()) return false;
  setWindowIcon(QIcon(LoadSkinImage(QStringLiteral("icon.png"))));
  CenterWindow(this, nullptr);
  showNormal();
  return true;
}

void MainWindow::ApplyTexts() {
  Settings& settings = Settings::Instance();
  settings.ApplySectionToWindow(QStringLiteral("MainWnd"), this);
  if (QWidget* product = Control(QStringLiteral("LblProductName"))) {
    SetControlText(product, settings.Message(QStringLiteral("MSG1209")));
  }
  NameControls(this);
}

void MainWindow::OnSourceSelected() {
  auto* device = Control<QAbstractButton>(QStringLiteral("OptIosDevice"));
  auto* backup = Control<QAbstractButton>(QStringLiteral("OptBackupFile"));
  int page = -1;
  if (device && device->isChecked()) {
    page = 0;
  } else if (backup && backup->isChecked()) {
    page = 1;
  } else {
    // With neither option checked, the colours and the page stay as they were.
    return;
  }
  const quint32 deviceColor = page == 0 ? kSelectedText : kNormalText;
  const quint32 backupColor = page == 1 ? kSelectedText : kNormalText;
  for (const char* name : {"TxtIosDevice1", "TxtIosDevice2"}) SetTextColor(Control(QLatin1String(name)), deviceColor);
  for (const char* name : {"TxtBackupFile1", "TxtBackupFile2"}) SetTextColor(Control(QLatin1String(name)), backupColor);
  // Stack index 0 is the device page and 1 is the backup list, matching the page value chosen
  // above.
  if (auto* tabs = Control<QStackedWidget>(QStringLiteral("TabPage"))) tabs->setCurrentIndex(page);
}

void MainWindow::OnScanStarted(ScanSource source) {
  if (source == ScanSource::Backup) backupListPage_->OnScanStarted();
  // In MainTabPage, index 1 is the scan page and index 0 is the start page.
  SelectMainPage(1);
}

void MainWindow::OnScanEnded(ScanSource source) {
  if (source == ScanSource::Backup) {
    backupListPage_->OnScanEnded();
  } else {
    // A device scan ends through the device page, which disconnects and then queues a fresh check.
    devicePage_->OnScanEnded();
  }
}

void MainWindow::OnPasswordRequired() {
  // The page of the failed try has nothing to show: ask on the start page.
  SelectMainPage(0);
  // Only a backup scan tells its page; for a device scan only the start page is shown.
  if (scanPage_->Source() == ScanSource::Backup) backupListPage_->OnPasswordRequired();
}

void MainWindow::SelectMainPage(int index) {
  if (auto* pages = Control<QStackedWidget>(QStringLiteral("MainTabPage"))) pages->setCurrentIndex(index);
}

bool MainWindow::FilterKey(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Returns true only for Return, Enter and Escape; every other key gives false.
    case Qt::Key_Escape: return true;
    default: return false;
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Keep refuses the close, CloseWhenStopped hides the window and waits, and only Close lets the
  // event through.
  switch (scanPage_->QueryClose()) {
    case ScanPage::CloseAnswer::Keep: event->ignore(); return;
    case ScanPage::CloseAnswer::CloseWhenStopped:
      // Out of sight until the scan has ended; then the page asks to close again.
      event->ignore();
      hide();
      return;
    case ScanPage::CloseAnswer::Close: break;
  }
  event->accept();
  // closed follows only an accepted close, after the scan page agreed.
  emit closed();
}

}  // namespace vesmar
