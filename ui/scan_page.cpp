/*
 * Runs a scan of a device backup or a connected device and shows its results as a category tree, a
 * data list backed by ResultListModel, and a preview pane. StartBackupScan or StartDeviceScan
 * makes a parser, then Start launches a ScanWorker that fills results_.Raw(); its progress,
 * opened, stepDone and finished signals arrive queued on the page's thread in the order emitted.
 * Each completed step enables its categories' tree nodes, and the first one with items is shown.
 * The gate_ is shared with the worker: Hold and Release pause it, while RequestStop together with
 * the StopRequests counter ends it. Selections live in results_.Statistics(), and RefreshSelection
 * brings labels, buttons and tree check boxes back in line after every change.
 */
#include "ui/scan_page.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSignalBlocker>

#include <algorithm>

#include "device/device_backup.h"
#include "platform/text.h"
#include "results/category_counts.h"
#include "results/display_texts.h"
#include "results/message_format.h"
#include "results/output_folder_check.h"
#include "results/preview_content.h"
#include "toolkit/control_text.h"
#include "toolkit/list_ex.h"
#include "toolkit/skin_images.h"
#include "ui/controls/button_gif.h"
#include "ui/controls/file_tree.h"
#include "ui/decrypt_progress_window.h"
#include "ui/message_box.h"
#include "ui/preview_pane.h"
#include "ui/print_window.h"
#include "ui/recover_window.h"
#include "ui/result_list_model.h"
#include "ui/scan_worker.h"
#include "ui/settings.h"

namespace vesmar {

namespace {

using C = RecoveryCategory;

// Each category node keeps its category code under this role. Hidden entries keep kNoCategory, and
// CategoryOf rejects any code outside CameraRoll to WhatsAppAttachments.
constexpr int kCategoryRole = Qt::UserRole + 1;
constexpr int kNoCategory = 0;

QString FromUtf16(const std::u16string& text) { return QString::fromStdU16String(text); }
// Takes UTF-8 bytes despite its name. The length is passed explicitly because a string_view need
// not end in a null.
QString Latin(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The tree icon of a category in Controls.png (18 × 18).
QString CategoryIcon(C category) {
  // For example, a code of 3 gives x = 1 + 18 × 2 = 37, so the source is '37,410,55,428'.
  // WhatsAppAttachments takes the fixed x of 91 rather than a place derived from its code.
  const int code = static_cast<int>(category);
  const int x = category == C::WhatsAppAttachments ? 91 : 1 + 18 * (code - 1);
  return QStringLiteral("file='Controls.png' source='%1,410,%2,428'").arg(x).arg(x + 18);
}

// Unchecked falls through to the shared return, so the statistics' three states map onto Qt's
// three.
Qt::CheckState ToQt(CheckState state) {
  switch (state) {
    case CheckState::Checked: return Qt::Checked;
    case CheckState::PartlyChecked: return Qt::PartiallyChecked;
    case CheckState::Unchecked: break;
  }
  return Qt::Unchecked;
}

}  // namespace

// Each control is looked up by name in the skin and may be null, which is why every later use of
// tree_ and list_ is guarded.
ScanPage::ScanPage(QWidget* parent)
    : SkinnedPage(QStringLiteral("xml/PageScan.xml"), QStringLiteral("PageScan"), parent),
      preview_(new PreviewPane(Control(QStringLiteral("PreviewLayout")), this)),
      listModel_(new ResultListModel(results_, this)),
      tree_(Control<FileTree>(QStringLiteral("NodeTree"))),
      list_(Control<ListEx>(QStringLiteral("DataList"))) {
  // The tree must exist before Reset, which looks up every category node to zero its text and
  // disable it.
  BuildTree();
  if (list_) {
    list_->setModel(listModel_);
    list_->setAccessibleName(QStringLiteral("Results"));
    // A double click opens the app in an app row; it does nothing on other rows.
    connect(list_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OnListDoubleClicked(index.row()); });
    // The selection model exists only after setModel, so this connection has to follow it.
    // Changing the current row previews that row's record.
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { PreviewRow(current.row()); });
  }
  // A check box changed in the list alters the counts, the buttons and the tree's check state, so
  // everything is refreshed.
  connect(listModel_, &ResultListModel::checksChanged, this, &ScanPage::RefreshSelection);
  if (tree_) {
    // currentItemChanged also passes the previous item; the slot uses only the first argument.
    connect(tree_, &QTreeWidget::currentItemChanged, this, &ScanPage::OnCategorySelected);
    connect(tree_, &FileTree::checkChanged, this, &ScanPage::OnCategoryChecked);
  }
  // Each name is paired with its slot; a button missing from the skin is simply not connected.
  const std::pair<const char*, void (ScanPage::*)()> buttons[] = {
      {"BtnScanPause", &ScanPage::OnPauseClicked},    {"BtnScanStop", &ScanPage::OnStopClicked},
      {"BtnHome", &ScanPage::OnHomeClicked},          {"BtnBackAppDir", &ScanPage::OnBackClicked},
      {"BtnRecovery", &ScanPage::OpenRecoveryWindow}, {"BtnPrint", &ScanPage::OpenPrintWindow},
      {"CheckAll", &ScanPage::OnCheckAllClicked}};
  for (const auto& [name, slot] : buttons) {
    if (auto* button = Control<QAbstractButton>(QLatin1String(name)))
      connect(button, &QAbstractButton::clicked, this, slot);
  }
  if (auto* filter = Control<QAbstractButton>(QStringLiteral("OptOnOffFilter"))) {
    connect(filter, &QAbstractButton::toggled, this, &ScanPage::OnFilterToggled);
  }
  if (auto* option = Control<QAbstractButton>(QStringLiteral("OptOnOffPreview"))) {
    connect(option, &QAbstractButton::toggled, this, &ScanPage::OnPreviewSwitched);
  }
  // The preview column and its switch show once the preview pane has something to show; an
  // empty column would only take the lists' room.
  for (const char* name : {"SwitchLayout", "PreviewLayout", "LblPreview", "OptOnOffPreview"}) {
    if (QWidget* w = Control(QLatin1String(name))) w->hide();
  }
  // Leaves the page empty: no results, counts at zero, and every category node disabled until its
  // scan step completes.
  Reset();
}

// A running scan is asked to stop through the same counter and gate as the stop button before the
// worker is destroyed.
ScanPage::~ScanPage() {
  if (running_) {
    StopRequests.fetch_add(1);
    gate_.RequestStop();
  }
  worker_.reset();
}

// Group nodes are created when the first entry of each group is met, so entries of one group land
// under the same node even when they are not adjacent in kCategoryTree.
void ScanPage::BuildTree() {
  if (!tree_) return;
  tree_->clear();
  QFont bold = tree_->font();
  bold.setWeight(QFont::DemiBold);
  std::vector<std::pair<std::string_view, QTreeWidgetItem*>> roots;
  for (const CategoryTreeEntry& entry : kCategoryTree) {
    // The group text is the key that finds the root already made for this group.
    auto root = std::find_if(roots.begin(), roots.end(), [&](const auto& r) { return r.first == entry.group; });
    if (root == roots.end()) {
      QTreeWidgetItem* node = tree_->AddNode(nullptr, Latin(entry.group), false, {}, QStringLiteral("TreeNodeText"));
      FileTree::SetNodeClickable(node, false);
      node->setFont(0, bold);
      roots.emplace_back(entry.group, node);
      root = roots.end() - 1;
    }
    const auto category = static_cast<C>(entry.code);
    QTreeWidgetItem* node =
        tree_->AddNode(root->second, Latin(entry.treeText) + QStringLiteral(" (0)"), entry.shown,
                       entry.shown ? CategoryIcon(category) : QString(), QStringLiteral("TreeNodeType"));
    // Hidden entries store kNoCategory, so CategoryNode never finds them and CategoryOf returns
    // nothing for them.
    node->setData(0, kCategoryRole, entry.shown ? entry.code : kNoCategory);
    node->setHidden(!entry.shown);
  }
  // A group whose entries are all hidden is hidden too.
  for (const auto& [name, root] : roots) {
    bool any = false;
    // any stays true once a single child is visible.
    for (int i = 0; i < root->childCount(); ++i) any = any || !root->child(i)->isHidden();
    root->setHidden(!any);
  }
  tree_->expandAll();
}

// Walks the whole tree, groups included, on each call and returns the first node with a matching
// code. Reset and RefreshSelection call it once per category code.
QTreeWidgetItem* ScanPage::CategoryNode(RecoveryCategory category) const {
  if (!tree_) return nullptr;
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    if ((*it)->data(0, kCategoryRole).toInt() == static_cast<int>(category)) return *it;
  }
  return nullptr;
}

std::optional<RecoveryCategory> ScanPage::CategoryOf(const QTreeWidgetItem* node) const {
  const int code = node ? node->data(0, kCategoryRole).toInt() : kNoCategory;
  // Rejects a null node, group nodes and hidden entries, whose role data is zero.
  if (code < static_cast<int>(C::CameraRoll) || code > static_cast<int>(C::WhatsAppAttachments)) return std::nullopt;
  return static_cast<C>(code);
}

// Does nothing while a scan runs. The worker is destroyed before the parser because it was built
// holding a reference to *parser_.
void ScanPage::StartBackupScan(const BackupEntry& entry, const std::u16string& password) {
  if (running_) return;
  worker_.reset();
  parser_.reset();
  backup_.SetEntry(entry);
  parser_ = CreateParser(ScanSource::Backup, &backup_);
  Start(ScanSource::Backup, password);
  // Start leaves running_ false when no parser was made, so the decryption window only opens for a
  // scan that actually began. Its stop request goes through the same question as the stop button.
  if (running_ && entry.encrypted) {
    decrypting_ = true;
    decryptWindow_ = new DecryptProgressWindow(window());
    decryptWindow_->setWindowModality(Qt::ApplicationModal);
    connect(decryptWindow_, &DecryptProgressWindow::stopRequested, this, &ScanPage::OnStopClicked);
    CenterWindow(decryptWindow_, window());
    decryptWindow_->show();
  }
}

void ScanPage::StartDeviceScan(const std::u16string& password) {
  if (running_) return;
  worker_.reset();
  parser_.reset();
  parser_ = CreateParser(ScanSource::Device, nullptr);
  Start(ScanSource::Device, password);
}

// Without a parser nothing starts and running_ stays false.
void ScanPage::Start(ScanSource source, const std::u16string& password) {
  if (!parser_) return;
  source_ = source;
  // Clears the previous scan's results before the new worker begins writing into results_.Raw().
  Reset();
  SetSourceTexts();
  if (QWidget* loading = Control(QStringLiteral("BtnGifLoading"))) loading->show();
  ShowInfoPanel(false);
  for (const char* shown : {"ScanToolBar"}) Control(QLatin1String(shown))->show();
  for (const char* hidden : {"ReocveryToolBar", "DataListToolBar"}) Control(QLatin1String(hidden))->hide();
  if (QWidget* home = Control(QStringLiteral("BtnHome"))) home->setEnabled(false);
  for (const char* name : {"BtnScanPause", "BtnScanStop"}) {
    if (QWidget* button = Control(QLatin1String(name))) button->setEnabled(true);
  }
  // This is the same text OnPauseClicked shows when the scan is not paused.
  SetControlText(Control(QStringLiteral("BtnScanPause")), Settings::Instance().Message(QStringLiteral("MSG0507")));
  // The gate is reset before the worker starts, so a hold or stop left over from an earlier scan
  // cannot reach the new one.
  gate_.Reset();
  paused_ = false;
  closeConfirmed_ = false;
  closeWhenStopped_ = false;
  running_ = true;
  StartAnimations();
  RefreshSelection();

  // The worker writes the raw results and reads the shared gate_. The queued connections below
  // deliver its signals to handlers that run on this page's thread.
  worker_ = std::make_unique<ScanWorker>(*parser_, results_.Raw(), password, gate_);
  connect(worker_.get(), &ScanWorker::progress, this, &ScanPage::OnProgress, Qt::QueuedConnection);
  connect(worker_.get(), &ScanWorker::opened, this, &ScanPage::OnOpened, Qt::QueuedConnection);
  connect(worker_.get(), &ScanWorker::stepDone, this, &ScanPage::OnStepDone, Qt::QueuedConnection);
  connect(worker_.get(), &ScanWorker::finished, this, &ScanPage::OnFinished, Qt::QueuedConnection);
  worker_->Start();
}

// The tree's signals are blocked while it is cleared, so neither OnCategorySelected nor
// OnCategoryChecked runs on the way.
void ScanPage::Reset() {
  results_.Reset();
  listModel_->ShowCategory(std::nullopt);
  shown_.Reset();
  // With no category having had items, OnHomeClicked and QueryClose leave the page without asking.
  firstFilled_.reset();
  if (tree_) {
    const QSignalBlocker block(tree_);
    tree_->setCurrentItem(nullptr);
    tree_->clearSelection();
    // Every node is disabled and unclickable again until OnStepDone reports items for it.
    for (int code = static_cast<int>(C::CameraRoll); code <= static_cast<int>(C::WhatsAppAttachments); ++code) {
      const auto category = static_cast<C>(code);
      QTreeWidgetItem* node = CategoryNode(category);
      if (!node) continue;
      node->setText(0, FromUtf16(CategoryNodeText(category, 0)));
      tree_->SetCheckState(node, Qt::Unchecked);
      node->setFlags(node->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable));
    }
  }
  if (auto* bar = Control<QProgressBar>(QStringLiteral("ProgressScan"))) bar->setValue(0);
  SetControlText(Control(QStringLiteral("LblPercent")), QStringLiteral("0%"));
  if (auto* filter = Control<QAbstractButton>(QStringLiteral("OptOnOffFilter"))) {
    // Unchecked with its signals blocked, so OnFilterToggled does not run.
    const QSignalBlocker block(filter);
    filter->setChecked(false);
  }
  for (const char* hidden : {"FilterToolBar", "LblFilterCount", "BtnBackAppDir", "LblScanWarnings"}) {
    if (QWidget* w = Control(QLatin1String(hidden))) w->hide();
  }
  // The six column labels are redrawn from the model's columns after the list was emptied.
  ShowListColumns();
  preview_->Reset();
  RefreshSelection();
}

void ScanPage::SetSourceTexts() {
  Settings& settings = Settings::Instance();
  // The animation, titles and remark image depend on whether a backup or a device is being
  // scanned.
  const bool backup = source_ == ScanSource::Backup;
  if (auto* gif = Control<ButtonGif>(QStringLiteral("BtnGifScanning"))) {
    gif->SetGif(backup ? QStringLiteral("iTunesScanning.gif") : QStringLiteral("DeviceScanning.gif"));
  }
  SetControlText(Control(QStringLiteral("LblScanType")),
                 settings.Message(backup ? QStringLiteral("MSG0501") : QStringLiteral("MSG0503")));
  QWidget* remark = Control(QStringLiteral("LblRemark"));
  SetControlText(remark, settings.Message(backup ? QStringLiteral("MSG0502") : QStringLiteral("MSG0504")));
  SetBkImage(remark, backup ? QStringLiteral("file='Controls.png' source='56,505,111,560' dest='0,0,55,55'")
                            : QStringLiteral("file='Controls.png' source='0,505,55,560' dest='0,0,55,55'"));
  SetControlText(Control(QStringLiteral("LblScanInfoTitle")),
                 Settings::Text(settings.Section(QStringLiteral("PageScan")), QStringLiteral("LblScanInfoTitle")));
}

// The info panel and the lists take turns: showing one hides the other.
void ScanPage::ShowInfoPanel(bool show) {
  if (QWidget* info = Control(QStringLiteral("iPhoneInfoLayout"))) info->setVisible(show);
  if (QWidget* lists = Control(QStringLiteral("DataListLayout"))) lists->setVisible(!show);
}

void ScanPage::StartAnimations() {
  if (auto* scanning = Control<ButtonGif>(QStringLiteral("BtnGifScanning"))) scanning->Play();
  QWidget* info = Control(QStringLiteral("iPhoneInfoLayout"));
  // The loading animation plays only while the info panel is not hidden.
  if (auto* loading = Control<ButtonGif>(QStringLiteral("BtnGifLoading")); loading && info && !info->isHidden()) {
    loading->Play();
  }
}

void ScanPage::StopAnimations() {
  for (const char* name : {"BtnGifScanning", "BtnGifLoading"}) {
    if (auto* gif = Control<ButtonGif>(QLatin1String(name))) gif->Stop();
  }
}

void ScanPage::OnProgress(int percent) {
  // The decryption window gets its own percentage, derived from the scan's percent by
  // DecryptionPercent.
  if (decrypting_ && decryptWindow_) decryptWindow_->SetProgress(DecryptionPercent(percent));
  const bool wasStarted = shown_.Started();
  // Report gives the value to draw, or a negative number when nothing should be drawn yet.
  const int shown = shown_.Report(percent);
  // Fires once per scan, when shown_ first reports that the scan has started; shown_ is reset by
  // Reset. Animations resume only if the scan is not paused.
  if (!wasStarted && shown_.Started()) {
    ShowInfoPanel(true);
    if (running_ && !paused_) StartAnimations();
    emit scanStarted(source_);
  }
  if (shown < 0) return;
  if (auto* bar = Control<QProgressBar>(QStringLiteral("ProgressScan"))) bar->setValue(shown);
  SetControlText(Control(QStringLiteral("LblPercent")), QStringLiteral("%1%").arg(shown));
}

void ScanPage::OnOpened() {
  // Also called from OnFinished, so the decryption window is finished however the scan ends.
  decrypting_ = false;
  if (decryptWindow_) decryptWindow_->Finish();
}

// One step can complete several categories. A category whose count is zero gets its node text but
// stays disabled, so it cannot be chosen or checked.
void ScanPage::OnStepDone(int step) {
  for (const C category : CategoriesOfStep(step)) {
    const std::size_t items = results_.CompleteCategory(category);
    QTreeWidgetItem* node = CategoryNode(category);
    if (!node) continue;
    node->setText(0, FromUtf16(CategoryNodeText(category, CategoryNodeCount(results_, category))));
    if (items == 0) continue;
    node->setFlags(node->flags() | Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    tree_->SetCheckState(node, ToQt(results_.Statistics().CheckStateOf(category)));
    // Only the first filled category is remembered, and only while nothing is current, so a
    // category the user already picked is never replaced.
    if (!firstFilled_ && !tree_->currentItem()) firstFilled_ = category;
  }
  // Making the node current emits currentItemChanged, and OnCategorySelected then shows its list.
  if (firstFilled_ && !tree_->currentItem()) tree_->setCurrentItem(CategoryNode(*firstFilled_));
  RefreshSelection();
}

void ScanPage::OnFinished(int scanEnd) {
  running_ = false;
  paused_ = false;
  OnOpened();
  StopAnimations();
  const auto end = static_cast<ScanEnd>(scanEnd);
  // The password was wrong: the page goes back to empty and asks for a new one. A close confirmed
  // meanwhile still proceeds through stoppedForClose.
  if (end == ScanEnd::AskPasswordAgain) {
    Reset();
    ShowInfoPanel(false);
    emit passwordRequired();
    if (closeWhenStopped_) emit stoppedForClose();
    return;
  }
  Control(QStringLiteral("ScanToolBar"))->hide();
  Control(QStringLiteral("ReocveryToolBar"))->show();
  Control(QStringLiteral("DataListToolBar"))->show();
  if (QWidget* home = Control(QStringLiteral("BtnHome"))) home->setEnabled(true);
  // StateAfterScan decides from how the scan ended and the number of items found. A Results state
  // leaves the lists as they are.
  ShowResultState(StateAfterScan(end, results_.Statistics().TotalItems()));
  ShowScanWarnings();
  RefreshSelection();
  emit scanEnded(source_);
  // scanFailed follows scanEnded, and stoppedForClose comes last.
  if (end == ScanEnd::ShowFailure) emit scanFailed();
  if (closeWhenStopped_) emit stoppedForClose();
}

// Files the scan could not read (a damaged database, a link or pipe in the backup): said on the
// tool bar, named in its tooltip, so that nothing read as empty passes for empty.
void ScanPage::ShowScanWarnings() {
  auto* label = Control(QStringLiteral("LblScanWarnings"));
  if (!label) return;
  // Each warning names one file; the count goes into MSG0521 and the names go into the tooltip,
  // one per line.
  const auto& warnings = results_.Raw().warnings;
  if (warnings.empty()) {
    label->hide();
    return;
  }
  const QString text =
      QString::fromStdU16String(FormatMessage(Settings::Instance().Message(QStringLiteral("MSG0521")).toStdU16String(),
                                              {static_cast<std::int64_t>(warnings.size())}));
  SetControlText(label, text);
  QStringList names;
  for (const auto& warning : warnings) names << QString::fromStdString(warning);
  label->setToolTip(names.join(QLatin1Char('\n')));
  // Screen readers get the same count and names as the label and its tooltip.
  label->setAccessibleName(text);
  label->setAccessibleDescription(label->toolTip());
  label->show();
}

void ScanPage::ShowResultState(ResultState state) {
  QString title;
  QString remark;
  switch (state) {
    // With results, the lists stay visible and nothing here changes.
    case ResultState::Results: return;
    case ResultState::NothingFound:
      title = QStringLiteral("MSG0515");
      remark = QStringLiteral("MSG0516");
      break;
    case ResultState::Stopped:
      title = QStringLiteral("MSG0517");
      remark = QStringLiteral("MSG0518");
      break;
    case ResultState::Failed:
      title = QStringLiteral("MSG0519");
      remark = QStringLiteral("MSG0520");
      break;
  }
  Settings& settings = Settings::Instance();
  // Every other state replaces the lists with the info panel, stops showing the loading animation,
  // and sets its title and remark.
  ShowInfoPanel(true);
  if (QWidget* loading = Control(QStringLiteral("BtnGifLoading"))) loading->hide();
  SetControlText(Control(QStringLiteral("LblScanInfoTitle")), settings.Message(title));
  SetControlText(Control(QStringLiteral("LblRemark")), settings.Message(remark));
}

bool ScanPage::Ask(const QString& messageKey) {
  // While the decryption window is alive the question is owned by it, so it shows above that
  // application-modal window. Only OK counts as yes.
  QWidget* owner = decryptWindow_ ? static_cast<QWidget*>(decryptWindow_) : window();
  return MessageBox::Show(kBoxQuestion, owner, std::nullopt, Settings::Instance().Message(messageKey), 550, 200) ==
         SkinnedDialog::kOk;
}

void ScanPage::OnPauseClicked() {
  // Ignored once a stop has been requested, so a stopping scan cannot be resumed.
  if (!running_ || gate_.StopRequested()) return;
  paused_ = !paused_;
  if (paused_) {
    // Hold keeps the worker at the gate until Release.
    gate_.Hold();
    StopAnimations();
  } else {
    gate_.Release();
    StartAnimations();
  }
  SetControlText(Control(QStringLiteral("BtnScanPause")),
                 Settings::Instance().Message(paused_ ? QStringLiteral("MSG0506") : QStringLiteral("MSG0507")));
  // The recover and print buttons depend on whether the scan is paused.
  RefreshSelection();
}

void ScanPage::OnStopClicked() {
  if (!running_ || gate_.StopRequested()) return;
  // The worker is held while the question is open. A scan that was already paused stays held, and
  // on cancel only a hold made here is released.
  const bool wasPaused = paused_;
  if (!wasPaused) {
    gate_.Hold();
    StopAnimations();
  }
  if (!Ask(QStringLiteral("MSG0508"))) {
    if (!wasPaused) {
      gate_.Release();
      StartAnimations();
    }
    return;
  }
  // The pause state and its button text are cleared, and both scan buttons are disabled, so no
  // second pause or stop can follow.
  paused_ = false;
  SetControlText(Control(QStringLiteral("BtnScanPause")), Settings::Instance().Message(QStringLiteral("MSG0507")));
  for (const char* name : {"BtnScanPause", "BtnScanStop"}) {
    if (QWidget* button = Control(QLatin1String(name))) button->setEnabled(false);
  }
  // A device backup ends at the next message of the device; the scan at its next report.
  StopRequests.fetch_add(1);
  gate_.RequestStop();
}

void ScanPage::OnHomeClicked() {
  if (running_) return;
  // Asks only when some category had items, since going home discards them.
  if (firstFilled_ && !Ask(QStringLiteral("MSG0510"))) return;
  Reset();
  ShowInfoPanel(false);
  emit homeRequested();
}

ScanPage::CloseAnswer ScanPage::QueryClose() {
  // After one confirmation nothing is asked again: the page closes now, or when the running scan
  // ends.
  if (closeConfirmed_) return running_ ? CloseAnswer::CloseWhenStopped : CloseAnswer::Close;
  // Nothing found and no scan running: there is nothing to lose.
  if (!running_ && !firstFilled_) return CloseAnswer::Close;
  // Only a scan that is running and not paused is held here, so cancelling releases nothing the
  // user paused.
  const bool holdHere = running_ && !paused_;
  if (holdHere) {
    gate_.Hold();
    StopAnimations();
  }
  if (!Ask(QStringLiteral("MSG0511"))) {
    if (holdHere) {
      gate_.Release();
      StartAnimations();
    }
    return CloseAnswer::Keep;
  }
  closeConfirmed_ = true;
  if (!running_) return CloseAnswer::Close;
  // OnFinished emits stoppedForClose once the worker ends, so the close can complete then.
  closeWhenStopped_ = true;
  StopRequests.fetch_add(1);
  gate_.RequestStop();
  return CloseAnswer::CloseWhenStopped;
}

void ScanPage::StopForSignal() {
  // Closing counts as confirmed without a question. An idle page needs nothing more, and a stop
  // already requested only needs closeWhenStopped_ set.
  closeConfirmed_ = true;
  if (!running_) return;
  closeWhenStopped_ = true;
  if (gate_.StopRequested()) return;
  paused_ = false;
  for (const char* name : {"BtnScanPause", "BtnScanStop"}) {
    if (QWidget* button = Control(QLatin1String(name))) button->setEnabled(false);
  }
  // As the stop button: the decryption tool or the device backup ends, then the scan.
  StopRequests.fetch_add(1);
  gate_.RequestStop();
}

void ScanPage::OnCategorySelected(QTreeWidgetItem* node) {
  const auto category = CategoryOf(node);
  // The short-circuit returns before node is used when CategoryOf found nothing, which includes a
  // null node. Incomplete and disabled categories are ignored.
  if (!category || !results_.IsCompleted(*category) || !(node->flags() & Qt::ItemIsEnabled)) return;
  ShowCategory(*category);
}

void ScanPage::ShowCategory(RecoveryCategory category) {
  // Shows the category's top level, which is the app list for App Photos and App Videos.
  listModel_->ShowCategory(category);
  // The list is announced by the category it shows.
  if (list_) list_->setAccessibleName(Latin(CategoryTreeText(category)));
  ShowListColumns();
  if (QWidget* filterBar = Control(QStringLiteral("FilterToolBar")))
    filterBar->setVisible(IsFilterableCategory(category));
  // The filter switch shows the category's saved deleted-only setting without calling
  // OnFilterToggled.
  if (auto* filter = Control<QAbstractButton>(QStringLiteral("OptOnOffFilter"))) {
    const QSignalBlocker block(filter);
    filter->setChecked(results_.DeletedOnly(category));
  }
  if (QWidget* back = Control(QStringLiteral("BtnBackAppDir"))) back->hide();
  ShowInfoPanel(false);
  if (auto* loading = Control<ButtonGif>(QStringLiteral("BtnGifLoading"))) loading->Stop();
  preview_->SetMode(true, PreviewModeOf(category, listModel_->InsideApp()));
  // Making the first row current previews it through currentRowChanged.
  if (list_ && listModel_->rowCount() > 0) list_->setCurrentIndex(listModel_->index(0, 0));
  RefreshSelection();
}

void ScanPage::ShowListColumns() {
  const auto& columns = listModel_->Columns();
  // The page has six fixed labels, Col1 to Col6: columns beyond the sixth get no label, and labels
  // beyond the column count are hidden.
  for (std::size_t i = 0; i < 6; ++i) {
    auto* label = Control<QLabel>(QStringLiteral("Col%1").arg(i + 1));
    if (!label) continue;
    if (i >= columns.size()) {
      label->hide();
      continue;
    }
    label->setText(Latin(columns[i].header));
    label->setMinimumWidth(0);
    label->setMaximumWidth(QWIDGETSIZE_MAX);
    // A column with a width is fixed. For example, a width of 80, a title of 60 and content of 190
    // give max(80, min(190, 160)) = 160. Columns without a width stretch.
    if (columns[i].width > 0) {
      // Never narrower than its title, and wide enough for what its first rows hold (up to twice
      // its own width), so that a date is not cut.
      int width = std::max(columns[i].width, label->sizeHint().width());
      // The first column is sized by its width and title only, never by its content.
      if (i > 0 && list_) width = std::max(width, std::min(ContentWidth(static_cast<int>(i)), 2 * columns[i].width));
      label->setMinimumWidth(width);
      label->setMaximumWidth(width);
    } else {
      label->setMinimumWidth(0);
      label->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    label->show();
  }
}

int ScanPage::ContentWidth(int column) const {
  // Only the first 50 rows are measured, so a long category costs no more than a short one. Each
  // row's cells are made when asked for.
  constexpr int kSampleRows = 50;
  constexpr int kCellPadding = 18;
  const QFontMetrics metrics = list_->fontMetrics();
  int widest = 0;
  for (int row = 0; row < std::min(listModel_->rowCount(), kSampleRows); ++row) {
    const QString text = listModel_->index(row, column).data().toString();
    widest = std::max(widest, metrics.horizontalAdvance(text));
  }
  // With no rows the result is just the 18 of padding.
  return widest + kCellPadding;
}

void ScanPage::OnCategoryChecked(QTreeWidgetItem* node) {
  const auto category = CategoryOf(node);
  if (!category || !results_.IsCompleted(*category)) return;
  // A partly checked node counts as selected, so the whole category becomes selected.
  results_.Statistics().SelectCategory(*category, node->checkState(0) != Qt::Unchecked);
  // The list's check boxes are redrawn only when the changed category is the one being shown.
  if (listModel_->Category() == category) listModel_->RefreshChecks();
  RefreshSelection();
}

void ScanPage::OnCheckAllClicked() {
  const auto category = listModel_->Category();
  QTreeWidgetItem* node = category ? CategoryNode(*category) : nullptr;
  // With nothing shown, the click has already flipped the check box itself; RefreshSelection sets
  // it back to the statistics' state.
  if (!node) {
    RefreshSelection();
    return;
  }
  // A partly or un-checked category becomes wholly checked; a checked one unchecked.
  tree_->SetChecked(node, results_.Statistics().CheckStateOf(*category) != CheckState::Checked);
}

void ScanPage::OnListDoubleClicked(int row) {
  // False for any row that is not an app, and then nothing changes.
  if (!listModel_->OpenApp(row)) return;
  ShowListColumns();
  // Inside an app the preview follows the app's files, not the app list.
  if (const auto category = listModel_->Category()) preview_->SetMode(true, PreviewModeOf(*category, true));
  if (QWidget* back = Control(QStringLiteral("BtnBackAppDir"))) back->show();
  if (list_ && listModel_->rowCount() > 0) list_->setCurrentIndex(listModel_->index(0, 0));
  RefreshSelection();
}

void ScanPage::OnBackClicked() {
  // Showing the category again leaves the app and lists the apps once more.
  if (const auto category = listModel_->Category()) ShowCategory(*category);
}

void ScanPage::OnFilterToggled(bool on) {
  const auto category = listModel_->Category();
  if (!category) return;
  // The setting is kept per category in the results, so ShowCategory restores it later.
  results_.SetDeletedOnly(*category, on);
  listModel_->Refilter();
  if (list_ && listModel_->rowCount() > 0) list_->setCurrentIndex(listModel_->index(0, 0));
  // Also redraws the filter count label for the new setting.
  RefreshSelection();
}

void ScanPage::RefreshFilterCount() {
  auto* label = Control(QStringLiteral("LblFilterCount"));
  if (!label) return;
  const auto category = listModel_->Category();
  // The count shows only for a filterable category whose deleted-only filter is on.
  const bool on = category && IsFilterableCategory(*category) && results_.DeletedOnly(*category);
  label->setVisible(on);
  if (on) SetControlText(label, FromUtf16(results_.FilterCountText(*category)));
}

void ScanPage::RefreshSelection() {
  const SelectionStatistics& statistics = results_.Statistics();
  const std::u16string format = Settings::Instance().Message(QStringLiteral("MSG0514")).toStdU16String();
  SetControlText(Control(QStringLiteral("LblStatistics")),
                 FromUtf16(format.empty() ? results_.StatisticsLine() : results_.StatisticsLine(format)));
  const bool idleOrPaused = !running_ || paused_;
  if (QWidget* recover = Control(QStringLiteral("BtnRecovery")))
    recover->setEnabled(results_.RecoverEnabled(idleOrPaused));
  const auto shown = listModel_->Category();
  if (QWidget* print = Control(QStringLiteral("BtnPrint"))) {
    bool chosen = false;
    if (shown) {
      const auto counts = statistics.CategoryCounts(*shown);
      // Print needs something selected that the filter does not hide: for example, 5 selected with
      // 5 hidden disables it.
      chosen = counts.selected > counts.selectedHidden;
    }
    print->setEnabled(idleOrPaused && chosen);
  }
  if (auto* all = Control<QCheckBox>(QStringLiteral("CheckAll"))) {
    all->setEnabled(shown && statistics.CategoryCounts(*shown).total > 0);
    // With no category shown the box is unchecked and disabled.
    all->setCheckState(shown ? ToQt(statistics.CheckStateOf(*shown)) : Qt::Unchecked);
  }
  if (tree_) {
    for (int code = static_cast<int>(C::CameraRoll); code <= static_cast<int>(C::WhatsAppAttachments); ++code) {
      const auto category = static_cast<C>(code);
      QTreeWidgetItem* node = CategoryNode(category);
      // Nodes without items keep the unchecked state that Reset gave them.
      if (node && statistics.CategoryCounts(category).total > 0) {
        tree_->SetCheckState(node, ToQt(statistics.CheckStateOf(category)));
      }
    }
  }
  RefreshFilterCount();
}

void ScanPage::PreviewRow(int row) {
  const auto category = listModel_->Category();
  // A row of -1 comes with a cleared current index, and nothing is previewed.
  if (!category || row < 0) return;
  const PreviewMode mode = PreviewModeOf(*category, listModel_->InsideApp());
  const RecordRef record = listModel_->RecordAt(row);
  // App rows and rows out of range hold monostate, and they turn the preview off just as a
  // category without a preview mode does.
  if (mode == PreviewMode::Off || std::holds_alternative<std::monostate>(record)) {
    preview_->SetMode(false, mode);
    return;
  }
  preview_->SetMode(true, mode);
  std::visit(
      [this](const auto& value) {
        using V = std::decay_t<decltype(value)>;
        if constexpr (!std::is_same_v<V, std::monostate>) {
          using T = std::remove_cv_t<std::remove_pointer_t<V>>;
          const T& r = *value;
          if constexpr (std::is_same_v<T, MessageRecord>) {
            // A message previews its whole conversation, found through its handleId, along with
            // the attachments the messages share.
            preview_->ShowConversation(results_.ConversationMessages(r.handleId), &results_.MessageAttachments());
          } else if constexpr (std::is_same_v<T, WhatsAppMessageRecord>) {
            preview_->ShowChat(results_.ChatMessages(r.chatId));
          } else if constexpr (std::is_same_v<T, ContactRecord>) {
            preview_->ShowContact(r);
          } else if constexpr (std::is_same_v<T, NoteRecord>) {
            preview_->ShowNote(r);
          } else if constexpr (std::is_same_v<T, MediaFileRecord> || std::is_same_v<T, AttachmentFileRecord> ||
                               std::is_same_v<T, AppFileRecord>) {
            // Media is read from the scan's source through the parser, so without a parser nothing
            // is shown.
            if (parser_) preview_->ShowMedia(*parser_, r.fullPath, FromUtf16(r.displayName));
          }
        }
      },
      record);
}

void ScanPage::OnPreviewSwitched(bool on) {
  // The switch shows or hides the preview pane and its own row together.
  for (const char* name : {"PreviewLayout", "SwitchLayout"}) {
    if (QWidget* w = Control(QLatin1String(name))) w->setVisible(on);
  }
}

std::u16string ScanPage::OwnerName() const {
  if (source_ == ScanSource::Backup) return backup_.Entry().displayName;
  std::string name;
  // For a device the name comes from DeviceBackup and is decoded in the local 8-bit encoding. A
  // failed lookup gives an empty name.
  if (!DeviceBackup::GetInstance().GetDeviceName(name).ok()) return {};
  return QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size())).toStdU16String();
}

RecoveryReportFacts ScanPage::ReportFacts() const {
  RecoveryReportFacts facts;
  facts.deviceName = OwnerName();
  // For a backup, the parser's folder is replaced by the backup entry's folder below.
  if (parser_) facts.sourceFolder = parser_->SourceFolder();
  if (source_ == ScanSource::Backup) {
    const BackupEntry& entry = backup_.Entry();
    facts.sourceFolder = entry.folder;
    facts.serialNumber = entry.serialNumber;
    facts.phoneNumber = entry.phoneNumber;
    facts.lastBackupDate = entry.lastBackupDate;
    // The entry stores encryption as a number; any nonzero value counts as encrypted.
    facts.encrypted = entry.encrypted != 0;
  } else {
    facts.sourceKind = "device";
  }
  // Adds what is selected in results_ to the facts.
  DescribeSelection(results_, facts);
  return facts;
}

void ScanPage::OpenRecoveryWindow() {
  // Not while the scan is running unpaused, and not without a parser, which the recovery reads
  // from.
  if (!parser_ || (running_ && !paused_)) return;
  Settings& settings = Settings::Instance();
  QString start = Settings::RecoverFolder();
  // A saved folder that no longer exists falls back to the home folder.
  if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::homePath();
  const std::filesystem::path backupFolder =
      source_ == ScanSource::Backup ? backup_.Entry().folder : std::filesystem::path();
  // The dialog reopens until the user picks a usable folder or cancels. Each time it starts at the
  // last folder that was refused.
  for (;;) {
    QFileDialog dialog(window(), settings.Message(QStringLiteral("MSG0509")));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString chosen = dialog.selectedFiles().first();
    const std::filesystem::path folder = chosen.toStdString();
    // The folder must exist, be writable, lie outside the backup and hold the selected bytes.
    const OutputFolderCheck check = CheckOutputFolder(folder, backupFolder, results_.Statistics().SelectedBytes());
    if (check.ok()) {
      // The folder is saved only once it has passed the check.
      Settings::SetRecoverFolder(chosen);
      RecoverWindow recover(window(), results_, *parser_, folder, OwnerName(), ReportFacts());
      recover.Run();
      return;
    }
    const std::u16string path = chosen.toStdU16String();
    std::u16string text;
    switch (check.problem) {
      case OutputFolderProblem::kMissing:
        text = FormatMessage(settings.Message(QStringLiteral("MSG1107")).toStdU16String(), {path});
        break;
      case OutputFolderProblem::kNotWritable:
        text = FormatMessage(settings.Message(QStringLiteral("MSG1108")).toStdU16String(), {path});
        break;
      case OutputFolderProblem::kInsideBackup:
        text = FormatMessage(settings.Message(QStringLiteral("MSG1109")).toStdU16String(), {path});
        break;
      case OutputFolderProblem::kTooLittleSpace:
        // This message takes three values in order: the bytes needed, the path and the free bytes.
        text = FormatMessage(settings.Message(QStringLiteral("MSG1110")).toStdU16String(),
                             {Utf8ToUtf16(SizeText(check.neededBytes)), path, Utf8ToUtf16(SizeText(check.freeBytes))});
        break;
      case OutputFolderProblem::kNone: break;
    }
    MessageBox::Show(kBoxError, window(), std::nullopt, FromUtf16(text), 550, 200);
    start = chosen;
  }
}

void ScanPage::OpenPrintWindow() {
  // Printing is not allowed while the scan runs unpaused. It covers the category being shown, if
  // any.
  if (running_ && !paused_) return;
  PrintWindow print(window(), results_, listModel_->Category());
  print.Run();
}

}  // namespace vesmar
