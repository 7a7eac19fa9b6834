// What the program shows for the status an operation ended with: the command line's exit status
// and the scan page's reaction to a scan that ended. The numbers and choices are derived here and
// nowhere else.
#pragma once

#include "base/status.h"

namespace vesmar {

// Exit statuses of the command-line programs.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitWrongPassword = 3;
inline constexpr int kExitUsage = 64;  // the arguments were wrong; no operation ran

// 0 when ok, 3 for a wrong or missing backup password, 1 for every other failure (a stop too:
// the work was not done).
int ExitStatusOf(const Status& status);

// How the scan page ends a scan whose opening or steps ended with a status.
enum class ScanEnd {
  Finished,          // ok: the results are shown with the recovery tool bar
  QuietEnd,          // stopped by the user (a device that went away after a stop too): no message
  AskPasswordAgain,  // wrong password: the backup page asks for it again
  ShowFailure,       // anything else: the failure message box
};
// `stopRequested`: the user asked for the stop. A device that went away without being asked to
// stop was unplugged or failed, which the user must be told about.
ScanEnd ScanEndOf(const Status& status, bool stopRequested);

}  // namespace vesmar
