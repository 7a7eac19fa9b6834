/*
 * Picks the scan parser by source; a backup parser borrows the caller's BackupReader, and a
 * missing reader yields null.
 */
#include "recovery/parser_factory.h"

#include "recovery/device_recovery.h"
#include "recovery/local_backup_recovery.h"

namespace vesmar {

std::unique_ptr<IPhoneRecoveryParse> CreateParser(ScanSource source, BackupReader* backup) {
  switch (source) {
    case ScanSource::Device: return std::make_unique<DeviceRecovery>();
    case ScanSource::Backup:
      if (!backup) return nullptr;
      return std::make_unique<LocalBackupRecovery>(*backup);
  }
  return nullptr;
}

}  // namespace vesmar
