// The skinned message box: five kinds, a title (the kind's default when none is given) and a
// text; closes with 1 for OK and 2 for Cancel, the close button or Escape.
#pragma once

#include <QString>

#include <optional>

#include "toolkit/skinned_dialog.h"

namespace vesmar {

enum MessageBoxType { kBoxError = 0, kBoxConfirm = 1, kBoxInformation = 2, kBoxWarning = 3, kBoxQuestion = 4 };

class MessageBox : public SkinnedDialog {
  Q_OBJECT
 public:
  // Shows the box modally over `owner` (may be null) at width × height; returns the close code.
  static int Show(int type, QWidget* owner, const std::optional<QString>& title, const QString& text, int width,
                  int height);

  // The layout and the "Messages" key of the default title of a kind (any other value counts
  // as an error box).
  static QString LayoutFor(int type);
  static QString DefaultTitleKey(int type);

  MessageBox(int type, QWidget* owner, const QString& title, const QString& text, QSize size);
  int Type() const { return type_; }

 private:
  int type_;
};

}  // namespace vesmar
