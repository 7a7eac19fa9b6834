/*
 * Applies the rules of a running scan. ShownProgress turns raw reports into a bar value that only
 * moves forward, within 2 to 99. ScanGate is a pair of flags under one mutex, with a condition
 * variable that the worker blocks on in Pass. The free functions map the statuses of Open and the
 * steps to a ScanEnd and a ResultState, and map reports made during decryption to 0 to 100.
 */
#include "results/scan_control.h"

#include <algorithm>

#include "base/progress.h"

namespace vesmar {

namespace {

// Open's reports for an encrypted backup: 1 at the tool's first count, then 10 more for the run.
constexpr int kDecryptionFirst = 1;
constexpr int kDecryptionWidth = 10;

}  // namespace

// Example: from 0, a report of 1 clamps to 2 and returns 2. A second report of 1 returns -1. A
// report of 150 returns 99, and a later 120 returns -1, because the clamp makes it 99 again.
int ShownProgress::Report(int percent) {
  if (percent <= shown_) return -1;
  const int shown = std::clamp(percent, 2, 99);
  if (shown <= shown_) return -1;
  shown_ = shown;
  return shown;
}

int ScanGate::Pass() {
  std::unique_lock lock(mutex_);
  // RequestStop also clears held_, so a stop gets through a paused gate as well.
  opened_.wait(lock, [this] { return !held_ || stop_; });
  return stop_ ? kStopAnswer : 0;
}

void ScanGate::Hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void ScanGate::Release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  // Every waiter is woken after the lock is released, and each one checks the predicate again.
  opened_.notify_all();
}

bool ScanGate::Held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void ScanGate::RequestStop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    held_ = false;
  }
  opened_.notify_all();
}

bool ScanGate::StopRequested() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

void ScanGate::Reset() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
    stop_ = false;
  }
  opened_.notify_all();
}

ScanEnd EndOfScan(const Status& opened, const Status& steps, bool stopRequested) {
  // A failed Open decides the end by itself; the steps' status counts only when Open succeeded.
  return ScanEndOf(opened.ok() ? steps : opened, stopRequested);
}

ResultState StateAfterScan(ScanEnd end, std::size_t itemsFound) {
  // When anything was found, the lists are shown however the scan ended, even if it failed or was
  // stopped.
  if (itemsFound > 0) return ResultState::Results;
  switch (end) {
    case ScanEnd::Finished: return ResultState::NothingFound;
    case ScanEnd::QuietEnd: return ResultState::Stopped;
    case ScanEnd::AskPasswordAgain:
    case ScanEnd::ShowFailure: return ResultState::Failed;
  }
  // Reached only for a value outside the listed enumerators.
  return ResultState::Failed;
}

int DecryptionPercent(int scanPercent) {
  // Example: 1 gives 0, 6 gives 50 and 11 gives 100. 16 is clamped to 100, and 0 gives -10, which
  // is clamped to 0.
  return std::clamp((scanPercent - kDecryptionFirst) * 100 / kDecryptionWidth, 0, 100);
}

}  // namespace vesmar
