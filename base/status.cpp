#include "base/status.h"

#include <cerrno>
#include <ostream>
#include <system_error>

namespace vesmar {

Status Status::IoError(int errorNumber, std::string message) {
  return {Kind::IoError, errorNumber != 0 ? errorNumber : EIO, std::move(message)};
}

const std::string& Status::message() const {
  static const std::string kNone;
  return rep_ ? rep_->message : kNone;
}

std::string Status::ToString() const {
  if (ok()) return "ok";
  std::string text(KindName(kind()));
  if (!rep_->message.empty()) text += ": " + rep_->message;
  if (kind() == Kind::IoError) text += ": " + std::generic_category().message(rep_->code);
  if (kind() == Kind::DeviceError) text += " (code " + std::to_string(rep_->code) + ")";
  return text;
}

Status Status::WithContext(std::string_view context) const {
  if (ok()) return {};
  std::string message(context);
  if (!rep_->message.empty()) message += ": " + rep_->message;
  return {rep_->kind, rep_->code, std::move(message)};
}

std::string_view KindName(Status::Kind kind) {
  using K = Status::Kind;
  switch (kind) {
    case K::Ok: return "ok";
    case K::InvalidArgument: return "invalid argument";
    case K::InvalidData: return "invalid data";
    case K::Truncated: return "truncated";
    case K::NotFound: return "not found";
    case K::IoError: return "I/O error";
    case K::WrongPassword: return "wrong password";
    case K::Stopped: return "stopped";
    case K::DeviceUnavailable: return "device unavailable";
    case K::DeviceError: return "device error";
  }
  return "unknown";
}

std::ostream& operator<<(std::ostream& out, const Status& status) { return out << status.ToString(); }
std::ostream& operator<<(std::ostream& out, Status::Kind kind) { return out << KindName(kind); }

}  // namespace vesmar
