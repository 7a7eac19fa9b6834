/*
 * Turns a frameless widget into a window that drags, resizes and can have rounded corners, using
 * comma-separated properties on the layout root. The constructor reads caption, sizebox,
 * roundcorner and size once, sizes the window, and connects the title buttons it finds by name.
 * After that, the application-wide eventFilter sends key presses of the window's widgets to the
 * optional key filter and mouse events of the native window to HandleWindowMouse. Window state
 * changes update the maximize/restore buttons and the mask, and resizes update the mask. The
 * object is a child of the window and removes its filter when destroyed.
 */
#include "toolkit/window_chrome.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

#include "toolkit/control_lookup.h"

namespace vesmar {
namespace {

// Splits on commas and drops empty pieces, so "4, 5,,6" gives {4,5,6}. A piece that is not a
// number becomes 0 instead of failing, and an absent property gives an empty list, which callers
// reject by checking the count.
QList<int> ParseInts(const QVariant& value) {
  QList<int> out;
  for (const QString& part : value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    out.append(part.trimmed().toInt());
  }
  return out;
}

}  // namespace

// True only when the Qt platform plugin name is exactly "offscreen".
bool IsHeadless() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

// Each property is applied only when it has exactly the expected count of numbers, so a malformed
// one leaves the default in place: a null rect, null margins or an invalid size. The caption's
// second point is stored as given, and CaptionRect does the adjusting.
WindowChrome::WindowChrome(QWidget* window, const QWidget* root, QSize size) : QObject(window), window_(window) {
  if (root) {
    const QList<int> caption = ParseInts(root->property("caption"));
    if (caption.size() == 4) caption_ = QRect(QPoint(caption[0], caption[1]), QPoint(caption[2], caption[3]));
    const QList<int> box = ParseInts(root->property("sizebox"));
    if (box.size() == 4) sizeBox_ = QMargins(box[0], box[1], box[2], box[3]);
    const QList<int> corner = ParseInts(root->property("roundcorner"));
    if (corner.size() == 2) corner_ = QSize(corner[0], corner[1]);
    // The minimum is set before resizing so that expandedTo raises a smaller size up to it: a size
    // of 200x100 with a minimum of 300x150 becomes 300x150.
    window->setMinimumSize(root->minimumSize());
    const QList<int> initial = ParseInts(root->property("size"));
    // A valid size from the caller wins, and the layout's "size" is used only when none was
    // passed.
    if (!size.isValid() && initial.size() == 2) size = QSize(initial[0], initial[1]);
  }
  if (size.isValid()) window->resize(size.expandedTo(window->minimumSize()));

  // Each title button is optional. One that is missing is simply not connected.
  if (auto* min = FindControl<QAbstractButton>(window, QStringLiteral("minbtn"))) {
    connect(min, &QAbstractButton::clicked, window, &QWidget::showMinimized);
  }
  if (auto* max = FindControl<QAbstractButton>(window, QStringLiteral("maxbtn"))) {
    connect(max, &QAbstractButton::clicked, window, &QWidget::showMaximized);
  }
  if (auto* restore = FindControl<QAbstractButton>(window, QStringLiteral("restorebtn"))) {
    connect(restore, &QAbstractButton::clicked, window, &QWidget::showNormal);
  }
  // Matches the buttons to the starting state, so only one of maximize and restore shows. Later
  // changes arrive as WindowStateChange.
  UpdateMaxRestoreButtons();
  // Key presses of every control and the mouse on the native window pass through here first.
  qApp->installEventFilter(this);
}

// Undoes the application-wide install so no further events reach this object.
WindowChrome::~WindowChrome() { qApp->removeEventFilter(this); }

// Only a caption that was never set (the default QRect, which is null with bottom -1) gives an
// empty rect. A parsed "0,0,0,0" is not null and covers the whole window. A right or bottom of 0
// stands for the current width or height, and 1 is taken off because QRect's bottom-right point is
// inclusive: "0,0,0,30" on a 400-wide window gives (0,0)-(399,29), which is 400x30 pixels.
QRect WindowChrome::CaptionRect() const {
  if (caption_.isNull() && caption_.bottom() <= 0) return {};
  const int right = caption_.right() > 0 ? caption_.right() : window_->width();
  const int bottom = caption_.bottom() > 0 ? caption_.bottom() : window_->height();
  return QRect(QPoint(caption_.left(), caption_.top()), QPoint(right - 1, bottom - 1));
}

// Only visibility changes. When maximized, maxbtn is hidden and restorebtn shown, and either may
// be absent.
void WindowChrome::UpdateMaxRestoreButtons() {
  const bool maximized = window_->isMaximized();
  if (QWidget* max = FindControl(window_, QStringLiteral("maxbtn"))) max->setVisible(!maximized);
  if (QWidget* restore = FindControl(window_, QStringLiteral("restorebtn"))) restore->setVisible(maximized);
}

// The mask is cleared when no valid corner size was set (either number ≤ 0), or the window is
// maximized or full screen, so the corners there stay square. Otherwise the rounded rect of the
// current size is turned into a polygon region. The region is fixed in pixels, so it must be
// rebuilt on each resize.
void WindowChrome::UpdateMask() {
  if (IsHeadless()) return;
  if (corner_.isEmpty() || window_->isMaximized() || window_->isFullScreen()) {
    window_->clearMask();
    return;
  }
  QPainterPath path;
  path.addRoundedRect(QRectF(window_->rect()), corner_.width(), corner_.height());
  window_->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// A point inside both a side band and the top or bottom band gets two edges, which makes it a
// corner. With sizebox 4,4,4,4 on a 400x300 window, (398,2) gives RightEdge|TopEdge, because 398 ≥
// 396 and 2 < 4. No edges are returned for zero margins, for a maximized or full-screen window, or
// for a fixed size.
Qt::Edges WindowChrome::EdgesAt(QPoint p) const {
  Qt::Edges edges;
  if (sizeBox_.isNull() || window_->isMaximized() || window_->isFullScreen() ||
      window_->minimumSize() == window_->maximumSize()) {
    return edges;
  }
  if (p.x() < sizeBox_.left()) edges |= Qt::LeftEdge;
  if (p.x() >= window_->width() - sizeBox_.right()) edges |= Qt::RightEdge;
  if (p.y() < sizeBox_.top()) edges |= Qt::TopEdge;
  if (p.y() >= window_->height() - sizeBox_.bottom()) edges |= Qt::BottomEdge;
  return edges;
}

// Walks up from the widget under the cursor to the window, not counting the window itself. Any
// control of these kinds on the way means the click belongs to that control, not to a drag or a
// maximize. A null widget gives false.
bool WindowChrome::IsInteractive(QWidget* widget) const {
  for (QWidget* w = widget; w && w != window_; w = w->parentWidget()) {
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
        qobject_cast<QAbstractItemView*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
        qobject_cast<QAbstractSlider*>(w)) {
      return true;
    }
  }
  return false;
}

// The target is the native window, so positions are taken globally and mapped into the widget.
// Returning true swallows the event.
bool WindowChrome::HandleWindowMouse(QMouseEvent* mouse) {
  const QPoint global = mouse->globalPosition().toPoint();
  const QPoint pos = window_->mapFromGlobal(global);
  switch (mouse->type()) {
    case QEvent::MouseMove: {
      // The manual drag keeps the point that was grabbed under the cursor by placing the frame at
      // the global position minus the offset recorded at the press.
      if (dragging_) {
        window_->move(global - dragOffset_);
        return true;
      }
      // While a button is held outside our own drag, the cursor shape is left alone.
      if (mouse->buttons() != Qt::NoButton) return false;
      const Qt::Edges edges = EdgesAt(pos);
      // The cursor is changed only when the set of edges changes. Top-left and bottom-right use
      // the "\" diagonal, the other corners "/". It returns false so that widgets still receive
      // the move.
      if (edges != cursorEdges_) {
        cursorEdges_ = edges;
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        const bool mainDiagonal = edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
        if (!edges) {
          window_->unsetCursor();
        } else if (mainDiagonal) {
          window_->setCursor(Qt::SizeFDiagCursor);
        } else if (horizontal && vertical) {
          window_->setCursor(Qt::SizeBDiagCursor);
        } else {
          window_->setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        }
      }
      return false;
    }
    case QEvent::MouseButtonPress: {
      if (mouse->button() != Qt::LeftButton) return false;
      // Edges come before the caption. The press is swallowed even when there is no native handle
      // to resize with.
      if (const Qt::Edges edges = EdgesAt(pos)) {
        if (window_->windowHandle()) window_->windowHandle()->startSystemResize(edges);
        return true;
      }
      // The platform move is tried first. When it fails or there is no handle, the manual drag
      // starts, with the offset measured from the frame's top-left because move() places the
      // frame.
      if (!window_->isMaximized() && CaptionRect().contains(pos) && !IsInteractive(window_->childAt(pos))) {
        if (!window_->windowHandle() || !window_->windowHandle()->startSystemMove()) {
          dragging_ = true;
          dragOffset_ = global - window_->frameGeometry().topLeft();
        }
        return true;
      }
      return false;
    }
    // A release is swallowed only when it ends a manual drag.
    case QEvent::MouseButtonRelease:
      if (!dragging_) return false;
      dragging_ = false;
      return true;
    case QEvent::MouseButtonDblClick:
      // The same caption and control rules apply. The window must also be resizable and have a
      // maxbtn, so windows without that button never maximize this way.
      if (mouse->button() == Qt::LeftButton && CaptionRect().contains(pos) && !IsInteractive(window_->childAt(pos)) &&
          window_->minimumSize() != window_->maximumSize() && FindControl(window_, QStringLiteral("maxbtn"))) {
        window_->isMaximized() ? window_->showNormal() : window_->showMaximized();
        return true;
      }
      return false;
    default: return false;
  }
}

bool WindowChrome::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* widget = qobject_cast<QWidget*>(watched);
      // The filter is application-wide, so only keys aimed at widgets of this visible window go to
      // keyFilter_. Its result decides whether the focused control still gets the key.
      if (keyFilter_ && widget && widget->window() == window_ && window_->isVisible()) {
        return keyFilter_(static_cast<QKeyEvent*>(event));
      }
      break;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      // The native window sees every mouse event of its widgets before they do.
      if (watched == window_->windowHandle()) return HandleWindowMouse(static_cast<QMouseEvent*>(event));
      break;
    // Maximizing or restoring changes which button shows and whether the corners are masked.
    case QEvent::WindowStateChange:
      if (watched == window_) {
        UpdateMaxRestoreButtons();
        UpdateMask();
      }
      break;
    case QEvent::Resize:
      if (watched == window_) UpdateMask();
      break;
    default: break;
  }
  // Unhandled events go on to the base filter and reach their targets normally.
  return QObject::eventFilter(watched, event);
}

// The owner's frame is used only when the owner's window is visible. The screen is taken at that
// frame's centre, otherwise under the cursor, otherwise the primary screen, otherwise a fixed
// 1920x1080 area. Clamping does right and bottom first, then left and top, so a window larger than
// the area ends up aligned to its top-left. For example, an 800-wide frame centred at x 1800 on a
// screen ending at 1919 is shifted until its right edge is 1919.
void CenterWindow(QWidget* window, const QWidget* owner) {
  QRect area;
  if (owner && owner->window()->isVisible()) area = owner->window()->frameGeometry();
  QScreen* screen =
      area.isValid() ? QGuiApplication::screenAt(area.center()) : QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
  if (!area.isValid()) area = available;
  QRect frame(QPoint(0, 0), window->size());
  frame.moveCenter(area.center());
  if (frame.right() > available.right()) frame.moveRight(available.right());
  if (frame.bottom() > available.bottom()) frame.moveBottom(available.bottom());
  if (frame.left() < available.left()) frame.moveLeft(available.left());
  if (frame.top() < available.top()) frame.moveTop(available.top());
  window->move(frame.topLeft());
}

}  // namespace vesmar
