// What a caption-less skinned window needs beyond Qt's own window: the top of the window drags it,
// its edges resize it, its corners are rounded, the title row's minimize, maximize and restore
// buttons work, and the window may see key presses before its controls do.
//
// The layout's root widget may carry "caption" ("left,top,right,bottom": the part of the window
// that drags it; a right or bottom of 0 means the full width or height measured from the top),
// "sizebox" ("l,t,r,b" pixels at each edge that resize), "roundcorner" ("w,h") and "size"
// ("w,h", the initial size); its minimum size is the window's.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QKeyEvent;
class QMouseEvent;
class QWidget;

namespace vesmar {

class WindowChrome : public QObject {
  Q_OBJECT
 public:
  // Returns true to keep the key from the control that has the focus.
  using KeyFilter = std::function<bool(QKeyEvent*)>;

  // `window` is a top-level frameless widget holding the layout whose root is `layoutRoot`. Sets
  // the window's minimum and initial size from the layout unless `size` is valid.
  WindowChrome(QWidget* window, const QWidget* layoutRoot, QSize size = {});
  ~WindowChrome() override;

  void SetKeyFilter(KeyFilter filter) { keyFilter_ = std::move(filter); }

  QRect CaptionRect() const;
  QMargins SizeBox() const { return sizeBox_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateMask();
  void UpdateMaxRestoreButtons();
  Qt::Edges EdgesAt(QPoint localPos) const;
  bool IsInteractive(QWidget* widget) const;
  bool HandleWindowMouse(QMouseEvent* event);

  QWidget* window_;
  QRect caption_;
  QMargins sizeBox_;
  QSize corner_;
  KeyFilter keyFilter_;
  // Manual dragging where the platform cannot move windows itself.
  bool dragging_ = false;
  QPoint dragOffset_;
  Qt::Edges cursorEdges_;
};

// Centres `window` over `owner`'s window when that is visible, else on the screen under the
// mouse, and keeps it on that screen.
void CenterWindow(QWidget* window, const QWidget* owner);

// Windows without a display (tests) cannot be shaped or raised.
bool IsHeadless();

}  // namespace vesmar
