// The result of an operation: ok, or what kind of failure it met and a message saying where.
// Operations return it instead of bare numbers, so that a stop asked for by the user can never be
// mistaken for an error of the system (both used to be small integers) and each layer can tell
// what failed without knowing who made the number.
//
// An ok Status is one null pointer: returning it costs what returning an int does.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace vesmar {

class [[nodiscard]] Status {
 public:
  enum class Kind : std::uint8_t {
    Ok,
    InvalidArgument,    // the caller asked for something that cannot be done (no path, bad usage)
    InvalidData,        // the bytes are not what they must be: not a database, a damaged manifest, a failed check
    Truncated,          // a file or stream ends before the length it must have
    NotFound,           // a file or table the operation needs is not there
    IoError,            // the system refused an open, read or write; errorNumber() holds its errno
    WrongPassword,      // the backup's password is wrong or missing
    Stopped,            // the user asked to stop (a progress answer or a stop request)
    DeviceUnavailable,  // no device, it went silent or away, or one of its services is missing
    DeviceError,        // the device refused or reported a failure; errorNumber() holds its code
  };

  Status() = default;
  Status(const Status& other) : rep_(other.rep_ ? std::make_unique<Rep>(*other.rep_) : nullptr) {}
  Status& operator=(const Status& other) {
    if (this != &other) rep_ = other.rep_ ? std::make_unique<Rep>(*other.rep_) : nullptr;
    return *this;
  }
  Status(Status&&) noexcept = default;
  Status& operator=(Status&&) noexcept = default;
  ~Status() = default;

  static Status Ok() { return Status(); }
  static Status InvalidArgument(std::string message) { return {Kind::InvalidArgument, 0, std::move(message)}; }
  static Status InvalidData(std::string message) { return {Kind::InvalidData, 0, std::move(message)}; }
  static Status Truncated(std::string message) { return {Kind::Truncated, 0, std::move(message)}; }
  static Status NotFound(std::string message) { return {Kind::NotFound, 0, std::move(message)}; }
  // `errorNumber` is the errno the system gave; 0 is taken as EIO (a failure with no reason given).
  static Status IoError(int errorNumber, std::string message);
  static Status WrongPassword(std::string message = {}) { return {Kind::WrongPassword, 0, std::move(message)}; }
  static Status Stopped() { return {Kind::Stopped, 0, {}}; }
  static Status DeviceUnavailable(std::string message) { return {Kind::DeviceUnavailable, 0, std::move(message)}; }
  static Status DeviceError(int code, std::string message) { return {Kind::DeviceError, code, std::move(message)}; }

  bool ok() const { return rep_ == nullptr; }
  Kind kind() const { return rep_ ? rep_->kind : Kind::Ok; }
  bool Is(Kind kind) const { return this->kind() == kind; }
  bool stopped() const { return Is(Kind::Stopped); }
  // The errno of an IoError, the device's code of a DeviceError; 0 for every other kind.
  int errorNumber() const { return rep_ ? rep_->code : 0; }
  // Where and what, without the kind: "/path/sms.db: not an SQLite 3 database". Empty when ok.
  const std::string& message() const;
  // For people and logs: the kind, the message and, for an IoError, the system's text of its errno.
  std::string ToString() const;

  // The same failure with `context` put before its message ("reading Manifest.db: ...").
  Status WithContext(std::string_view context) const;

  // Says at the call that a failure is of no consequence there (the result is dropped on purpose).
  void IgnoreError() const {}

 private:
  struct Rep {
    Kind kind;
    int code;
    std::string message;
  };
  Status(Kind kind, int code, std::string message) : rep_(std::make_unique<Rep>(Rep{kind, code, std::move(message)})) {}

  std::unique_ptr<Rep> rep_;
};

// The kind's name for messages and test output ("ok", "invalid data", "I/O error", ...).
std::string_view KindName(Status::Kind kind);

std::ostream& operator<<(std::ostream& out, const Status& status);
std::ostream& operator<<(std::ostream& out, Status::Kind kind);

}  // namespace vesmar
