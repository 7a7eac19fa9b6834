// The device page's work with the device driver, on a thread of its own: the once-a-second
// check, the scan button's password change and the disconnect after a scan all talk to the
// device, which can take seconds, so the window never waits for them. One at a time, in order.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "device/device_page_logic.h"

namespace vesmar {

class DeviceWatcher : public QObject {
  Q_OBJECT
 public:
  DeviceWatcher(IDeviceDriver& driver, std::function<bool()> softwareInstalled);

  // Each runs on the watcher's thread when invoked queued, and reports with a signal.
  Q_INVOKABLE void Initialise();
  Q_INVOKABLE void Tick();
  Q_INVOKABLE void Retry();
  // The scan button: the password typed for a device that encrypts its backups (asked by the
  // window before), or none when it did not ask.
  Q_INVOKABLE void ScanClicked(bool asked, const QString& password);
  Q_INVOKABLE void Disconnect();

 signals:
  // tab: a DevicePageTab.
  void stateChanged(int tab, const QString& description, bool willEncrypt);
  // result: a DevicePageLogic::ScanClick; the password to scan with.
  void scanClicked(int result, const QString& password);

 private:
  void Report();

  IDeviceDriver& driver_;
  DevicePageLogic logic_;
};

}  // namespace vesmar
