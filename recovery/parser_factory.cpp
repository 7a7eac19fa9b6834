#include "recovery/parser_factory.h"

#include "recovery/device_recovery.h"
#include "recovery/local_backup_recovery.h"

namespace vesmar {

std::unique_ptr<IPhoneRecoveryParse> CreateParser(int source, BackupReader* backup) {
  std::unique_ptr<IPhoneRecoveryParse> parser;
  if (source == static_cast<int>(ScanSource::Device)) {
    parser = std::make_unique<DeviceRecovery>();
  } else if (source == static_cast<int>(ScanSource::Backup)) {
    parser = std::make_unique<LocalBackupRecovery>();
  } else {
    return nullptr;
  }
  parser->Attach(backup);
  return parser;
}

}  // namespace vesmar
