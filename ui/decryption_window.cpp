/*
 * The password dialog for an encrypted backup. The purpose picks the description message, OK
 * copies the edit's text into password_ and closes with kOk, and Cancel rejects, leaving password_
 * empty.
 */
#include "ui/decryption_window.h"

#include <QAbstractButton>
#include <QLineEdit>

#include "toolkit/control_text.h"
#include "ui/settings.h"

namespace vesmar {

DecryptionWindow::DecryptionWindow(Purpose purpose, QWidget* owner)
    : PopupWindow(QStringLiteral("xml/DecryptionWnd.xml"), owner, QSize(550, 200)),
      edit_(Control<QLineEdit>(QStringLiteral("EditPassword"))) {
  ApplyLanguageSection(QStringLiteral("DecryptionWnd"));
  if (QWidget* description = Control(QStringLiteral("Description"))) {
    SetControlText(description, Settings::Instance().Message(purpose == kDeviceBackup ? QStringLiteral("MSG0601")
                                                                                      : QStringLiteral("MSG0602")));
  }
  if (auto* ok = Control<QAbstractButton>(QStringLiteral("BtnOK"))) {
    connect(ok, &QAbstractButton::clicked, this, &DecryptionWindow::Accept);
  }
  if (auto* cancel = Control<QAbstractButton>(QStringLiteral("BtnCancel"))) {
    connect(cancel, &QAbstractButton::clicked, this, &DecryptionWindow::reject);
  }
  if (edit_) edit_->setFocus();
}

void DecryptionWindow::Accept() {
  // With no edit control the password is empty, and the dialog still closes with kOk.
  password_ = edit_ ? edit_->text() : QString();
  done(kOk);
}

}  // namespace vesmar
