/*
 * Builds a page from its layout with the program's control factory and puts its language texts on
 * it at once. PlacePage gives a host a margin-free, spacing-free box that holds only the page.
 */
#include "ui/skinned_page.h"

#include <QVBoxLayout>

#include "toolkit/accessible_names.h"
#include "toolkit/layout_builder.h"
#include "ui/control_factory.h"
#include "ui/settings.h"

namespace vesmar {

SkinnedPage::SkinnedPage(const QString& layout, const QString& languageSection, QWidget* parent)
    : QWidget(parent), section_(languageSection), root_(LayoutBuilder::Build(layout, this, CreateProgramControl)) {
  ApplyTexts();
}

void SkinnedPage::ApplyTexts() {
  Settings::Instance().ApplySectionToWindow(section_, this);
  NameControls(this);
}

void PlacePage(QWidget* host, QWidget* page) {
  if (!host || !page) return;
  // A widget takes a new layout only when it has none, so the old one is deleted first.
  delete host->layout();
  auto* box = new QVBoxLayout(host);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  page->setParent(host);
  box->addWidget(page);
}

}  // namespace vesmar
