/*
 * Runs one scan on a thread that the first Start creates. The parser gets OnProgress as its
 * callback and is opened with the password. Only when that succeeds do the category steps run,
 * each announced through stepDone, and finished then carries how the run ended. The destructor
 * waits, so the thread never outlives the parser, results and gate it refers to.
 */
#include "ui/scan_worker.h"

#include <QThread>

#include "base/progress.h"

namespace vesmar {

ScanWorker::ScanWorker(IPhoneRecoveryParse& parser, ScanResults& results, std::u16string password, ScanGate& gate,
                       QObject* parent)
    : QObject(parent), parser_(parser), results_(results), password_(std::move(password)), gate_(gate) {}

ScanWorker::~ScanWorker() { Wait(); }

void ScanWorker::Start() {
  // A second Start is ignored, so one worker runs at most one thread.
  if (thread_) return;
  thread_ = QThread::create([this] { Run(); });
  thread_->setParent(this);
  thread_->start();
}

bool ScanWorker::IsRunning() const { return thread_ && !thread_->isFinished(); }

void ScanWorker::Wait() {
  if (thread_) thread_->wait();
}

int ScanWorker::OnProgress(void* user, int percent) {
  auto* self = static_cast<ScanWorker*>(user);
  // A nonzero answer from the gate goes back to the parser unchanged; this is also where the run
  // is held while paused.
  if (const int answer = self->gate_.Pass(); answer != 0) return answer;
  // Repeats are dropped: reports of 5, 5, 6 emit only 5 and 6.
  if (percent != self->lastPercent_) {
    self->lastPercent_ = percent;
    emit self->progress(percent);
  }
  return 0;
}

void ScanWorker::Run() {
  parser_.SetProgressCallback(&ScanWorker::OnProgress, this);
  const Status opened = parser_.Open(password_);
  emit this->opened();
  Status steps;
  if (opened.ok()) steps = RunCategorySteps(parser_, results_, [this](int step) { emit stepDone(step); });
  emit finished(static_cast<int>(EndOfScan(opened, steps, gate_.StopRequested())));
}

}  // namespace vesmar
