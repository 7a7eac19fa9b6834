// A Qt generic plugin that the signal tests load into the real window program (Qt's own
// QT_QPA_GENERIC_PLUGINS), so that the program needs no test hook of its own. Inside the
// program it does what a user does: picks the backup named in $VESMAR_DRIVE_BACKUP on the backup
// page (or, with $VESMAR_DRIVE_DEVICE set, the connected device), starts the scan, types $VESMAR_DRIVE_PASSWORD into
// the password dialog, and with $VESMAR_DRIVE_EXPORT_TO set, recovers everything into that folder once the scan has
// ended. It writes a line to standard output at each point the test waits for: "decrypting", "scanning", "exporting".
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QGenericPlugin>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>

namespace {

QWidget* VisibleWindowWith(const char* childName) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->findChild<QWidget*>(QLatin1String(childName))) return w;
  }
  return nullptr;
}

template <typename T>
T* Find(QWidget* root, const char* name) {
  return root ? root->findChild<T*>(QLatin1String(name)) : nullptr;
}

void Say(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

class ScanDriver : public QObject {
 public:
  ScanDriver() {
    backup_ = qEnvironmentVariable("VESMAR_DRIVE_BACKUP");
    password_ = qEnvironmentVariable("VESMAR_DRIVE_PASSWORD");
    exportTo_ = qEnvironmentVariable("VESMAR_DRIVE_EXPORT_TO");
    device_ = qEnvironmentVariableIsSet("VESMAR_DRIVE_DEVICE");
    connect(&timer_, &QTimer::timeout, this, &ScanDriver::Step);
    timer_.start(50);
  }

 private:
  enum class Stage { Source, Row, Scanning, Folder, Exporting, Done };

  void Step() {
    QWidget* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("FileRecoveryWnd")) main = w;
    if (!main) return;
    if (QWidget* dialog = VisibleWindowWith("EditPassword"); dialog && !password_.isEmpty()) {
      Find<QLineEdit>(dialog, "EditPassword")->setText(password_);
      Find<QAbstractButton>(dialog, "BtnOK")->click();
      return;
    }
    switch (stage_) {
      case Stage::Source:
        if (device_) {
          // The device page shows first; its Start Scan is enabled once the device is found.
          auto* scan = Find<QAbstractButton>(main, "BtnDeviceScan");
          if (!scan || !scan->isVisible() || !scan->isEnabled()) return;
          stage_ = Stage::Scanning;
          QTimer::singleShot(0, scan, &QAbstractButton::click);
          return;
        }
        if (auto* option = Find<QAbstractButton>(main, "OptBackupFile")) {
          option->click();
          stage_ = Stage::Row;
        }
        return;
      case Stage::Row: {
        auto* list = Find<QAbstractItemView>(main, "BackupFileList");
        auto* scan = Find<QAbstractButton>(main, "BtnScan");
        if (!list || !scan || !list->model()) return;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
          const QModelIndex index = list->model()->index(row, 0);
          if (index.data().toString() != backup_) continue;
          list->setCurrentIndex(index);
          if (!scan->isEnabled()) return;
          stage_ = Stage::Scanning;
          // A click that opens a dialog returns when the dialog closes; a timer never fires
          // inside its own slot, so the click comes from a call of its own.
          QTimer::singleShot(0, scan, &QAbstractButton::click);
          return;
        }
        return;
      }
      case Stage::Scanning: {
        if (VisibleWindowWith("BtnStop") && !said_) {
          Say("decrypting");
          said_ = true;
        }
        auto* bar = Find<QProgressBar>(main, "ProgressScan");
        auto* recover = Find<QAbstractButton>(main, "BtnRecovery");
        if (exportTo_.isEmpty()) {
          if (bar && bar->value() > 0 && !said_) {
            Say("scanning");
            said_ = true;
          }
          if (said_) stage_ = Stage::Done;
        } else if (recover && recover->isVisible() && recover->isEnabled()) {
          stage_ = Stage::Folder;
          QTimer::singleShot(0, recover, &QAbstractButton::click);
        }
        return;
      }
      case Stage::Folder:
        for (QWidget* w : QApplication::topLevelWidgets()) {
          auto* dialog = qobject_cast<QFileDialog*>(w);
          if (!dialog || !dialog->isVisible()) continue;
          dialog->setDirectory(exportTo_);
          static_cast<QDialog*>(dialog)->accept();  // through the public slot
          stage_ = Stage::Exporting;
        }
        return;
      case Stage::Exporting:
        if (VisibleWindowWith("DetailBtn")) {
          Say("exporting");
          stage_ = Stage::Done;
        }
        return;
      case Stage::Done: timer_.stop(); return;
    }
  }

  QTimer timer_;
  Stage stage_ = Stage::Source;
  bool said_ = false;
  bool device_ = false;
  QString backup_, password_, exportTo_;
};

}  // namespace

class ScanDriverPlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "scan_driver.json")
 public:
  QObject* create(const QString&, const QString&) override { return new ScanDriver; }
};

#include "scan_driver_plugin.moc"
