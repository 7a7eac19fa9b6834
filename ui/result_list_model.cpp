/*
 * A table model over the scan results for one category. rows_ is rebuilt inside a model reset
 * whenever the category, the open app or the filter changes. The app photo and video categories
 * first list one row per app, and OpenApp descends into that app's files. Every other category
 * lists its records except those the statistics mark hidden. The cell text is built on demand and
 * cached for one row at a time. Check states are read from and written to the results' selection
 * statistics, keyed by each row's key.
 */
#include "ui/result_list_model.h"

#include <QBrush>
#include <QColor>

#include "toolkit/skin_images.h"

namespace vesmar {

namespace {

// Text colour of rows marked deleted.
constexpr QRgb kDeletedColor = 0xFFF37302;

// These two categories are grouped by app; for any other a null result means a flat record list.
const AppFileMap* AppsOf(const ScanResultsModel& results, RecoveryCategory category) {
  if (category == RecoveryCategory::AppPhotos) return &results.AppPhotos();
  if (category == RecoveryCategory::AppVideos) return &results.AppVideos();
  return nullptr;
}

// Any value not matched above falls back to unchecked.
Qt::CheckState ToQt(CheckState state) {
  switch (state) {
    case CheckState::Checked: return Qt::Checked;
    case CheckState::PartlyChecked: return Qt::PartiallyChecked;
    case CheckState::Unchecked: break;
  }
  return Qt::Unchecked;
}

}  // namespace

ResultListModel::ResultListModel(ScanResultsModel& results, QObject* parent)
    : QAbstractTableModel(parent), results_(results) {}

// A new category starts at the app level with its outer columns; without a category there are no
// columns and no rows.
void ResultListModel::ShowCategory(std::optional<RecoveryCategory> category) {
  beginResetModel();
  category_ = category;
  insideApp_ = false;
  openApp_.clear();
  columns_ = category ? ListColumns(*category, false) : std::vector<ListColumn>{};
  Rebuild();
  endResetModel();
}

bool ResultListModel::IsAppRow(int row) const {
  // Rows with an app name count as app rows only at the top level; record rows carry an empty
  // name.
  return !insideApp_ && row >= 0 && static_cast<std::size_t>(row) < rows_.size() &&
         !rows_[static_cast<std::size_t>(row)].app.empty();
}

RecordRef ResultListModel::RecordAt(int row) const {
  // Rows out of range give an empty reference.
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return {};
  return rows_[static_cast<std::size_t>(row)].record;
}

bool ResultListModel::OpenApp(int row) {
  // An app row exists only when category_ is set to an app category, so dereferencing it below
  // holds.
  if (!IsAppRow(row)) return false;
  beginResetModel();
  insideApp_ = true;
  openApp_ = rows_[static_cast<std::size_t>(row)].app;
  // Inside an app the column set differs, which is why the model is reset, not just changed.
  columns_ = ListColumns(*category_, true);
  Rebuild();
  endResetModel();
  return true;
}

// Keeps the category and open app and reruns Rebuild, so rows whose statistics entries became
// hidden or shown appear or vanish.
void ResultListModel::Refilter() {
  beginResetModel();
  Rebuild();
  endResetModel();
}

void ResultListModel::RefreshChecks() {
  // Announces a new check state in column 0 of every row; with no rows nothing is emitted, which
  // avoids an index of -1.
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

void ResultListModel::Rebuild() {
  rows_.clear();
  // Row numbers now mean other items, so the cached cells are dropped.
  cachedRow_ = -1;
  // A category whose scan is not completed shows no rows.
  if (!category_ || !results_.IsCompleted(*category_)) return;
  const SelectionStatistics& statistics = results_.Statistics();
  if (const AppFileMap* apps = AppsOf(results_, *category_)) {
    if (!insideApp_) {
      // An app row's key is the address of the app's file list, and it has no record.
      for (const auto& [name, files] : *apps) rows_.push_back({&files, std::monostate{}, name});
      return;
    }
    if (const auto it = apps->find(openApp_); it != apps->end()) {
      // Each file's row is keyed by the file's address; an app name no longer present gives an
      // empty list.
      for (const auto& file : it->second) rows_.push_back({&file, RecordRef(&file), {}});
    }
    return;
  }
  results_.ForEachRecord(*category_, [&](const RecordRef& record) {
    const void* key = RecordIdentity(record);
    const auto* entry = statistics.Find(key);
    // Records without a statistics entry are still listed.
    if (entry && entry->hidden) return;  // the deleted-items filter
    rows_.push_back({key, record, {}});
  });
}

const ListRow& ResultListModel::Cells(int row) const {
  // Only one row is cached: the view asks for several roles of a row in turn, so the text for row
  // 5 is built once for display and colour, and is rebuilt after another row was asked for.
  if (row != cachedRow_) {
    const Row& r = rows_[static_cast<std::size_t>(row)];
    // App rows are built from the app name, record rows from the category and record.
    cached_ = r.app.empty() ? MakeListRow(*category_, r.record) : MakeAppRow(r.app);
    cachedRow_ = row;
  }
  return cached_;
}

QIcon ResultListModel::Icon(RowIcon icon) const {
  // Each icon is cut from the skin image once, on first use, and shared by every call after.
  static const QIcon picture(LoadSkinImage(QStringLiteral("file='Controls.png' source='29,465,47,483'")));
  static const QIcon video(LoadSkinImage(QStringLiteral("file='Controls.png' source='56,465,74,483'")));
  static const QIcon folder(LoadSkinImage(QStringLiteral("file='Controls.png' source='2,465,20,483'")));
  static const QIcon deleted(LoadSkinImage(QStringLiteral("file='Controls.png' source='182,312,198,328'")));
  switch (icon) {
    case RowIcon::Picture: return picture;
    case RowIcon::Video: return video;
    case RowIcon::Folder: return folder;
    case RowIcon::DeletedMark: return deleted;
    case RowIcon::None: break;
  }
  return {};
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: no index has children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
  // Indexes outside the current rows and columns give no data.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const auto column = static_cast<std::size_t>(index.column());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
      const ListRow& cells = Cells(index.row());
      // The tooltip repeats the cell text; columns beyond a row's cells show an empty string.
      return column < cells.cells.size() ? QString::fromStdU16String(cells.cells[column]) : QString();
    }
    case Qt::ForegroundRole:
      if (Cells(index.row()).deleted) return QBrush(QColor::fromRgba(kDeletedColor));
      return {};
    case Qt::DecorationRole:
      // Only the first column carries an icon.
      if (column == 0) return Icon(Cells(index.row()).icon);
      return {};
    case Qt::TextAlignmentRole:
      return columns_[column].centred ? QVariant(Qt::AlignCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::CheckStateRole: {
      if (column != 0) return {};
      const Row& r = rows_[static_cast<std::size_t>(index.row())];
      const SelectionStatistics& statistics = results_.Statistics();
      // An app row shows the tri-state its statistics report. A record row is checked only when it
      // has an entry that is selected.
      if (!r.app.empty()) return ToQt(statistics.CheckStateOf(r.key));
      const auto* entry = statistics.Find(r.key);
      return entry && entry->selected ? Qt::Checked : Qt::Unchecked;
    }
    default: return {};
  }
}

bool ResultListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only check changes in the first column of an existing row are accepted.
  if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0 || index.row() >= rowCount()) {
    return false;
  }
  const Row& r = rows_[static_cast<std::size_t>(index.row())];
  // A click on a partly checked app selects all of it.
  const bool selected = value.toInt() != Qt::Unchecked;
  // When the statistics refuse the change, nothing is announced.
  if (!results_.Statistics().Select(r.key, selected)) return false;
  // Only this cell is announced here; checksChanged is emitted for anything beyond it.
  emit dataChanged(index, index, {Qt::CheckStateRole});
  emit checksChanged();
  return true;
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // The first column is checkable; no cell is editable.
  if (index.column() == 0) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display headers have text; the column's UTF-8 header is converted on each
  // call.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) return {};
  const std::string_view header = columns_[static_cast<std::size_t>(section)].header;
  return QString::fromUtf8(header.data(), static_cast<qsizetype>(header.size()));
}

}  // namespace vesmar
