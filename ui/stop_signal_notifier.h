// SIGTERM and SIGINT to the window program. The handler only writes the signal's number into a
// socket pair (write is async-signal-safe); a socket notifier reads it in the window thread,
// where the orderly stop can run: the scan and the export are stopped the way their stop buttons
// stop them, and the window closes. The same signal again, more than two seconds later, ends the
// program at once by the signal itself (repeats within that time are one signal delivered twice,
// as Ctrl-C reaches a whole process group). A child of ours that must not outlive us (the
// decryption tool) ends with us by its own parent-death signal.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace vesmar {

class StopSignalNotifier : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers; `onSignal` is called once, in the thread of `parent`, with the first
  // signal's number. Only one object may exist at a time.
  explicit StopSignalNotifier(std::function<void(int)> onSignal, QObject* parent = nullptr);
  ~StopSignalNotifier() override;  // puts the default handlers back
  StopSignalNotifier(const StopSignalNotifier&) = delete;
  StopSignalNotifier& operator=(const StopSignalNotifier&) = delete;

  // The first signal that arrived (0: none).
  static int Received();
  // The exit status a program ended by `signal` reports: 128 + its number, as the shells do.
  static int ExitStatusFor(int signal) { return 128 + signal; }

 private:
  void OnReadable();

  std::function<void(int)> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
  bool delivered_ = false;
};

}  // namespace vesmar
