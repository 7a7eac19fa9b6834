/*
 * Drives the device page from a DeviceWatcher that lives on its own thread. Every request to it is
 * a queued invokeMethod, and its results return as queued signals handled here on the window's
 * thread. busy_ is set before each request and cleared only by OnStateChanged, so the poll timer
 * skips ticks while a request is outstanding. When the last state said the device encrypts its
 * backups, the scan button asks for a password on the window's thread before passing the click on.
 * The watcher's verdict then either emits scanRequested or shows a refusal.
 */
#include "ui/device_page.h"

#include <QAbstractButton>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>

#include "device/device_backup.h"
#include "platform/shell_open.h"
#include "toolkit/control_text.h"
#include "ui/decryption_window.h"
#include "ui/device_watcher.h"
#include "ui/help_menu.h"
#include "ui/message_box.h"
#include "ui/settings.h"

namespace vesmar {

DevicePage::DevicePage(QWidget* parent)
    : DevicePage(parent, DeviceBackup::GetInstance(), &IsAppleSoftwareInstalled, 1000) {}

DevicePage::DevicePage(QWidget* parent, IDeviceDriver& driver, std::function<bool()> softwareInstalled, int pollMs)
    : SkinnedPage(QStringLiteral("xml/PageIosDevice.xml"), QStringLiteral("PageIosDevice"), parent),
      thread_(new QThread(this)),
      watcher_(new DeviceWatcher(driver, std::move(softwareInstalled))),
      timer_(new QTimer(this)) {
  // The watcher is created without a parent so it can be moved; it is freed through deleteLater
  // when the thread finishes.
  watcher_->moveToThread(thread_);
  connect(thread_, &QThread::finished, watcher_, &QObject::deleteLater);
  // Queued connections run these handlers on the page's thread, where widgets may be touched,
  // although the signals are emitted on the watcher's thread.
  connect(watcher_, &DeviceWatcher::stateChanged, this, &DevicePage::OnStateChanged, Qt::QueuedConnection);
  connect(watcher_, &DeviceWatcher::scanClicked, this, &DevicePage::OnScanClickResult, Qt::QueuedConnection);
  thread_->start();

  if (auto* scan = Control<QAbstractButton>(QStringLiteral("BtnDeviceScan"))) {
    connect(scan, &QAbstractButton::clicked, this, &DevicePage::OnScanClicked);
  }
  if (auto* retry = Control<QAbstractButton>(QStringLiteral("BtnItunesRetry"))) {
    connect(retry, &QAbstractButton::clicked, this, [this] {
      busy_ = true;
      QMetaObject::invokeMethod(watcher_, "Retry", Qt::QueuedConnection);
    });
  }
  if (auto* how = Control<QAbstractButton>(QStringLiteral("BtnAppleUrl"))) {
    connect(how, &QAbstractButton::clicked, this,
            [] { ShellOpen((HelpPagePath(QStringLiteral("item_help")) + QStringLiteral("#device")).toStdString()); });
  }

  busy_ = true;
  // Initialise is queued before the timer starts, and busy_ is already set, so no Tick runs until
  // Initialise has reported.
  QMetaObject::invokeMethod(watcher_, "Initialise", Qt::QueuedConnection);
  connect(timer_, &QTimer::timeout, this, &DevicePage::Poll);
  timer_->start(pollMs);
}

DevicePage::~DevicePage() {
  // Stopping the timer first keeps Poll from queuing more work while the thread is shut down.
  timer_->stop();
  // A backup for a device that is still being scanned is not this page's to end; the watcher's
  // own work (a connect, say) ends by itself.
  thread_->quit();
  // Blocks the window's thread until the watcher's running call, if any, returns and the thread
  // ends.
  thread_->wait();
}

void DevicePage::Poll() {
  // A check that still talks to the device is not followed by another.
  if (busy_) return;
  busy_ = true;
  QMetaObject::invokeMethod(watcher_, "Tick", Qt::QueuedConnection);
}

void DevicePage::OnStateChanged(int tab, const QString& description, bool willEncrypt) {
  busy_ = false;
  // The tab travels as an int across threads; its value is also the index of the page in
  // TabIosDevice.
  tab_ = static_cast<DevicePageTab>(tab);
  willEncrypt_ = willEncrypt;
  if (tab_ == DevicePageTab::DeviceConnected) SetControlText(Control(QStringLiteral("IphoneInfo")), description);
  if (auto* tabs = Control<QStackedWidget>(QStringLiteral("TabIosDevice"))) tabs->setCurrentIndex(tab);
}

void DevicePage::OnScanClicked() {
  bool asked = false;
  QString password;
  if (willEncrypt_) {
    DecryptionWindow dialog(DecryptionWindow::kDeviceBackup, window());
    // A cancelled dialog returns before anything is queued, so busy_ and the button stay as they
    // were.
    if (dialog.ShowModal() != SkinnedDialog::kOk) return;
    asked = true;
    password = dialog.Password();
  }
  // The button stays disabled until OnScanClickResult, so a second click cannot queue another
  // ScanClicked.
  if (auto* scan = Control(QStringLiteral("BtnDeviceScan"))) scan->setEnabled(false);
  busy_ = true;
  // asked tells the watcher whether the password means anything: an empty password typed into the
  // dialog still arrives with asked true.
  QMetaObject::invokeMethod(watcher_, "ScanClicked", Qt::QueuedConnection, Q_ARG(bool, asked),
                            Q_ARG(QString, password));
}

void DevicePage::OnScanClickResult(int result, const QString& password) {
  if (auto* scan = Control(QStringLiteral("BtnDeviceScan"))) scan->setEnabled(true);
  switch (static_cast<DevicePageLogic::ScanClick>(result)) {
    case DevicePageLogic::ScanClick::StartScan: emit scanRequested(password.toStdU16String()); break;
    case DevicePageLogic::ScanClick::PasswordRefused:
      MessageBox::Show(kBoxInformation, window(), QStringLiteral("Information"),
                       Settings::Instance().Message(QStringLiteral("MSG0302")), 550, 200);
      break;
    case DevicePageLogic::ScanClick::Cancelled: break;
  }
}

void DevicePage::ShowScanError() {
  QString text = Settings::Instance().Message(QStringLiteral("MSG0201"));
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  MessageBox::Show(kBoxError, window(), QStringLiteral("Error"), text, 600, 200);
}

void DevicePage::OnScanEnded() {
  // busy_ stays set through both queued calls; only the Tick's stateChanged clears it, so Poll
  // adds no extra Tick in between.
  busy_ = true;
  QMetaObject::invokeMethod(watcher_, "Disconnect", Qt::QueuedConnection);
  // The disconnect reports nothing; the next check runs after it.
  QMetaObject::invokeMethod(watcher_, "Tick", Qt::QueuedConnection);
}

}  // namespace vesmar
