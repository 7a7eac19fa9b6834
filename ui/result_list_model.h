// The rows of one category of a scan as the data list shows them: columns and cells from the
// results layer, check boxes bound to the selection statistics, deleted records in their colour.
// App Photos and App Videos list their apps until one is opened. Rows are made when they are
// drawn, so a category of any size lists at once.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>

#include <optional>
#include <string>
#include <vector>

#include "recovery/recovery_category.h"
#include "results/list_rows.h"
#include "results/scan_results_model.h"

namespace vesmar {

class ResultListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ResultListModel(ScanResultsModel& results, QObject* parent = nullptr);

  // A completed category (nothing: an empty list); App Photos and App Videos list their apps.
  void ShowCategory(std::optional<RecoveryCategory> category);
  // Lists the files of the app in `row` of an app list; false when the row is no app.
  bool OpenApp(int row);
  std::optional<RecoveryCategory> Category() const { return category_; }
  bool InsideApp() const { return insideApp_; }
  bool IsAppRow(int row) const;
  // The record of a row (std::monostate for an app row or a row out of range).
  RecordRef RecordAt(int row) const;
  const std::vector<ListColumn>& Columns() const { return columns_; }

  // After the category's deleted-items filter changed: the rows it hides leave the list.
  void Refilter();
  // After selections changed elsewhere (the whole category): the check boxes are drawn again.
  void RefreshChecks();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 signals:
  // The user changed the check box of a row.
  void checksChanged();

 private:
  struct Row {
    const void* key;  // the statistics entry: a record, or an app's file list
    RecordRef record;
    std::u16string app;  // app rows only
  };
  void Rebuild();
  const ListRow& Cells(int row) const;
  QIcon Icon(RowIcon icon) const;

  ScanResultsModel& results_;
  std::optional<RecoveryCategory> category_;
  bool insideApp_ = false;
  std::u16string openApp_;
  std::vector<ListColumn> columns_;
  std::vector<Row> rows_;
  // The cells of the row drawn last: a view asks for every column and role of a row in turn.
  mutable int cachedRow_ = -1;
  mutable ListRow cached_;
};

}  // namespace vesmar
