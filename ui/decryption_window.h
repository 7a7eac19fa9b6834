// The backup password dialog.
#pragma once

#include "ui/popup_window.h"

class QLineEdit;

namespace vesmar {

class DecryptionWindow : public PopupWindow {
  Q_OBJECT
 public:
  enum Purpose { kDeviceBackup = 0, kBackupFile = 1 };

  // The dialog's size is 550 × 200 wherever it is used.
  DecryptionWindow(Purpose purpose, QWidget* owner);

  // What was typed, once the dialog closed with 1 (may be empty: the caller decides).
  const QString& Password() const { return password_; }

 private:
  void Accept();

  QString password_;
  QLineEdit* edit_;
};

}  // namespace vesmar
