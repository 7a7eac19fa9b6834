// One scan on a thread of its own: Open, then the category steps. It reports through signals,
// which reach the window thread queued; it never waits for the window thread, only at the gate
// that holds it while the scan is paused.
#pragma once

#include <QObject>

#include <memory>
#include <string>

#include "recovery/phone_recovery_parse.h"
#include "recovery/scan_run.h"
#include "results/scan_control.h"

class QThread;

namespace vesmar {

class ScanWorker : public QObject {
  Q_OBJECT
 public:
  // `parser`, `results` and `gate` must outlive the run; `results` is written step by step, and
  // a step's containers are the window thread's once stepDone(step) has arrived.
  ScanWorker(IPhoneRecoveryParse& parser, ScanResults& results, std::u16string password, ScanGate& gate,
             QObject* parent = nullptr);
  ~ScanWorker() override;  // waits for the run to end

  void Start();
  bool IsRunning() const;
  // Blocks until the run has ended.
  void Wait();

 signals:
  // A new percentage on the scan's scale (only when it changed).
  void progress(int percent);
  // Open returned (a decryption is over).
  void opened();
  // Step `step` (0-8) ran to its end.
  void stepDone(int step);
  // The run is over; how it ended (a ScanEnd).
  void finished(int scanEnd);

 private:
  static int OnProgress(void* user, int percent);
  void Run();

  IPhoneRecoveryParse& parser_;
  ScanResults& results_;
  std::u16string password_;
  ScanGate& gate_;
  int lastPercent_ = -1;
  QThread* thread_ = nullptr;
};

}  // namespace vesmar
