#include "toolkit/accessible_names.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

namespace vesmar {

namespace {

// Marks names this function gave, so that a later call may replace them with newer texts.
constexpr const char* kGivenName = "_vesmar_given_name";

QString Plain(QString text) { return text.remove(QLatin1Char('&')).simplified(); }

void Give(QWidget* control, const QString& name) {
  if (!control || name.isEmpty()) return;
  const bool ours = control->property(kGivenName).toBool();
  if (!control->accessibleName().isEmpty() && !ours) return;
  control->setAccessibleName(name);
  control->setProperty(kGivenName, true);
}

}  // namespace

void NameControls(QWidget* root) {
  if (!root) return;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy()) {
      Give(label->buddy(), Plain(label->text()));
    }
  }
  for (QWidget* w : widgets) {
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!button || !Plain(button->text()).isEmpty()) continue;
    if (!button->toolTip().isEmpty()) {
      Give(button, Plain(button->toolTip()));
      continue;
    }
    // A card drawn with labels (the source choices of the start page): its first line.
    for (auto* label : button->findChildren<QLabel*>()) {
      if (!Plain(label->text()).isEmpty()) {
        Give(button, Plain(label->text()));
        break;
      }
    }
  }
}

}  // namespace vesmar
