/*
 * Turns a named Designer layout from the skin archive into widgets, then applies its extra dynamic
 * properties. Load feeds the bytes to a loader that asks the caller's factory first, then the
 * toolkit's classes, then Qt's. Apply walks the root and every widget below it once, setting
 * button icons and groups, pictures, backgrounds, list headers and row heights, and hiding marked
 * widgets. Build places the root in the host's box layout before Apply runs, while BuildWidget
 * only parents it.
 */
#include "toolkit/layout_builder.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QButtonGroup>
#include <QIcon>
#include <QLabel>
#include <QUiLoader>
#include <QVBoxLayout>
#include <QWidget>

#include "toolkit/element_list.h"
#include "toolkit/list_ex.h"
#include "toolkit/skin_archive.h"
#include "toolkit/skin_images.h"

namespace vesmar {
namespace {

class SkinUiLoader : public QUiLoader {
 public:
  explicit SkinUiLoader(const ControlFactory& factory) : factory_(factory) { setTranslationEnabled(false); }

  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    QWidget* widget = factory_ ? factory_(className, parent) : nullptr;
    if (!widget) widget = CreateToolkitControl(className, parent);
    if (!widget) return QUiLoader::createWidget(className, parent, name);
    // Widgets from the factory or the toolkit get the layout's object name here, and name lookups
    // such as "header" depend on it.
    widget->setObjectName(name);
    return widget;
  }

 private:
  // Held by reference: the loader lives only inside Load, which the caller's factory outlives.
  const ControlFactory& factory_;
};

QWidget* Load(const QString& layoutName, QWidget* parent, const ControlFactory& factory) {
  QByteArray bytes = SkinArchive::Instance().Read(layoutName);
  if (bytes.isEmpty()) return nullptr;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  SkinUiLoader loader(factory);
  return loader.load(&buffer, parent);
}

void ApplyButtonImages(QAbstractButton* button) {
  const QString normal = button->property("normalimage").toString();
  const QString selected = button->property("selectedimage").toString();
  const QString disabled = button->property("disabledimage").toString();
  // With neither a normal nor a selected image the button keeps its layout icon, and a disabled
  // image alone is ignored.
  if (normal.isEmpty() && selected.isEmpty()) return;
  QIcon icon;
  const QPixmap off = LoadSkinImage(normal);
  if (!off.isNull()) icon.addPixmap(off, QIcon::Normal, QIcon::Off);
  const QPixmap on = LoadSkinImage(selected);
  if (!on.isNull()) icon.addPixmap(on, QIcon::Normal, QIcon::On);
  const QPixmap grey = LoadSkinImage(disabled);
  if (!grey.isNull()) icon.addPixmap(grey, QIcon::Disabled, QIcon::Off);
  button->setIcon(icon);
  // The icon size follows the normal picture, else the selected one; a 64×64 pixmap at ratio 2
  // gives 32×32.
  const QPixmap sized = off.isNull() ? on : off;
  if (!sized.isNull()) button->setIconSize(sized.deviceIndependentSize().toSize());
}

void Apply(QWidget* root) {
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  QHash<QString, QButtonGroup*> groups;
  for (QWidget* w : widgets) {
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      ApplyButtonImages(button);
      const QString group = button->property("group").toString();
      if (!group.isEmpty() && button->isCheckable()) {
        // The reference into the hash lets the first button of a name create the group and later
        // ones join it.
        QButtonGroup*& g = groups[group];
        if (!g) {
          // Parented to root, the group is deleted with the layout.
          g = new QButtonGroup(root);
          g->setObjectName(group);
          g->setExclusive(true);
        }
        g->addButton(button);
      }
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
      const QString image = label->property("image").toString();
      if (!image.isEmpty()) label->setPixmap(LoadSkinImage(image));
      // Labels drawn on a button (an option with its text lines) let the button take the mouse.
      for (QWidget* p = label->parentWidget(); p && p != root->parentWidget(); p = p->parentWidget()) {
        if (qobject_cast<QAbstractButton*>(p)) {
          label->setAttribute(Qt::WA_TransparentForMouseEvents);
          break;
        }
      }
    }
    const QString bk = w->property("bkimage").toString();
    if (!bk.isEmpty()) SetBkImage(w, bk);
    if (auto* list = qobject_cast<ListEx*>(w)) {
      const QString header = list->property("header").toString();
      if (!header.isEmpty()) {
        // The header row is looked up from the top-level window down, so it may sit outside this
        // layout.
        QWidget* top = root;
        while (top->parentWidget()) top = top->parentWidget();
        list->BindHeader(top->findChild<QWidget*>(header));
      }
      // isValid lets an explicit itemheight of 0 hand the height back to the style.
      if (list->property("itemheight").isValid()) {
        list->SetItemHeight(list->property("itemheight").toInt());
      }
    }
    if (w->property("hidden").toBool()) {
      // Cleared first, so the widget is hidden only once; a later Apply leaves it as shown.
      w->setProperty("hidden", QVariant());
      w->hide();
    }
  }
}

QWidget* BuildInto(const QString& layoutName, QWidget* host, const ControlFactory& factory) {
  QWidget* root = Load(layoutName, host, factory);
  if (!root) return nullptr;
  // Any other layout on the host is deleted and replaced by a box, so the root fills the host with
  // no margin.
  auto* box = qobject_cast<QVBoxLayout*>(host->layout());
  if (!box) {
    delete host->layout();
    box = new QVBoxLayout(host);
  }
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  box->addWidget(root);
  // Apply runs after the root sits in the host, so the header lookup reaches the host's window.
  Apply(root);
  return root;
}

}  // namespace

QWidget* CreateToolkitControl(const QString& className, QWidget* parent) {
  if (className == QLatin1String("ListEx")) return new ListEx(parent);
  if (className == QLatin1String("ElementList")) return new ElementList(parent);
  return nullptr;
}

QWidget* LayoutBuilder::Build(const QString& layoutName, QWidget* host, const ControlFactory& factory) {
  return host ? BuildInto(layoutName, host, factory) : nullptr;
}

QWidget* LayoutBuilder::BuildWidget(const QString& layoutName, QWidget* parent, const ControlFactory& factory) {
  // Without a host the header lookup searches only from the top of the parent chain.
  QWidget* root = Load(layoutName, parent, factory);
  if (root) Apply(root);
  return root;
}

}  // namespace vesmar
