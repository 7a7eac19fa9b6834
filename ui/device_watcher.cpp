/*
 * A queued-call front for DevicePageLogic. Each invokable runs one logic step and then reports the
 * tab, description and encryption flag through stateChanged. ScanClicked first emits scanClicked
 * with the logic's verdict and password. Disconnect calls the driver and reports nothing.
 */
#include "ui/device_watcher.h"

namespace vesmar {

DeviceWatcher::DeviceWatcher(IDeviceDriver& driver, std::function<bool()> softwareInstalled)
    : driver_(driver), logic_(driver, std::move(softwareInstalled)) {}

void DeviceWatcher::Report() {
  emit stateChanged(static_cast<int>(logic_.tab()), QString::fromStdU16String(logic_.description()),
                    logic_.willEncrypt());
}

void DeviceWatcher::Initialise() {
  logic_.Initialise();
  Report();
}

void DeviceWatcher::Tick() {
  logic_.Tick();
  Report();
}

void DeviceWatcher::Retry() {
  logic_.OnRetryClick();
  Report();
}

void DeviceWatcher::ScanClicked(bool asked, const QString& password) {
  std::u16string scanPassword;
  const auto result = logic_.OnScanClick(
      [&]() -> std::optional<std::u16string> {
        if (!asked) return std::nullopt;
        return password.toStdU16String();
      },
      scanPassword);
  emit scanClicked(static_cast<int>(result), QString::fromStdU16String(scanPassword));
  Report();
}

void DeviceWatcher::Disconnect() { driver_.Disconnect(); }

}  // namespace vesmar
