#include "ui/main_window.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>

#include "toolkit/control_text.h"
#include "toolkit/skin_images.h"
#include "ui/control_factory.h"
#include "ui/help_menu.h"
#include "ui/main_messages.h"

namespace vesmar {
namespace {

const QString kIosDeviceVtrWnd = QStringLiteral("IosDeviceVtrWnd");
const QString kItunesVtrWnd = QStringLiteral("ItunesVtrWnd");
const QString kScanVtrWnd = QStringLiteral("ScanVtrWnd");
const QString kPreviewVtrWnd = QStringLiteral("PreviewVtrWnd");

constexpr quint32 kSelectedText = 0xFFFFFFFF;
constexpr quint32 kNormalText = 0xFF000000;

}  // namespace

MainWindow::MainWindow()
    : WindowImplBase(Qt::Window),
      devicePage_(PaintManager(), scanPage_),
      backupListPage_(backup_, PaintManager(), scanPage_),
      scanPage_(PaintManager(), previewPane_, backup_),
      previewPane_(backup_, PaintManager()) {
  backup_.BuildCatalogue();
  PaintManager().AddVirtualWnd(kIosDeviceVtrWnd, &devicePage_);
  PaintManager().AddVirtualWnd(kItunesVtrWnd, &backupListPage_);
  PaintManager().AddVirtualWnd(kScanVtrWnd, &scanPage_);
  PaintManager().AddVirtualWnd(kPreviewVtrWnd, &previewPane_);
}

MainWindow::~MainWindow() {
  PaintManager().RemoveVirtualWnd(kIosDeviceVtrWnd);
  PaintManager().RemoveVirtualWnd(kItunesVtrWnd);
  PaintManager().RemoveVirtualWnd(kScanVtrWnd);
  PaintManager().RemoveVirtualWnd(kPreviewVtrWnd);
}

bool MainWindow::CreateAndShow() {
  if (!Create(nullptr, kTitle)) return false;
  setWindowIcon(QIcon(LoadSkinImage(QStringLiteral("icon.png"))));
  CenterWindow();
  showNormal();
  return true;
}

QWidget* MainWindow::CreateControl(const QString& className, QWidget* parent) {
  return CreateProgramControl(className, parent);
}

void MainWindow::InitWindow() {
  txtIosDevice1_ = FindControl(QStringLiteral("TxtIosDevice1"));
  txtIosDevice2_ = FindControl(QStringLiteral("TxtIosDevice2"));
  txtBackupFile1_ = FindControl(QStringLiteral("TxtBackupFile1"));
  txtBackupFile2_ = FindControl(QStringLiteral("TxtBackupFile2"));
  productName_ = Find<QLabel>(QStringLiteral("LblProductName"));
  ApplyTexts();
  // The layout starts with the device source chosen; show it the way a choice does.
  if (auto* option = Find<QAbstractButton>(QStringLiteral("OptIosDevice")); option && option->isChecked()) {
    OnSourceSelected(option);
  }
}

void MainWindow::ApplyTexts() {
  Settings& settings = Settings::Instance();
  messages_ = &settings.Section(QStringLiteral("Messages"));
  settings.ApplySectionToWindow(QStringLiteral("MainWnd"), this);
  if (productName_) productName_->setText(Settings::Text(*messages_, QStringLiteral("MSG1209")));
}

void MainWindow::Notify(TNotifyUI& msg) {
  if (msg.type == notify::kWindowInit) {
    ApplyTexts();
    devicePage_.Init();
    backupListPage_.Init();
    scanPage_.Init();
    return;
  }
  if (msg.type == notify::kSelectChanged) {
    OnSourceSelected(msg.sender);
    return;
  }
  WindowImplBase::Notify(msg);
}

void MainWindow::OnSourceSelected(QWidget* sender) {
  auto* option = qobject_cast<QAbstractButton*>(sender);
  if (!option || !option->isChecked()) return;
  const QString name = option->objectName();
  int page = -1;
  if (name == QLatin1String("OptIosDevice")) {
    page = 0;
  } else if (name == QLatin1String("OptBackupFile")) {
    page = 1;
  } else {
    return;
  }
  const quint32 device = page == 0 ? kSelectedText : kNormalText;
  const quint32 backup = page == 1 ? kSelectedText : kNormalText;
  SetTextColor(txtIosDevice1_, device);
  SetTextColor(txtIosDevice2_, device);
  SetTextColor(txtBackupFile1_, backup);
  SetTextColor(txtBackupFile2_, backup);
  if (auto* tabs = Find<QStackedWidget>(QStringLiteral("TabPage"))) tabs->setCurrentIndex(page);
}

void MainWindow::OnClick(TNotifyUI& msg) {
  if (msg.SenderName() == QLatin1String("BtnAssist")) OpenHelpMenu(*this, msg.sender);
  WindowImplBase::OnClick(msg);
}

bool MainWindow::MessageFilter(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: return true;
    default: return false;
  }
}

bool MainWindow::QueryClose(int) { return scanPage_.QueryClose() != 2; }

void MainWindow::SelectMainPage(int index) {
  if (auto* pages = Find<QStackedWidget>(QStringLiteral("MainTabPage"))) pages->setCurrentIndex(index);
}

bool MainWindow::HandleCustomMessage(unsigned message, quintptr wParam, qintptr) {
  switch (message) {
    case WM_PREVIEW_MEDIA: previewPane_.MediaStep(); return true;
    case WM_START_SCAN: scanPage_.StartScan(static_cast<unsigned>(wParam)); return true;
    case WM_UPDATE_CATEGORY_COUNTS: scanPage_.UpdateCategoryCounts(); return true;
    case WM_SELECT_FIRST_CATEGORY: scanPage_.SelectFirstCategory(); return true;
    case WM_SCAN_FINISHED: scanPage_.ScanFinished(); return true;
    case WM_SCAN_EVENT: OnScanEvent(static_cast<unsigned>(wParam)); return true;
    default: return false;
  }
}

void MainWindow::OnScanEvent(unsigned event) {
  const bool fromBackup = scanPage_.Source() == kSourceBackup;
  switch (event) {
    case ScanStarted:
      if (fromBackup) backupListPage_.OnScanStarted();
      SelectMainPage(1);
      break;
    case PasswordRequired:
      if (fromBackup) backupListPage_.OnPasswordRequired();
      break;
    case ScanFailed: devicePage_.ShowScanError(); break;
    default: break;
  }
}

void MainWindow::OnFinalMessage() {
  if (quitOnClose_) QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace vesmar
