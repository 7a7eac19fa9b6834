/*
 * Lists the devices the USB multiplexer reports and asks each about itself. Each device gets its
 * own connection and lockdown handshake, which are both freed before the next device. The default
 * lockdown domain supplies the text fields, and the backup domain supplies the encryption flag. A
 * device that cannot be reached or paired keeps empty fields and carries the reason in `status`.
 */
#include "device/device_summary.h"

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include "device/plist_ptr.h"

namespace vesmar {

namespace {

void Describe(DeviceSummary& summary) {
  idevice_t device = nullptr;
  if (idevice_new_with_options(&device, summary.udid.c_str(), IDEVICE_LOOKUP_USBMUX) != IDEVICE_E_SUCCESS) {
    summary.status = Status::DeviceUnavailable("the device is no longer listed");
    return;
  }
  lockdownd_client_t lockdown = nullptr;
  const lockdownd_error_t rc = lockdownd_client_new_with_handshake(device, &lockdown, "idevicebackup2");
  if (rc != LOCKDOWN_E_SUCCESS) {
    // The handshake's library code goes into the status, and the device handle is freed here
    // because the common cleanup below is not reached.
    summary.status = Status::DeviceError(rc, "the device refused the lockdown handshake");
    idevice_free(device);
    return;
  }
  plist_t values = nullptr;
  // If the read fails, the four text fields stay empty with no error recorded. Keys that are
  // absent or not text also give empty strings.
  if (lockdownd_get_value(lockdown, nullptr, nullptr, &values) == LOCKDOWN_E_SUCCESS) {
    PlistPtr owned(values);
    auto text = [values](const char* key) { return PlistText(plist_dict_get_item(values, key)).value_or(""); };
    summary.name = text("DeviceName");
    summary.deviceClass = text("DeviceClass");
    summary.productType = text("ProductType");
    summary.productVersion = text("ProductVersion");
  }
  plist_t encrypt = nullptr;
  if (lockdownd_get_value(lockdown, "com.apple.mobile.backup", "WillEncrypt", &encrypt) == LOCKDOWN_E_SUCCESS) {
    PlistPtr owned(encrypt);
    // A value that is not a boolean reads as false.
    summary.willEncrypt = PlistBool(encrypt).value_or(false);
  }
  lockdownd_client_free(lockdown);
  idevice_free(device);
}

}  // namespace

std::vector<DeviceSummary> ListConnectedDevices() {
  std::vector<DeviceSummary> result;
  idevice_info_t* devices = nullptr;
  int count = 0;
  // A failed listing gives the same empty result as no devices.
  if (idevice_get_device_list_extended(&devices, &count) != IDEVICE_E_SUCCESS) return result;
  for (int i = 0; i < count; ++i) {
    // Entries without a UDID or not reached through the multiplexer, such as network devices, are
    // skipped.
    if (!devices[i] || devices[i]->conn_type != CONNECTION_USBMUXD || !devices[i]->udid) continue;
    DeviceSummary summary;
    summary.udid = devices[i]->udid;
    result.push_back(summary);
  }
  idevice_device_list_extended_free(devices);
  // Describing happens after the list is freed. That is why each UDID was already copied into a
  // `std::string`.
  for (auto& summary : result) Describe(summary);
  return result;
}

}  // namespace vesmar
