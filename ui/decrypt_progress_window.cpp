/*
 * A progress popup that cannot simply be dismissed while decryption runs. Until Finish sets
 * finished_, Stop, Escape and the close button only emit stopRequested; after that, reject and
 * closeEvent fall through to PopupWindow.
 */
#include "ui/decrypt_progress_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QProgressBar>

#include "toolkit/control_text.h"

namespace vesmar {

DecryptProgressWindow::DecryptProgressWindow(QWidget* owner)
    : PopupWindow(QStringLiteral("xml/DecryptProgressWnd.xml"), owner, QSize(480, 200)) {
  ApplyLanguageSection(QStringLiteral("DecryptProgressWnd"));
  if (auto* stop = Control<QAbstractButton>(QStringLiteral("BtnStop"))) {
    connect(stop, &QAbstractButton::clicked, this, &DecryptProgressWindow::reject);
  }
  SetProgress(0);
}

void DecryptProgressWindow::Finish() {
  finished_ = true;
  done(kOk);
  // deleteLater frees the window once control returns to the event loop, so no pointer to it may
  // be used after that.
  deleteLater();
}

void DecryptProgressWindow::reject() {
  if (finished_) {
    PopupWindow::reject();
  } else {
    emit stopRequested();
  }
}

void DecryptProgressWindow::closeEvent(QCloseEvent* event) {
  if (finished_) {
    PopupWindow::closeEvent(event);
    return;
  }
  // Ignoring the event keeps the window open; the stop request decides when Finish closes it.
  event->ignore();
  emit stopRequested();
}

void DecryptProgressWindow::SetProgress(int percent) {
  if (auto* bar = Control<QProgressBar>(QStringLiteral("Progress"))) bar->setValue(percent);
  if (QWidget* label = Control(QStringLiteral("LblPercent"))) SetControlText(label, QStringLiteral("%1%").arg(percent));
}

}  // namespace vesmar
