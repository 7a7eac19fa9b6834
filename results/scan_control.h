// The rules of a running scan as the scan page applies them, without a window: the percentage a
// progress report shows, the pause and stop that the scan worker meets at every report, and
// what the end of a scan means.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "base/outcome.h"
#include "base/status.h"

namespace vesmar {

// The percentage shown for the reports of one scan: the first report above 0 starts the scan;
// from then on the display never goes back, never shows less than 2 and never reaches 100 (the
// end of the scan says it is done, not the bar).
class ShownProgress {
 public:
  // The percentage to show after a report of `percent` (on the scan's scale, which may pass
  // 100), or -1 when the display stays as it is.
  int Report(int percent);
  bool Started() const { return shown_ > 0; }
  int Value() const { return shown_; }
  void Reset() { shown_ = 0; }

 private:
  int shown_ = 0;
};

// Pause and stop of a running scan. The scan worker passes the gate at every progress report;
// the window thread holds it (a pause, or while it asks whether to stop) and asks for the stop.
// The window thread never waits here, so the worker may wait for it.
class ScanGate {
 public:
  // Worker: waits while the gate is held; then kStopAnswer when a stop was asked for, else 0.
  int Pass();

  void Hold();
  void Release();
  bool Held() const;
  // Also lets a held worker through, so that it can end.
  void RequestStop();
  bool StopRequested() const;
  // A new scan: open, no stop.
  void Reset();

 private:
  mutable std::mutex mutex_;
  std::condition_variable opened_;
  bool held_ = false;
  bool stop_ = false;
};

// How a scan ended: `opened` is Open's status; `steps` that of the category steps (when it
// opened); `stopRequested` whether the user asked for the stop.
ScanEnd EndOfScan(const Status& opened, const Status& steps, bool stopRequested);

// What the scan page shows once the scan is over.
enum class ResultState {
  Results,       // at least one item: the lists
  NothingFound,  // the scan ran to its end and found nothing
  Stopped,       // stopped before anything was found
  Failed,        // the source could not be read
};

ResultState StateAfterScan(ScanEnd end, std::size_t itemsFound);

// The percentage of the decryption of an encrypted backup, from the scan's reports while Open
// runs the decryption tool (1 when the tool reports its first files, 11 when it is done).
int DecryptionPercent(int scanPercent);

}  // namespace vesmar
