#include "ui/stop_signal_notifier.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

namespace vesmar {

namespace {

int g_fds[2] = {-1, -1};  // [0] read by the window thread, [1] written by the handler
volatile std::sig_atomic_t g_signal = 0;
std::atomic<std::int64_t> g_firstMs{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "used in a signal handler");

constexpr std::int64_t kRepeatMs = 2000;

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void OnStopSignal(int sig) {
  const int savedErrno = errno;
  if (g_signal == 0) {
    g_signal = sig;
    g_firstMs = NowMs();
    const unsigned char byte = static_cast<unsigned char>(sig);
    if (g_fds[1] >= 0) {
      const ssize_t written = ::write(g_fds[1], &byte, 1);
      (void)written;  // a full pair already holds a wake-up
    }
    errno = savedErrno;
    return;
  }
  if (NowMs() - g_firstMs <= kRepeatMs) {
    errno = savedErrno;
    return;
  }
  // Asked again while the stop is still under way: end now.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

void SetHandler(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // the window's own reads and waits carry on; the notifier hears it
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

StopSignalNotifier::StopSignalNotifier(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
    g_fds[0] = g_fds[1] = -1;
    return;  // without the pair the signals keep their default: the program ends at once
  }
  notifier_ = new QSocketNotifier(g_fds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &StopSignalNotifier::OnReadable);
  SetHandler(&OnStopSignal);
}

StopSignalNotifier::~StopSignalNotifier() {
  if (!notifier_) return;
  SetHandler(SIG_DFL);
  delete notifier_;
  ::close(g_fds[0]);
  ::close(g_fds[1]);
  g_fds[0] = g_fds[1] = -1;
}

int StopSignalNotifier::Received() { return static_cast<int>(g_signal); }

void StopSignalNotifier::OnReadable() {
  unsigned char byte = 0;
  while (::read(g_fds[0], &byte, 1) == 1) {
  }
  if (delivered_ || g_signal == 0) return;
  delivered_ = true;
  if (onSignal_) onSignal_(static_cast<int>(g_signal));
}

}  // namespace vesmar
