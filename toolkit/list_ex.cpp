#include "toolkit/list_ex.h"

#include <QBrush>
#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include <algorithm>

namespace vesmar {
namespace {

class RowDelegate : public QStyledItemDelegate {
 public:
  explicit RowDelegate(ListEx* list) : QStyledItemDelegate(list), list_(list) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (list_->ItemHeight() > 0) size.setHeight(list_->ItemHeight());
    return size;
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // A row's own text colour (a deleted record's) stays when the row is selected.
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (foreground.canConvert<QBrush>()) {
      option->palette.setBrush(QPalette::HighlightedText, qvariant_cast<QBrush>(foreground));
    }
  }

 private:
  ListEx* list_;
};

}  // namespace

ListEx::ListEx(QWidget* parent) : QTreeView(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setTextElideMode(Qt::ElideRight);
  setItemDelegate(new RowDelegate(this));
  header()->setStretchLastSection(true);
  header()->setSectionsMovable(false);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void ListEx::SetItemHeight(int height) {
  itemHeight_ = height;
  doItemsLayout();
}

void ListEx::setModel(QAbstractItemModel* model) {
  QTreeView::setModel(model);
  if (model) {
    // Columns the model adds or brings with a reset follow the header labels too.
    connect(model, &QAbstractItemModel::modelReset, this, &ListEx::SyncColumns, Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::columnsInserted, this, &ListEx::SyncColumns, Qt::UniqueConnection);
  }
  SyncColumns();
}

void ListEx::BindHeader(QWidget* header) {
  for (QWidget* column : columns_) column->removeEventFilter(this);
  columns_.clear();
  header_ = header;
  if (!header) {
    this->header()->show();
    return;
  }
  for (int i = 1;; ++i) {
    auto* column = header->findChild<QWidget*>(QStringLiteral("Col%1").arg(i));
    if (!column) break;
    columns_.append(column);
    column->installEventFilter(this);
  }
  this->header()->hide();
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SyncColumns();
}

void ListEx::SyncColumns() {
  if (columns_.isEmpty()) return;
  int last = -1;
  for (int i = 0; i < columns_.size(); ++i) {
    if (!columns_[i]->isHidden()) last = i;
  }
  // A column reaches from the end of the one before it to the right edge of its label, so that
  // whatever stands before the first label (a check box for the whole list) belongs to it.
  int left = 0;
  for (int i = 0; i < columns_.size(); ++i) {
    QWidget* column = columns_[i];
    const bool hidden = column->isHidden();
    setColumnHidden(i, hidden);
    if (hidden) continue;
    const int right = column->mapTo(header_, QPoint(column->width(), 0)).x();
    // The last shown column takes what is left, so the rows never need a horizontal scroll.
    if (i != last) setColumnWidth(i, std::max(right - left, 0));
    left = right;
  }
}

bool ListEx::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
      if (columns_.contains(static_cast<QWidget*>(watched))) SyncColumns();
      break;
    default: break;
  }
  return QTreeView::eventFilter(watched, event);
}

bool ListEx::event(QEvent* event) {
  if (event->type() == QEvent::DynamicPropertyChange) {
    const auto* change = static_cast<QDynamicPropertyChangeEvent*>(event);
    if (change->propertyName() == "itemheight") SetItemHeight(property("itemheight").toInt());
  }
  return QTreeView::event(event);
}

}  // namespace vesmar
