// Ctrl-C (SIGINT) and SIGTERM during a scan or an export: the work stops at its next progress
// report, as a stop of the user does, so the decryption tool is ended and the plain copy and
// partial files are removed before the program exits. The same signal again, more than two
// seconds later, ends the program at once (repeats within that time are one signal delivered
// twice, as to a whole process group).
#pragma once

namespace vesmar::cli {

// `onStop`, when given, is called from the signal handler: it must be async-signal-safe.
void InstallStopSignals(void (*onStop)() = nullptr);
bool StopRequested();
// The signal that asked for the stop (0 when none).
int StopSignal();

}  // namespace vesmar::cli
