// The sub-commands of vesmar-cli. Each takes the arguments after its name and returns the
// process exit status (base/outcome.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "base/status.h"
#include "recovery/scan_run.h"

namespace vesmar::cli {

using Args = std::vector<std::string>;

int ScanCommand(const Args& args);
int DemoCommand(const Args& args);
int ListCommand(const Args& args);
int DevicesCommand(const Args& args);
// Backs the connected device up and scans the backup into `results`; -1 when it did (then
// `scanned` is the scan's status), else the exit status after reporting why not.
int ScanDevice(const std::optional<std::string>& password, bool json, ScanResults& results, Status& scanned);
int ExportCommand(const Args& args);
int CarveCommand(const Args& args);
int VerifyCommand(const Args& args);

}  // namespace vesmar::cli
