#include "toolkit/skinned_window.h"

#include "toolkit/accessible_names.h"

namespace vesmar {

SkinnedWindow::SkinnedWindow(const QString& layout, const ControlFactory& factory, QWidget* owner,
                             Qt::WindowFlags flags)
    // A window over its owner is kept above it and shares its task bar entry.
    : QWidget(owner, flags | Qt::FramelessWindowHint), root_(LayoutBuilder::Build(layout, this, factory)) {
  chrome_ = new WindowChrome(this, root_);
  chrome_->SetKeyFilter([this](QKeyEvent* event) { return FilterKey(event); });
  NameControls(this);
}

bool SkinnedWindow::FilterKey(QKeyEvent*) { return false; }

}  // namespace vesmar
