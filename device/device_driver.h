// What the device page needs of the device driver; DeviceBackup is the product's one.
#pragma once

#include <string>

#include "base/status.h"

namespace vesmar {

class IDeviceDriver {
 public:
  virtual ~IDeviceDriver() = default;
  virtual bool HasDevice() const = 0;  // a device handle is held
  virtual bool IsDevicePresent() = 0;  // the USB multiplexer lists a device
  virtual bool Finished() const = 0;   // no backup is running
  virtual Status Connect(bool& willEncrypt) = 0;
  virtual void Disconnect() = 0;
  virtual Status GetDeviceName(std::string& name) = 0;
  virtual Status GetDeviceClass(std::string& deviceClass) = 0;
  virtual Status GetProductVersion(std::string& version) = 0;
  virtual Status ChangePassword(const std::string& password) = 0;
};

}  // namespace vesmar
