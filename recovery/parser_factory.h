// Makes the parser of a scan for its source.
#pragma once

#include <memory>

#include "recovery/backup_reader.h"
#include "recovery/phone_recovery_parse.h"
#include "recovery/scan_source.h"

namespace vesmar {

// The device's parser (`backup` is not used), or the parser of the backup held by `backup`, which
// must outlive it. Null for a backup source without a backup object, or a source of no kind.
std::unique_ptr<IPhoneRecoveryParse> CreateParser(ScanSource source, BackupReader* backup);

}  // namespace vesmar
