/*
 * Turns a failed Status into a one-line reason for the user. A few kinds get fixed wording, and
 * the rest get a prefix followed by the status's own message, or by its full ToString for I/O and
 * device errors.
 */
#include "cli/open_messages.h"

namespace vesmar::cli {

namespace {

// The status's own message, with the system's reason for an I/O error.
std::string Detail(const Status& status) {
  // An empty message would leave the caller's prefix with nothing after it, so ToString is used
  // then as well.
  if (status.Is(Status::Kind::IoError) || status.Is(Status::Kind::DeviceError) || status.message().empty())
    return status.ToString();
  return status.message();
}

}  // namespace

std::string OpenFailureText(const Status& status) {
  switch (status.kind()) {
    case Status::Kind::WrongPassword: return "wrong backup password";
    case Status::Kind::Stopped: return "stopped";
    case Status::Kind::DeviceUnavailable: return "no device is connected, or it stopped answering";
    default: return "the backup cannot be opened: " + Detail(status);
  }
}

std::string DeviceFailureText(const Status& status) {
  switch (status.kind()) {
    case Status::Kind::Stopped: return "stopped";
    case Status::Kind::DeviceUnavailable:
      return "the device backup ended early: the device stopped answering, was unplugged or cancelled it";
    default: return "the device backup failed: " + Detail(status);
  }
}

}  // namespace vesmar::cli
