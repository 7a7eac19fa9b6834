// A caption-less modal dialog built from a layout of the skin: the message box and the pop-up
// windows. It closes with a code: 1 for "okbtn", 2 for "cancelbtn", "closebtn" and Escape; Enter
// does nothing of its own (a default button would otherwise take it).
#pragma once

#include <QDialog>

#include "toolkit/control_lookup.h"
#include "toolkit/layout_builder.h"
#include "toolkit/window_chrome.h"

class QKeyEvent;

namespace vesmar {

class SkinnedDialog : public QDialog {
  Q_OBJECT
 public:
  enum CloseCode { kOk = 1, kCancel = 2 };

  // Builds `layout` into a dialog over `owner` (which may be null) at `size` (the layout's when
  // invalid, never below the layout's minimum).
  SkinnedDialog(const QString& layout, QWidget* owner, QSize size = {}, const ControlFactory& factory = {});

  bool IsLoaded() const { return root_ != nullptr; }
  const QString& LayoutName() const { return layout_; }
  const WindowChrome& Chrome() const { return *chrome_; }

  template <class T = QWidget>
  T* Control(const QString& name) const {
    return FindControl<T>(this, name);
  }

  // Centred over the owner, application-modal; returns the close code.
  int ShowModal();

  // Escape and the close buttons close with 2.
  void reject() override { done(kCancel); }

 protected:
  // Key presses of the dialog's controls, before they see them; true consumes the key. The
  // default closes with 2 on Escape and swallows Enter.
  virtual bool FilterKey(QKeyEvent* event);

 private:
  QString layout_;
  QWidget* root_;
  WindowChrome* chrome_;
};

}  // namespace vesmar
