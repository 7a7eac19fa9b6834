// The device page: whether the device support is there, waiting for a device, the device found
// with its name and the scan button; after the scan button, the password of a device that
// encrypts its backups. The checks run on a watcher thread every second.
#pragma once

#include <QString>

#include <functional>
#include <string>

#include "device/device_page_logic.h"
#include "ui/skinned_page.h"

class QThread;
class QTimer;

namespace vesmar {

class DeviceWatcher;

class DevicePage : public SkinnedPage {
  Q_OBJECT
 public:
  // The process's device driver and the check for the USB multiplexer.
  explicit DevicePage(QWidget* parent = nullptr);
  DevicePage(QWidget* parent, IDeviceDriver& driver, std::function<bool()> softwareInstalled, int pollMs);
  ~DevicePage() override;  // waits for the watcher's current work

  DevicePageTab Tab() const { return tab_; }

  // A scan failed to open its source: MSG0201 in an error box ("\n" written as two characters
  // becomes a line break).
  void ShowScanError();
  // After a device scan: the driver lets the device go, and the next check connects it again.
  void OnScanEnded();

 signals:
  // The scan button was clicked and the device is ready; the password it was given (if any).
  void scanRequested(const std::u16string& password);

 private:
  void OnStateChanged(int tab, const QString& description, bool willEncrypt);
  void OnScanClicked();
  void OnScanClickResult(int result, const QString& password);
  void Poll();

  QThread* thread_;
  DeviceWatcher* watcher_;
  QTimer* timer_;
  DevicePageTab tab_ = DevicePageTab::NoSoftware;
  bool willEncrypt_ = false;
  bool busy_ = false;  // the watcher has work it has not reported yet
};

}  // namespace vesmar
