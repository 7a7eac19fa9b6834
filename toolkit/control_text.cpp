/*
 * Reads and writes a widget's visible text and text colour with one call, whatever kind of widget
 * it is. Labels, buttons, line edits, rich and plain text edits and group boxes use their own text
 * or title, and any other widget uses its tool tip. The colour is written as a style sheet and
 * also kept in a "textcolor" property, so TextColor can give back exactly what was set.
 */
#include "toolkit/control_text.h"

#include <QAbstractButton>
#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace vesmar {

// A null control matches no cast and is left alone. Any other unlisted widget keeps the text as
// its tool tip, which ControlText reads back, so the two calls round-trip for every widget.
void SetControlText(QWidget* control, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(text);
  } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
    // setPlainText shows text that looks like markup literally instead of rendering it.
    rich->setPlainText(text);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
    plain->setPlainText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(text);
  } else if (control) {
    control->setToolTip(text);
  }
}

QString ControlText(const QWidget* control) {
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  if (auto* rich = qobject_cast<const QTextEdit*>(control)) return rich->toPlainText();
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(control)) return plain->toPlainText();
  if (auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
  return control ? control->toolTip() : QString();
}

// A widget's own style sheet outranks the application's, so the colour holds whatever the theme
// says; the value is kept as a property to be read back.
void SetTextColor(QWidget* control, quint32 argb) {
  if (!control) return;
  // fromRgba takes alpha from the top byte, so 0x80FF0000 becomes "color: rgba(255,0,0,128);".
  const QColor c = QColor::fromRgba(argb);
  control->setProperty("textcolor", argb);
  control->setStyleSheet(
      QStringLiteral("color: rgba(%1,%2,%3,%4);").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()));
}

quint32 TextColor(const QWidget* control) {
  if (!control) return 0;
  const QVariant stored = control->property("textcolor");
  // Only a colour set through SetTextColor comes back as given. Otherwise the palette's
  // window-text colour is returned, and 0 for a null control.
  if (stored.isValid()) return stored.toUInt();
  return control->palette().color(QPalette::WindowText).rgba();
}

}  // namespace vesmar
