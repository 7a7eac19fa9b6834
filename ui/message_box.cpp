/*
 * Turns a box kind into its layout file and default title, builds the skinned dialog from them and
 * runs it modally. Show is the entry point: it picks the title, builds the box and returns the
 * dialog's close code, or Cancel without showing anything when the layout did not load.
 */
#include "ui/message_box.h"

#include "toolkit/accessible_names.h"
#include "toolkit/control_text.h"
#include "ui/settings.h"

namespace vesmar {

QString MessageBox::LayoutFor(int type) {
  switch (type) {
    case kBoxConfirm: return QStringLiteral("xml/MessageBox_Confirm.xml");
    case kBoxInformation: return QStringLiteral("xml/MessageBox_Information.xml");
    case kBoxWarning: return QStringLiteral("xml/MessageBox_Warning.xml");
    case kBoxQuestion: return QStringLiteral("xml/MessageBox_Question.xml");
    // kBoxError and any unknown kind land here, so an out-of-range type still gets a box.
    default: return QStringLiteral("xml/MessageBox_Error.xml");
  }
}

QString MessageBox::DefaultTitleKey(int type) {
  switch (type) {
    case kBoxConfirm: return QStringLiteral("MSG0402");
    case kBoxInformation: return QStringLiteral("MSG0403");
    case kBoxWarning: return QStringLiteral("MSG0405");
    case kBoxQuestion: return QStringLiteral("MSG0404");
    default: return QStringLiteral("MSG0401");
  }
}

int MessageBox::Show(int type, QWidget* owner, const std::optional<QString>& title, const QString& text, int width,
                     int height) {
  // A title that is present but empty is kept as given; only a missing one falls back to the
  // kind's default text.
  const QString shownTitle = title ? *title : Settings::Instance().Message(DefaultTitleKey(type));
  MessageBox box(type, owner, shownTitle, text, QSize(width, height));
  if (!box.IsLoaded()) return kCancel;
  return box.ShowModal();
}

MessageBox::MessageBox(int type, QWidget* owner, const QString& title, const QString& text, QSize size)
    : SkinnedDialog(LayoutFor(type), owner, size), type_(type) {
  // The section holds the buttons' texts; the title and message are this box's own.
  Settings::Instance().ApplySectionToPopUp(QStringLiteral("MessageBox"), this);
  if (QWidget* label = Control(QStringLiteral("title"))) SetControlText(label, title);
  if (QWidget* message = Control(QStringLiteral("message"))) SetControlText(message, text);
  setWindowTitle(title);
  NameControls(this);
  // Keyboard focus starts on OK when the layout has one.
  if (QWidget* ok = Control(QStringLiteral("okbtn"))) ok->setFocus();
}

}  // namespace vesmar
