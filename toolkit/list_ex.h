// The list control of the layouts ("ListEx"): a view of rows with columns, check boxes and icons
// over any item model, so that lists of any length stay quick.
//
// A list may take its column headers from a row of labels named Col1, Col2, ... (layout
// attribute "header" naming the row): the list's own header is hidden, a hidden label hides its
// column, and the columns follow the labels' widths as the row lays them out (a label without
// fixed width takes the rest).
#pragma once

#include <QList>
#include <QTreeView>

namespace vesmar {

class ListEx : public QTreeView {
  Q_OBJECT
 public:
  explicit ListEx(QWidget* parent = nullptr);

  void BindHeader(QWidget* header);
  QWidget* Header() const { return header_; }

  // Every row gets this height (layout attribute "itemheight"); 0 leaves it to the style.
  void SetItemHeight(int height);
  int ItemHeight() const { return itemHeight_; }

  void setModel(QAbstractItemModel* model) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void SyncColumns();

  QWidget* header_ = nullptr;
  QList<QWidget*> columns_;
  int itemHeight_ = 0;
};

}  // namespace vesmar
