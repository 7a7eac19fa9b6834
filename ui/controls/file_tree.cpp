/*
 * Keeps the tri-state check boxes of a one-column tree consistent. A user change to a box is
 * settled to checked or unchecked, then copied down to every checkable descendant and summed up
 * into each ancestor that has a box. After that, checkChanged is emitted once. Because
 * setCheckState itself raises itemChanged, two things tell a user edit apart from the tree's own
 * writes: the updating_ flag, and a kSeenRole copy of the last state kept on each item. AddNode
 * and SetCheckState write states silently, while SetChecked goes through itemChanged so it acts
 * like a click.
 */
#include "ui/controls/file_tree.h"

#include <QHeaderView>
#include <QIcon>

#include "toolkit/skin_images.h"

namespace vesmar {
namespace {

constexpr int kSeenRole = Qt::UserRole + 0x7F1;  // the check state last seen
constexpr int kStyleRole = Qt::UserRole + 0x7F2;

// The state goes into kSeenRole before setCheckState, so the itemChanged it raises finds the two
// equal and OnItemChanged returns early.
void SetStateSilently(QTreeWidgetItem* item, Qt::CheckState state) {
  item->setData(0, kSeenRole, static_cast<int>(state));
  item->setCheckState(0, state);
}

// Depth first over the whole subtree: a node without the user-checkable flag keeps its own state,
// but its children are still visited and set.
void SetDescendants(QTreeWidgetItem* item, Qt::CheckState state) {
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* child = item->child(i);
    if (child->flags() & Qt::ItemIsUserCheckable) SetStateSilently(child, state);
    SetDescendants(child, state);
  }
}

}  // namespace

FileTree::FileTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setIndentation(14);
  // A double click toggles the node's folder button, whatever part of the row was hit.
  setExpandsOnDoubleClick(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformRowHeights(true);
  connect(this, &QTreeWidget::itemChanged, this, &FileTree::OnItemChanged);
  connect(this, &QTreeWidget::itemDoubleClicked, this, [](QTreeWidgetItem* item) {
    if (item->childCount() > 0) item->setExpanded(!item->isExpanded());
  });
}

QTreeWidgetItem* FileTree::AddNode(QTreeWidgetItem* parent, const QString& text, bool checkBox, const QString& icon,
                                   const QString& style) {
  // updating_ covers the itemChanged signals raised by setText, setData and setIcon while the node
  // is being built.
  updating_ = true;
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  node->setText(0, text);
  node->setData(0, kStyleRole, style);
  if (!icon.isEmpty()) node->setIcon(0, QIcon(LoadSkinImage(icon)));
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (checkBox) flags |= Qt::ItemIsUserCheckable;
  node->setFlags(flags);
  // A new box starts unchecked with a matching kSeenRole, so its first click differs and is
  // treated as a change.
  if (checkBox) SetStateSilently(node, Qt::Unchecked);
  updating_ = false;
  return node;
}

void FileTree::SetNodeClickable(QTreeWidgetItem* node, bool clickable) {
  if (!node) return;
  node->setFlags(clickable ? node->flags() | Qt::ItemIsSelectable : node->flags() & ~Qt::ItemIsSelectable);
}

bool FileTree::IsNodeClickable(const QTreeWidgetItem* node) { return node && (node->flags() & Qt::ItemIsSelectable); }

void FileTree::SetCheckBoxEnabled(QTreeWidgetItem* node, bool enabled) {
  if (!node) return;
  // Clearing the flag keeps the stored check state, so Propagate still counts this box under its
  // parent, while SetDescendants no longer sets it.
  node->setFlags(enabled ? node->flags() | Qt::ItemIsUserCheckable : node->flags() & ~Qt::ItemIsUserCheckable);
}

bool FileTree::IsChecked(const QTreeWidgetItem* node) { return node && node->checkState(0) != Qt::Unchecked; }

bool FileTree::IsHalfChecked(const QTreeWidgetItem* node) {
  return node && node->checkState(0) == Qt::PartiallyChecked;
}

void FileTree::SetCheckState(QTreeWidgetItem* node, Qt::CheckState state) {
  if (!node) return;
  updating_ = true;
  SetStateSilently(node, state);
  updating_ = false;
}

void FileTree::SetChecked(QTreeWidgetItem* node, bool checked) {
  if (!node) return;
  // When the box already holds that state, kSeenRole matches and no checkChanged follows.
  node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);  // runs OnItemChanged
}

void FileTree::OnItemChanged(QTreeWidgetItem* item, int column) {
  if (updating_ || column != 0) return;
  const QVariant state = item->data(0, Qt::CheckStateRole);
  // Items without a box have no valid CheckStateRole. A state equal to kSeenRole means the change
  // was to text or icon, or was written silently.
  if (!state.isValid() || item->data(0, kSeenRole) == state) return;
  updating_ = true;
  // A click on a half-checked box leaves it plainly checked or unchecked.
  Qt::CheckState now = static_cast<Qt::CheckState>(state.toInt());
  if (now == Qt::PartiallyChecked) now = Qt::Checked;
  SetStateSilently(item, now);
  // checkChanged is emitted after updating_ is cleared, so a handler may call SetChecked and be
  // processed normally.
  Propagate(item);
  updating_ = false;
  emit checkChanged(item);
}

void FileTree::Propagate(QTreeWidgetItem* item) {
  SetDescendants(item, item->checkState(0));
  // Ancestors are walked from the bottom up, so each parent is recomputed from children already
  // updated. A parent without a box is passed over and the walk goes on above it.
  for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent()) {
    if (!(parent->data(0, Qt::CheckStateRole).isValid())) continue;  // no check box
    int checked = 0;
    int half = 0;
    int boxes = 0;
    for (int i = 0; i < parent->childCount(); ++i) {
      const QTreeWidgetItem* child = parent->child(i);
      if (!child->data(0, Qt::CheckStateRole).isValid()) continue;
      ++boxes;
      if (child->checkState(0) == Qt::Checked) ++checked;
      if (child->checkState(0) == Qt::PartiallyChecked) ++half;
    }
    // With 3 boxed children: 3 checked gives Checked; 1 checked gives half; 0 checked and 1 half
    // gives half; none of either gives Unchecked, as does a parent with no boxed children.
    Qt::CheckState state = Qt::PartiallyChecked;
    if (boxes > 0 && checked == boxes) {
      state = Qt::Checked;
    } else if (checked == 0 && half == 0) {
      state = Qt::Unchecked;
    }
    SetStateSilently(parent, state);
  }
}

}  // namespace vesmar
