// The window over the main window while an encrypted backup is decrypted: the decryption's
// progress and its Stop. Stop, the close button and Escape ask the scan page to stop; the scan
// page closes the window when the decryption is over.
#pragma once

#include "ui/popup_window.h"

namespace vesmar {

class DecryptProgressWindow : public PopupWindow {
  Q_OBJECT
 public:
  explicit DecryptProgressWindow(QWidget* owner);

  void SetProgress(int percent);
  // The decryption is over: the window goes.
  void Finish();
  // Until then Stop, the close button and Escape ask for the stop instead of closing.
  void reject() override;

 signals:
  void stopRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool finished_ = false;
};

}  // namespace vesmar
