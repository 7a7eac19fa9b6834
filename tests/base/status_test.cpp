#include "base/status.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "base/outcome.h"
#include "base/progress.h"

namespace vesmar {
namespace {

using K = Status::Kind;

// What an operation returns on its fast path must stay as cheap as an int.
static_assert(sizeof(Status) == sizeof(void*));

TEST(StatusTest, CarriesKindErrnoAndMessageThroughCopiesAndContext) {
  const Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.kind(), K::Ok);
  EXPECT_EQ(ok.ToString(), "ok");

  const Status failed = Status::IoError(ENOENT, "cannot open /x/sms.db");
  Status copy = failed;
  EXPECT_EQ(copy.kind(), K::IoError);
  EXPECT_EQ(copy.errorNumber(), ENOENT);
  EXPECT_EQ(copy.ToString(), "I/O error: cannot open /x/sms.db: No such file or directory");
  copy = ok;  // a failure assigned over does not linger
  EXPECT_TRUE(copy.ok());
  EXPECT_EQ(failed.errorNumber(), ENOENT);

  // A failure without a reason from the system still is one.
  EXPECT_EQ(Status::IoError(0, "write").errorNumber(), EIO);

  const Status inContext = Status::DeviceError(105, "refused").WithContext("backup");
  EXPECT_EQ(inContext.kind(), K::DeviceError);
  EXPECT_EQ(inContext.errorNumber(), 105);
  EXPECT_EQ(inContext.message(), "backup: refused");
  EXPECT_TRUE(Status().WithContext("anything").ok());
}

// The stop and the error that both used to be 2 are two kinds now.
TEST(StatusTest, AStopIsNeverAnError) {
  EXPECT_TRUE(StatusOfAnswer(kStopAnswer).stopped());
  EXPECT_TRUE(StatusOfAnswer(-1).stopped());
  EXPECT_TRUE(StatusOfAnswer(0).ok());
  const Status missing = Status::IoError(ENOENT, "gone");
  EXPECT_FALSE(missing.stopped());
  EXPECT_NE(ScanEndOf(missing, false), ScanEndOf(Status::Stopped(), false));
  EXPECT_NE(ExitStatusOf(Status::WrongPassword()), ExitStatusOf(missing));
}

// The numbers and choices the program shows are made from the kind, here and nowhere else.
TEST(OutcomeTest, ExitStatusAndScanEndOfEveryKind) {
  struct Case {
    Status status;
    int exit;
    ScanEnd end;
  };
  const Case cases[] = {
      {Status(), kExitOk, ScanEnd::Finished},
      {Status::Stopped(), kExitFailure, ScanEnd::QuietEnd},
      {Status::DeviceUnavailable("gone"), kExitFailure, ScanEnd::ShowFailure},  // unplugged, not stopped
      {Status::WrongPassword(), kExitWrongPassword, ScanEnd::AskPasswordAgain},
      {Status::InvalidArgument("x"), kExitFailure, ScanEnd::ShowFailure},
      {Status::InvalidData("x"), kExitFailure, ScanEnd::ShowFailure},
      {Status::Truncated("x"), kExitFailure, ScanEnd::ShowFailure},
      {Status::NotFound("x"), kExitFailure, ScanEnd::ShowFailure},
      {Status::IoError(ENOSPC, "x"), kExitFailure, ScanEnd::ShowFailure},
      {Status::DeviceError(-3, "x"), kExitFailure, ScanEnd::ShowFailure},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExitStatusOf(c.status), c.exit) << c.status;
    EXPECT_EQ(ScanEndOf(c.status, false), c.end) << c.status;
  }
  // After the user's stop a device that went away is part of the stop.
  EXPECT_EQ(ScanEndOf(Status::DeviceUnavailable("gone"), true), ScanEnd::QuietEnd);
  EXPECT_EQ(ScanEndOf(Status::InvalidData("x"), true), ScanEnd::ShowFailure);
  EXPECT_EQ(kExitUsage, 64);
}

}  // namespace
}  // namespace vesmar
