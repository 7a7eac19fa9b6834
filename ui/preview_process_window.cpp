/*
 * Runs a media file's extraction on a worker thread behind a modal progress window. The worker
 * calls OnProgress, which checks the cancel flag and posts the percentage to the window; when the
 * worker ends it posts extracted, which closes the window with OK or Cancel. A mutex ties the
 * flag, the reports and the cancel question together, so reports wait while the question is open.
 */
#include "ui/preview_process_window.h"

#include <QAbstractButton>
#include <QProgressBar>
#include <QThread>

#include "base/progress.h"
#include "recovery/phone_recovery_parse.h"
#include "results/message_format.h"
#include "toolkit/control_text.h"
#include "ui/message_box.h"
#include "ui/settings.h"

namespace vesmar {

PreviewProcessWindow::PreviewProcessWindow(QWidget* owner, IPhoneRecoveryParse& parser, std::filesystem::path source,
                                           const QString& displayName)
    : PopupWindow(QStringLiteral("xml/PreviewProcessWnd.xml"), owner, QSize(500, 200)),
      parser_(parser),
      source_(std::move(source)) {
  ApplyLanguageSection(QStringLiteral("PreviewProcessWnd"));
  if (auto* cancel = Control<QAbstractButton>(QStringLiteral("BtnCancel"))) {
    connect(cancel, &QAbstractButton::clicked, this, &PreviewProcessWindow::reject);
  }
  SetControlText(Control(QStringLiteral("LblFileName")),
                 QStringLiteral("%1 %2").arg(Settings::Instance().Message(QStringLiteral("MSG0902")), displayName));
  connect(this, &PreviewProcessWindow::progressed, this, &PreviewProcessWindow::ShowPercent, Qt::QueuedConnection);
  connect(this, &PreviewProcessWindow::extracted, this, &PreviewProcessWindow::OnExtracted, Qt::QueuedConnection);
  // The label shows 0% before the thread starts.
  ShowPercent(0);
}

PreviewProcessWindow::~PreviewProcessWindow() {
  // Raising the flag makes the worker stop at its next report; waiting keeps it from outliving the
  // members it writes.
  if (thread_) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      cancel_ = true;
    }
    thread_->wait();
  }
}

int PreviewProcessWindow::Run() {
  thread_ = QThread::create([this] {
    // result_ and out_ are written before extracted is emitted and are read only after that queued
    // signal or after a wait.
    result_ = parser_.ExtractForPreview(source_, out_, &PreviewProcessWindow::OnProgress, this);
    emit extracted();
  });
  thread_->setParent(this);
  thread_->start();
  return ShowModal();
}

int PreviewProcessWindow::OnProgress(void* user, int percent) {
  auto* self = static_cast<PreviewProcessWindow*>(user);
  std::lock_guard<std::mutex> hold(self->lock_);
  // Returning kStopAnswer asks the extraction to stop; returning 0 lets it go on.
  if (self->cancel_) return kStopAnswer;
  emit self->progressed(percent);
  return 0;
}

void PreviewProcessWindow::ShowPercent(int percent) {
  if (auto* bar = Control<QProgressBar>(QStringLiteral("Progress"))) bar->setValue(percent);
  const std::u16string loading = Settings::Instance().Message(QStringLiteral("MSG0901")).toStdU16String();
  SetControlText(Control(QStringLiteral("LblPercent")),
                 QString::fromStdU16String(FormatMessage(u"%s %d%%", {loading, static_cast<std::int64_t>(percent)})));
}

void PreviewProcessWindow::OnExtracted() {
  if (asking_) return;  // the question decides; it closes the window when answered
  done(result_.stopped() ? kCancel : kOk);
}

void PreviewProcessWindow::reject() {
  // Cancel pressed while the question is open does nothing; once the worker has finished, the
  // window simply closes with the result.
  if (asking_ || thread_ == nullptr || thread_->isFinished()) {
    if (!asking_) done(result_.stopped() ? kCancel : kOk);
    return;
  }
  asking_ = true;
  bool cancelled = false;
  {
    // The extraction waits at its next report while the question is open.
    std::unique_lock<std::mutex> hold(lock_);
    cancelled = MessageBox::Show(kBoxQuestion, this, std::nullopt,
                                 Settings::Instance().Message(QStringLiteral("MSG0903")), 550, 200) == kOk;
    cancel_ = cancelled;
  }
  asking_ = false;
  // If cancelled, it waits for the worker to stop at its next report. If not, but the worker
  // finished during the question, its extracted signal was ignored, so the window closes here.
  if (cancelled) {
    thread_->wait();
    done(kCancel);
  } else if (thread_->isFinished()) {
    done(result_.stopped() ? kCancel : kOk);
  }
}

}  // namespace vesmar
