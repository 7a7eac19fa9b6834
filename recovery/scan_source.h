// Where a scan reads from.
#pragma once

namespace vesmar {

enum class ScanSource : int {
  Device = 0,  // the connected device, of which a fresh full backup is made first
  Backup = 1,  // a backup folder on this computer
};

}  // namespace vesmar
