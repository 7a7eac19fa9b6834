// Result codes shared by the recovery operations.
#pragma once

#include "base/status.h"

namespace vesmar::result {

inline constexpr int kOk = 0;
inline constexpr int kStopped = 2;                 // a progress answer asked to stop
inline constexpr int kShortRead = 30;              // a file or source shorter than needed
inline constexpr int kInvalid = 87;                // bad argument, missing/unopenable file, failed check
inline constexpr int kWrongPassword = -110;        // encrypted backup, wrong password
inline constexpr int kDeviceGone = -1;             // device silent, missing, or a client missing
inline constexpr int kManifestUnreadable = 6009;   // Manifest.mbdb could not be opened
inline constexpr int kManifestQueryFailed = 1006;  // Manifest.db query failed

// The number an older caller expects for a status, while callers move to Status.
inline int LegacyCode(const Status& status) {
  switch (status.kind()) {
    case Status::Kind::Ok: return kOk;
    case Status::Kind::Stopped: return kStopped;
    case Status::Kind::Truncated: return kShortRead;
    case Status::Kind::IoError:
    case Status::Kind::DeviceError: return status.errorNumber();
    case Status::Kind::WrongPassword: return kWrongPassword;
    case Status::Kind::DeviceUnavailable: return kDeviceGone;
    default: return kInvalid;
  }
}

}  // namespace vesmar::result
