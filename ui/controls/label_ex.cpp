/*
 * A plain-text label that reports the height its text needs, wrapped at a width or unwrapped.
 */
#include "ui/controls/label_ex.h"

namespace vesmar {

LabelEx::LabelEx(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

int LabelEx::TextHeightFor(int width) const { return wordWrap() ? heightForWidth(width) : sizeHint().height(); }

}  // namespace vesmar
