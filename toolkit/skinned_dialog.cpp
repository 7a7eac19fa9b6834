/*
 * Builds a frameless dialog from a skin layout, maps its ok, cancel and close buttons to close
 * codes, and routes the window chrome's key filter into FilterKey.
 */
#include "toolkit/skinned_dialog.h"

#include "toolkit/accessible_names.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPushButton>

namespace vesmar {

SkinnedDialog::SkinnedDialog(const QString& layout, QWidget* owner, QSize size, const ControlFactory& factory)
    : QDialog(owner ? owner->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      layout_(layout),
      root_(LayoutBuilder::Build(layout, this, factory)) {
  chrome_ = new WindowChrome(this, root_, size);
  chrome_->SetKeyFilter([this](QKeyEvent* event) { return FilterKey(event); });
  // The dialog's buttons act on clicks only, never as the default button of Enter.
  for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
  if (auto* ok = Control<QAbstractButton>(QStringLiteral("okbtn"))) {
    // done makes the exec inside ShowModal return kOk.
    connect(ok, &QAbstractButton::clicked, this, [this] { done(kOk); });
  }
  for (const char* name : {"cancelbtn", "closebtn"}) {
    if (auto* button = Control<QAbstractButton>(QLatin1String(name))) {
      connect(button, &QAbstractButton::clicked, this, &SkinnedDialog::reject);
    }
  }
  NameControls(this);
}

int SkinnedDialog::ShowModal() {
  CenterWindow(this, parentWidget());
  if (!IsHeadless()) raise();
  return exec();
}

bool SkinnedDialog::FilterKey(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape: reject(); return true;
    case Qt::Key_Return:
    // Enter is consumed so no control or default button acts on it.
    case Qt::Key_Enter: return true;
    default: return false;
  }
}

}  // namespace vesmar
