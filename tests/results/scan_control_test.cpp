// The scan page's rules without a window: shown progress, pause and stop at the worker's
// reports, how a scan ended, and the counts of the category tree.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "base/progress.h"
#include "results/category_counts.h"
#include "results/scan_control.h"

namespace vesmar {
namespace {

using namespace std::chrono_literals;

// Report returns the value to show, or -1 to leave the bar as it is. Started turns true with the
// first positive report. A value equal to the current one also gives -1, as the second 5 shows.
TEST(ScanControlTest, ShownProgressStartsAtTheFirstReportAndNeverGoesBack) {
  struct Case {
    int report, shown;
  };
  // Open reports 0, then 1; the bar starts at 2, ignores what goes back, stops at 99.
  const Case cases[] = {{0, -1}, {1, 2}, {2, -1}, {5, 5}, {4, -1}, {5, -1}, {98, 98}, {99, 99}, {100, -1}, {140, -1}};
  ShownProgress shown;
  EXPECT_FALSE(shown.Started());
  for (const auto& c : cases) {
    EXPECT_EQ(shown.Report(c.report), c.shown) << "report " << c.report;
    EXPECT_EQ(shown.Started(), c.report > 0);
  }
  EXPECT_EQ(shown.Value(), 99);
  shown.Reset();
  EXPECT_FALSE(shown.Started());
  // A decryption that never reports its files starts the scan with its final report.
  EXPECT_EQ(shown.Report(0), -1);
  EXPECT_EQ(shown.Report(10), 10);
  EXPECT_TRUE(shown.Started());
}

// Pass returns 0 when the gate is open and kStopAnswer after a stop. Hold makes Pass block until
// Release or RequestStop, and both end the hold. The 50 ms wait gives the worker time to reach
// Pass, so an answer still at -1 shows it blocked.
TEST(ScanControlTest, HeldGateKeepsTheWorkerUntilReleasedOrStopped) {
  ScanGate gate;
  EXPECT_EQ(gate.Pass(), 0);

  for (const bool stop : {false, true}) {
    gate.Reset();
    gate.Hold();
    std::atomic<int> answer = -1;
    std::thread worker([&] { answer = gate.Pass(); });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(answer.load(), -1) << "the worker passed a held gate";
    stop ? gate.RequestStop() : gate.Release();
    worker.join();
    EXPECT_EQ(answer.load(), stop ? kStopAnswer : 0);
    EXPECT_FALSE(gate.Held());
    EXPECT_EQ(gate.StopRequested(), stop);
  }
  // A stop stays until the next scan resets the gate.
  EXPECT_EQ(gate.Pass(), kStopAnswer);
  gate.Reset();
  EXPECT_EQ(gate.Pass(), 0);
}

// A Stopped status ends quietly, and so does a lost device after a stop. A wrong password asks
// again. Other errors show a failure, including a lost device without a stop and ENOENT.
TEST(ScanControlTest, EndOfScanFromTheResults) {
  struct Case {
    Status open, steps;
    bool stopRequested;
    ScanEnd end;
  };
  const Case cases[] = {
      {Status(), Status(), false, ScanEnd::Finished},
      {Status(), Status::Stopped(), true, ScanEnd::QuietEnd},
      {Status::Stopped(), Status(), true, ScanEnd::QuietEnd},
      {Status::WrongPassword(), Status(), false, ScanEnd::AskPasswordAgain},
      {Status::DeviceUnavailable("gone"), Status(), true, ScanEnd::QuietEnd},
      {Status::DeviceUnavailable("gone"), Status(), false, ScanEnd::ShowFailure},  // unplugged, not stopped
      {Status::InvalidData("manifest"), Status(), false, ScanEnd::ShowFailure},
      {Status::IoError(ENOENT, "sms.db"), Status(), false, ScanEnd::ShowFailure},  // not a stop
      {Status(), Status::IoError(EIO, "read"), false, ScanEnd::ShowFailure},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EndOfScan(c.open, c.steps, c.stopRequested), c.end) << c.open << " " << c.steps;
  }
  // A finished or quietly ended scan with rows shows results. With no rows, a finished scan is
  // NothingFound and a quiet end is Stopped; a failure is Failed.
  EXPECT_EQ(StateAfterScan(ScanEnd::Finished, 3), ResultState::Results);
  EXPECT_EQ(StateAfterScan(ScanEnd::QuietEnd, 1), ResultState::Results);
  EXPECT_EQ(StateAfterScan(ScanEnd::Finished, 0), ResultState::NothingFound);
  EXPECT_EQ(StateAfterScan(ScanEnd::QuietEnd, 0), ResultState::Stopped);
  EXPECT_EQ(StateAfterScan(ScanEnd::ShowFailure, 0), ResultState::Failed);
}

// The tool's step count maps to 0 up to step 1, 50 at step 6, and 100 from step 11 on.
TEST(ScanControlTest, DecryptionPercentCoversTheToolsRun) {
  EXPECT_EQ(DecryptionPercent(0), 0);
  EXPECT_EQ(DecryptionPercent(1), 0);
  EXPECT_EQ(DecryptionPercent(6), 50);
  EXPECT_EQ(DecryptionPercent(11), 100);
  EXPECT_EQ(DecryptionPercent(30), 100);
}

// Counts stay 0 until CompleteCategory. Messages counts messages, 3 plus 2, while TreeCount counts
// the two conversation rows. Contacts gives 0 because no contacts were added. The node text adds
// the count in parentheses.
TEST(ScanControlTest, ConversationCategoriesCountTheirMessages) {
  ScanResultsModel model;
  auto& raw = model.Raw();
  raw.messages[1].resize(3);
  raw.messages[7].resize(2);
  raw.whatsApp[4].resize(5);
  raw.notes.resize(4);
  EXPECT_EQ(CategoryNodeCount(model, RecoveryCategory::Messages), 0u);  // not completed yet
  for (auto c :
       {RecoveryCategory::Messages, RecoveryCategory::WhatsApp, RecoveryCategory::Notes, RecoveryCategory::Contacts}) {
    model.CompleteCategory(c);
  }
  EXPECT_EQ(model.TreeCount(RecoveryCategory::Messages), 2u);  // two conversation rows
  EXPECT_EQ(CategoryNodeCount(model, RecoveryCategory::Messages), 5u);
  EXPECT_EQ(CategoryNodeCount(model, RecoveryCategory::WhatsApp), 5u);
  EXPECT_EQ(CategoryNodeCount(model, RecoveryCategory::Notes), 4u);
  EXPECT_EQ(CategoryNodeCount(model, RecoveryCategory::Contacts), 0u);
  EXPECT_EQ(CategoryNodeText(RecoveryCategory::MessagesAttachments, 12), u"Messages Attachments (12)");
  EXPECT_EQ(CategoryNodeText(RecoveryCategory::CameraRoll, 0), u"Camera Roll (0)");
}

}  // namespace
}  // namespace vesmar
