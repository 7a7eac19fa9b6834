// One-line explanations of why a backup or the device could not be opened.
#pragma once

#include <string>

#include "base/status.h"

namespace vesmar::cli {

// Why a backup folder could not be opened, in words.
std::string OpenFailureText(const Status& status);

// Why the device's backup could not be made, in words.
std::string DeviceFailureText(const Status& status);

}  // namespace vesmar::cli
