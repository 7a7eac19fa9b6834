#include "base/outcome.h"

namespace vesmar {

int ExitStatusOf(const Status& status) {
  if (status.ok()) return kExitOk;
  if (status.Is(Status::Kind::WrongPassword)) return kExitWrongPassword;
  return kExitFailure;
}

ScanEnd ScanEndOf(const Status& status, bool stopRequested) {
  switch (status.kind()) {
    case Status::Kind::Ok: return ScanEnd::Finished;
    case Status::Kind::Stopped: return ScanEnd::QuietEnd;
    case Status::Kind::DeviceUnavailable: return stopRequested ? ScanEnd::QuietEnd : ScanEnd::ShowFailure;
    case Status::Kind::WrongPassword: return ScanEnd::AskPasswordAgain;
    default: return ScanEnd::ShowFailure;
  }
}

}  // namespace vesmar
