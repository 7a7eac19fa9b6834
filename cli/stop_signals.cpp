#include "cli/stop_signals.h"

#include <signal.h>
#include <time.h>

#include <csignal>

namespace vesmar::cli {

namespace {

volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_firstSecond = 0;
void (*volatile g_onStop)() = nullptr;

// A signal often arrives twice at once (Ctrl-C reaches the whole process group; wrappers such as
// timeout pass it on to their group as well): repeats within this time count as the first.
constexpr long kRepeatSeconds = 2;

long NowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  return static_cast<long>(now.tv_sec) + 1;
}

void OnStopSignal(int sig) {
  if (g_signal == 0) {
    g_signal = sig;
    g_firstSecond = static_cast<std::sig_atomic_t>(NowSeconds());
    if (g_onStop) g_onStop();
    return;
  }
  if (NowSeconds() - g_firstSecond <= kRepeatSeconds) return;
  // Asked again later: a program stuck outside the progress reports still ends.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

}  // namespace

void InstallStopSignals(void (*onStop)()) {
  g_onStop = onStop;
  struct sigaction sa {};
  sa.sa_handler = &OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read returns and the loop hears the stop
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool StopRequested() { return g_signal != 0; }
int StopSignal() { return static_cast<int>(g_signal); }

}  // namespace vesmar::cli
