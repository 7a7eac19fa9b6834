/*
 * Lists the catalogue's backups in a three-column model, with a lock icon on encrypted ones, and
 * turns a Start Scan click or a chosen folder into scanRequested with the backup and its password.
 * The page disables its controls while a password is asked and a scan requested. Cancel paths,
 * OnScanStarted or OnScanEnded enable them again, so the owner must call one of the latter after a
 * request. scanned_ keeps the last requested backup so OnPasswordRequired can ask again and resend
 * it.
 */
#include "ui/backup_list_page.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QHeaderView>
#include <QStandardItemModel>

#include "recovery/backup_catalogue.h"
#include "recovery/chosen_folder.h"
#include "toolkit/list_ex.h"
#include "toolkit/skin_images.h"
#include "ui/decryption_window.h"
#include "ui/message_box.h"
#include "ui/settings.h"

namespace vesmar {

namespace {

// Both icons are 48x26 cuts of the same sheet and differ only in their source rectangle.
const QString kLockedImage = QStringLiteral("file='Controls.png' source='53,436,101,462' dest='0,0,48,26'");
const QString kOpenImage = QStringLiteral("file='Controls.png' source='2,436,50,462' dest='0,0,48,26'");

}  // namespace

// list_ is null when the layout lacks BackupFileList, so every use of it is guarded.
BackupListPage::BackupListPage(QWidget* parent)
    : SkinnedPage(QStringLiteral("xml/PageItunesBackup.xml"), QStringLiteral("PageItunesBackup"), parent),
      model_(new QStandardItemModel(0, 3, this)),
      list_(Control<ListEx>(QStringLiteral("BackupFileList"))) {
  model_->setHorizontalHeaderLabels(
      {QStringLiteral("Name"), QStringLiteral("Last Backup Date"), QStringLiteral("Serial Number")});
  if (list_) {
    list_->setModel(model_);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The name takes what is left; date and serial number are as wide as their title or text.
    QHeaderView* header = list_->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &BackupListPage::UpdateScanButton);
  }
  if (auto* scan = Control<QAbstractButton>(QStringLiteral("BtnScan"))) {
    connect(scan, &QAbstractButton::clicked, this, &BackupListPage::OnScanClicked);
  }
  if (auto* choose = Control<QAbstractButton>(QStringLiteral("BtnSelDir"))) {
    connect(choose, &QAbstractButton::clicked, this, &BackupListPage::OnSelectFolderClicked);
  }
  ListBackups();
}

void BackupListPage::ListBackups() {
  // Model rows follow entries_ in order, so a selected row indexes entries_ directly.
  entries_ = ListBackupFolders(CatalogueFolders(CatalogueRoot()));
  model_->removeRows(0, model_->rowCount());
  const QIcon locked(LoadSkinImage(kLockedImage));
  const QIcon open(LoadSkinImage(kOpenImage));
  for (const BackupEntry& entry : entries_) {
    auto* name = new QStandardItem(entry.encrypted ? locked : open, QString::fromStdU16String(entry.displayName));
    name->setToolTip(QString::fromStdString(entry.folder.string()));
    auto* date = new QStandardItem(QString::fromStdString(entry.lastBackupDate));
    auto* serial = new QStandardItem(QString::fromStdString(entry.serialNumber));
    model_->appendRow({name, date, serial});
  }
  const bool empty = entries_.empty();
  if (list_) list_->setVisible(!empty);
  if (QWidget* none = Control(QStringLiteral("LblNoBackup"))) none->setVisible(empty);
  // The first row is made current so Scan can be used without a click.
  if (list_ && !empty) list_->setCurrentIndex(model_->index(0, 0));
  UpdateScanButton();
}

int BackupListPage::SelectedRow() const {
  if (!list_) return -1;
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void BackupListPage::UpdateScanButton() {
  if (QWidget* scan = Control(QStringLiteral("BtnScan"))) {
    // The enabled check keeps Scan off while the page is disabled, even if the selection changes
    // meanwhile.
    scan->setEnabled(SelectedRow() >= 0 && (!list_ || list_->isEnabled()));
  }
}

void BackupListPage::SetPageEnabled(bool enabled) {
  for (const char* name : {"BackupFileList", "BtnSelDir"}) {
    if (QWidget* control = Control(QLatin1String(name))) control->setEnabled(enabled);
  }
  if (QWidget* scan = Control(QStringLiteral("BtnScan"))) scan->setEnabled(enabled);
  // Enabling recomputes Scan, so it stays off when no row is selected.
  if (enabled) UpdateScanButton();
}

// The dialog is built afresh on each round. OK on the empty-password warning reopens it.
std::optional<std::u16string> BackupListPage::AskPassword(const BackupEntry& entry) {
  if (!entry.encrypted) return std::u16string();
  for (;;) {
    DecryptionWindow dialog(DecryptionWindow::kBackupFile, window());
    if (dialog.ShowModal() != SkinnedDialog::kOk) return std::nullopt;
    if (!dialog.Password().isEmpty()) return dialog.Password().toStdU16String();
    // An empty password is asked about; Cancel goes on with it (the decryption says whether it fits).
    if (MessageBox::Show(kBoxWarning, window(), QStringLiteral("Warning"),
                         Settings::Instance().Message(QStringLiteral("MSG0301")), 550, 200) != SkinnedDialog::kOk) {
      return std::u16string();
    }
  }
}

void BackupListPage::RequestScan(const BackupEntry& entry, const std::u16string& password) {
  // scanned_ is stored before the signal so OnPasswordRequired can reuse it.
  scanned_ = entry;
  SetPageEnabled(false);
  emit scanRequested(entry, password);
}

void BackupListPage::OnScanClicked() {
  const int row = SelectedRow();
  // The bounds check guards against a model that has fallen out of step with entries_.
  if (row < 0 || static_cast<std::size_t>(row) >= entries_.size()) return;
  const BackupEntry entry = entries_[static_cast<std::size_t>(row)];
  SetPageEnabled(false);
  const auto password = AskPassword(entry);
  if (!password) {
    SetPageEnabled(true);
    return;
  }
  RequestScan(entry, *password);
}

// The page is not disabled on this path, so cancelling needs no re-enable. The loop repeats only
// when the user retries after a folder that is not a backup.
void BackupListPage::OnSelectFolderClicked() {
  for (;;) {
    QFileDialog dialog(window(),
                       QStringLiteral("Select the iTunes backup file from other folder to recover your data."));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const auto entry = DescribeChosenFolder(dialog.selectedFiles().first().toStdString());
    if (!entry) {
      if (MessageBox::Show(kBoxQuestion, window(), QStringLiteral("Question"),
                           QStringLiteral("Can not found the backup file, do you want to try again?"), 550,
                           200) == SkinnedDialog::kOk) {
        continue;
      }
      return;
    }
    const auto password = AskPassword(*entry);
    if (password) RequestScan(*entry, *password);
    return;
  }
}

void BackupListPage::OnScanStarted() { SetPageEnabled(true); }

void BackupListPage::OnScanEnded() { SetPageEnabled(true); }

// A cancel here re-enables the page, because the scan will not go on.
void BackupListPage::OnPasswordRequired() {
  MessageBox::Show(kBoxInformation, window(), QStringLiteral("Information"),
                   Settings::Instance().Message(QStringLiteral("MSG0302")), 550, 180);
  const auto password = AskPassword(scanned_);
  if (!password) {
    SetPageEnabled(true);
    return;
  }
  RequestScan(scanned_, *password);
}

}  // namespace vesmar
