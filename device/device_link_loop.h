// The exchange that follows a "Backup" or "ChangePassword" request: the device sends
// device-link messages, the computer carries each out on the backup folder and answers.
#pragma once

#include <filesystem>

#include "base/status.h"
#include "device/device_link_channel.h"
#include "device/device_link_context.h"

namespace vesmar {

// Runs the exchange until the device disconnects or reports its result. `root` is the folder
// the device's names are resolved under; empty for a request that moves no files (file
// transfers, listings and folder creation are then ignored). Ok; DeviceUnavailable when a stop
// was requested or the device went silent or away; DeviceError with the device's own code when
// it ended the exchange with one, or the failure of a status reply; Stopped when the progress
// callback asked to stop.
Status RunDeviceLinkLoop(IDeviceLinkChannel& channel, const std::filesystem::path& root, const LinkContext& context);

}  // namespace vesmar
