/*
 * Runs an ExportJob on a worker QThread, turns its per-item reports into the window's progress
 * bar, labels and a details list, and ends on a page with counts and failures. progress_ is built
 * with this window as its view. ShowItemProgress is therefore called on the export's thread. It
 * thins the reports and queues itemReported. OnItemReported stores the latest state in shown_ and
 * starts a short single-shot timer, and RefreshLabels applies that state. When the thread
 * finishes, OnWorkerEnded either closes as cancelled or shows the end page. summary_ and report_
 * are read only after the thread has ended. reject holds reports while it asks the user, so the
 * export pauses during the question.
 */
#include "ui/recover_window.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "base/progress.h"
#include "platform/shell_open.h"
#include "results/message_format.h"
#include "toolkit/control_text.h"
#include "toolkit/list_ex.h"
#include "ui/message_box.h"
#include "ui/settings.h"

namespace vesmar {

namespace {

// The window's size without the details list; SetDetailsShown restores the minimum to it.
constexpr QSize kWindowSize(550, 250);
// Added to width and height when the details list opens, e.g. 550x250 becomes 700x550.
constexpr int kDetailsWider = 150;
constexpr int kDetailsTaller = 300;
// Colour of both cells of a failed row.
const QColor kFailedColor(0xE0, 0x30, 0x30);

QString PathText(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// An item's path as the list shows it: inside the output folder, relative to it.
QString ItemText(const QString& path, const std::filesystem::path& folder) {
  const QString base = PathText(folder);
  // Example: with folder "/out", "/out/a/b.jpg" shows as "a/b.jpg". "/outer/x" is kept whole
  // because the character after the base is not '/'. "/out/" is kept whole because it is not
  // longer than base plus one. With folder "/out/", "/out/x" becomes "x".
  if (!base.isEmpty() && path.startsWith(base) && path.size() > base.size() + 1 &&
      (base.endsWith(QLatin1Char('/')) || path.at(base.size()) == QLatin1Char('/'))) {
    return path.mid(base.endsWith(QLatin1Char('/')) ? base.size() : base.size() + 1);
  }
  // Paths outside the folder, and all paths when the folder text is empty, are shown whole.
  return path;
}

}  // namespace

RecoverWindow::RecoverWindow(QWidget* owner, const ScanResultsModel& model, IPhoneRecoveryParse& parser,
                             std::filesystem::path folder, std::u16string ownerName, RecoveryReportFacts facts)
    : PopupWindow(QStringLiteral("xml/RecoverProcessWnd.xml"), owner, kWindowSize),
      model_(model),
      parser_(parser),
      folder_(std::move(folder)),
      ownerName_(std::move(ownerName)),
      facts_(std::move(facts)),
      progress_(this),
      details_(new QStandardItemModel(0, 2, this)),
      refresh_(new QTimer(this)) {
  // A single-shot 50 ms timer, started by the first report after each refresh, limits label
  // updates to about 20 a second.
  refresh_->setSingleShot(true);
  refresh_->setInterval(50);
  connect(refresh_, &QTimer::timeout, this, &RecoverWindow::RefreshLabels);
  ApplyLanguageSection(QStringLiteral("RecoverProcessWnd"));
  details_->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Status")});
  if (auto* list = Control<ListEx>(QStringLiteral("DetailList"))) {
    list->setModel(details_);
    list->setAccessibleName(QStringLiteral("Recovered items"));
    // The file column takes the spare width; the status column fits its text.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  }
  // Queued: the signal is emitted on the export's thread and handled on the window's.
  connect(this, &RecoverWindow::itemReported, this, &RecoverWindow::OnItemReported, Qt::QueuedConnection);
  if (auto* open = Control<QAbstractButton>(QStringLiteral("OpenBtn"))) {
    connect(open, &QAbstractButton::clicked, this, [this] { ShellOpen(folder_.string()); });
  }
  if (auto* finish = Control<QAbstractButton>(QStringLiteral("FinishBtn"))) {
    // Finish closes the window with 1.
    connect(finish, &QAbstractButton::clicked, this, [this] { done(kOk); });
  }
  if (auto* cancel = Control<QAbstractButton>(QStringLiteral("CancelBtn"))) {
    connect(cancel, &QAbstractButton::clicked, this, &RecoverWindow::reject);
  }
  if (auto* detail = Control<QAbstractButton>(QStringLiteral("DetailBtn"))) {
    connect(detail, &QAbstractButton::clicked, this, &RecoverWindow::ToggleDetails);
  }
  // Before the export starts, the count reads 0 processed and 0 failed out of the selected visible
  // items.
  SetControlText(Control(QStringLiteral("recovered")),
                 QString::fromStdU16String(
                     RecoveredCountText({0, 0, model_.Statistics().SelectedVisibleItems()},
                                        Settings::Instance().Message(QStringLiteral("MSG1102")).toStdU16String())));
}

RecoverWindow::~RecoverWindow() {
  // The worker's lambda uses this window's members, so the export is cancelled and joined before
  // they are destroyed.
  if (worker_) {
    progress_.Cancel();
    worker_->wait();
  }
}

int RecoverWindow::Run() {
  std::filesystem::path missing;
  // On a template failure the error box is owned by the parent, because this window is not shown
  // yet, and Run returns 2 without starting anything.
  if (!LoadExportTemplates(DefaultTemplateFolder(), ownerName_, templates_, &missing).ok()) {
    MessageBox::Show(kBoxError, parentWidget(), QString(), Settings::Instance().Message(QStringLiteral("MSG1104")), 500,
                     200);
    return kCancel;
  }
  // Built on the window's thread before the worker starts; the worker only runs it.
  job_ = std::make_unique<ExportJob>(model_, parser_, templates_, folder_);
  worker_ = QThread::create([this] {
    // Start and end times are taken on the worker thread around the job itself.
    facts_.started = std::time(nullptr);
    summary_ = job_->Run(progress_);
    // The examiner's record of what this run wrote, also after a cancel.
    facts_.ended = std::time(nullptr);
    ReportPaths paths;
    // The report is written after a cancel too; its status is kept in report_ for OnWorkerEnded.
    report_ = WriteRecoveryReport(folder_, facts_, summary_, paths);
  });
  worker_->setParent(this);
  // Queued to the window's thread; by then the worker has stopped writing summary_ and report_.
  connect(worker_, &QThread::finished, this, &RecoverWindow::OnWorkerEnded, Qt::QueuedConnection);
  worker_->start();
  // The code comes from done(): 1 from Finish or a close after the end, 2 after a cancel.
  return ShowModal();
}

void RecoverWindow::ShowItemProgress(const ItemReport& report, const ExportCounters& counters) {
  // The export's thread, with the report lock held: post and return.
  const auto now = std::chrono::steady_clock::now();
  // An in-between report of the same item within 40 ms of the last post is dropped. For example,
  // reports at 0, 10, 30 and 50 ms post at 0 and 50. Finished reports and the first report of a
  // new name always pass.
  if (!report.finished && report.name == lastName_ && now - lastPosted_ < std::chrono::milliseconds(40)) return;
  lastPosted_ = now;
  // Clearing the name after a finish makes the next report post even if the next item has the same
  // name.
  lastName_ = report.finished ? std::filesystem::path() : report.name;
  // The report's fields become plain values here; a queued signal copies its arguments, so nothing
  // refers back to the report after this returns.
  emit itemReported(report.percent, PathText(report.name), report.finished, !report.result.ok(),
                    QString::fromStdString(report.status), counters.processed, counters.failed, counters.total);
}

void RecoverWindow::OnItemReported(int percent, const QString& name, bool finished, bool failed, const QString& status,
                                   quint64 processed, quint64 failedItems, quint64 total) {
  // Only finished items get a row in the details list.
  if (finished) AddDetail(name, status, failed);
  // Only the latest state is kept; a refresh shows whatever arrived last.
  shown_ = {percent, name, processed, failedItems, total};
  // The timer is not restarted while it is active, so a burst of reports gives one refresh 50 ms
  // after its first report.
  if (!refresh_->isActive()) refresh_->start();
}

void RecoverWindow::RefreshLabels() {
  Settings& settings = Settings::Instance();
  if (auto* bar = Control<QProgressBar>(QStringLiteral("Progress"))) {
    // The whole export's share, so the bar never runs back at the next item.
    const int overall = shown_.total > 0 ? static_cast<int>(shown_.processed * 100 / shown_.total) : shown_.percent;
    bar->setValue(std::clamp(overall, 0, 100));
  }
  SetControlText(Control(QStringLiteral("current")), ItemText(shown_.name, folder_));
  SetControlText(Control(QStringLiteral("percent")),
                 QString::fromStdU16String(
                     RecoverPercentText(shown_.percent, settings.Message(QStringLiteral("MSG1101")).toStdU16String())));
  SetControlText(Control(QStringLiteral("recovered")),
                 QString::fromStdU16String(RecoveredCountText(
                     {static_cast<std::size_t>(shown_.processed), static_cast<std::size_t>(shown_.failed),
                      static_cast<std::size_t>(shown_.total)},
                     settings.Message(QStringLiteral("MSG1102")).toStdU16String())));
}

void RecoverWindow::AddDetail(const QString& name, const QString& status, bool failed) {
  // The row shows the path relative to the folder; the full path is the tooltip.
  QList<QStandardItem*> row{new QStandardItem(ItemText(name, folder_)), new QStandardItem(status)};
  row.front()->setToolTip(name);
  for (QStandardItem* cell : row) {
    cell->setEditable(false);
    if (failed) cell->setForeground(kFailedColor);
  }
  // Failures go to the top, where they are seen.
  if (failed) {
    details_->insertRow(0, row);
  } else {
    details_->appendRow(row);
  }
}

void RecoverWindow::OnWorkerEnded() {
  finished_ = true;
  refresh_->stop();
  // The documents collected over the walk are not items; one that could not be written is still
  // a failure the user must see.
  bool anyFailed = progress_.Counters().failed > 0;
  for (const auto& document : summary_.documents) {
    if (document.result.ok()) continue;
    anyFailed = true;
    AddDetail(PathText(document.path), QString::fromStdString(document.result.ToString()), true);
  }
  if (!report_.ok()) {
    anyFailed = true;
    // Any report failure is listed under folder/report.json.
    AddDetail(PathText(folder_ / "report.json"), QString::fromStdString(report_.ToString()), true);
  }
  // A cancelled run closes with 2 and shows no end page; exportEnded is emitted after done().
  if (cancelled_) {
    done(kCancel);
    emit exportEnded(true);
    return;
  }
  Settings& settings = Settings::Instance();
  const ExportCounters counters = progress_.Counters();
  // The end page shows 100% and the final counters, whatever the last throttled report said.
  if (auto* bar = Control<QProgressBar>(QStringLiteral("Progress"))) bar->setValue(100);
  SetControlText(
      Control(QStringLiteral("percent")),
      QString::fromStdU16String(RecoverPercentText(100, settings.Message(QStringLiteral("MSG1101")).toStdU16String())));
  SetControlText(Control(QStringLiteral("recovered")),
                 QString::fromStdU16String(
                     RecoveredCountText(counters, settings.Message(QStringLiteral("MSG1102")).toStdU16String())));
  // The closing message depends on whether anything failed, and takes the folder path as its
  // argument.
  const QString ended = settings.Message(anyFailed ? QStringLiteral("MSG1106") : QStringLiteral("MSG1105"));
  SetControlText(
      Control(QStringLiteral("current")),
      QString::fromStdU16String(FormatMessage(ended.toStdU16String(), {PathText(folder_).toStdU16String()})));
  // Cancel gives way to Finish; from here on reject closes with 1.
  if (QWidget* cancel = Control(QStringLiteral("CancelBtn"))) cancel->hide();
  if (QWidget* finish = Control(QStringLiteral("FinishBtn"))) {
    finish->show();
    finish->setFocus();
  }
  // The details open on their own when anything failed, so the red rows are seen.
  if (anyFailed) SetDetailsShown(true);
  emit exportEnded(false);
}

void RecoverWindow::reject() {
  // After the end, closing means the same as Finish.
  if (finished_) {
    done(kOk);
    return;
  }
  // A second cancel request is ignored while the export winds down.
  if (cancelled_) return;
  // Nothing is written while the question is open: the export waits at its next report.
  auto hold = progress_.HoldReports();
  const int answer = MessageBox::Show(kBoxWarning, this, std::nullopt,
                                      Settings::Instance().Message(QStringLiteral("MSG1103")), 550, 200);
  // The export may have ended while the question was open: the end page stays.
  if (answer != kOk || finished_) return;
  CancelWithoutAsking();
}

void RecoverWindow::CancelWithoutAsking() {
  // Does nothing after the end, a second time, or before Run has started the worker.
  if (finished_ || cancelled_ || !worker_) return;
  progress_.Cancel();
  cancelled_ = true;
  // Cancel and Details stay disabled until the window closes.
  for (const char* name : {"CancelBtn", "DetailBtn"}) {
    if (QWidget* button = Control(QLatin1String(name))) button->setEnabled(false);
  }
  // The window closes once the export has stopped (OnWorkerEnded).
}

void RecoverWindow::ToggleDetails() { SetDetailsShown(!detailsShown_); }

void RecoverWindow::SetDetailsShown(bool shown) {
  // Repeating the current state does nothing, so the window is never grown or shrunk twice.
  if (shown == detailsShown_) return;
  detailsShown_ = shown;
  if (QWidget* list = Control(QStringLiteral("DetailList"))) list->setVisible(shown);
  // The list takes the room the larger window gives.
  if (QWidget* body = Control(QStringLiteral("RecoverBody"))) {
    // The body takes the extra height only while the list is shown.
    if (auto* box = body->parentWidget() ? qobject_cast<QBoxLayout*>(body->parentWidget()->layout()) : nullptr)
      box->setStretchFactor(body, shown ? 1 : 0);
  }
  const QSize grow(kDetailsWider, kDetailsTaller);
  // Grows or shrinks from the current size. For example, 600x260 becomes 750x560, and closing the
  // list returns it to 600x260.
  const QSize size = shown ? this->size() + grow : this->size() - grow;
  // While the list is open its enlarged size is the minimum; closed, the minimum goes back to
  // kWindowSize.
  setMinimumSize(shown ? size : kWindowSize);
  resize(size);
  // Re-centred over the parent after the size change.
  CenterWindow(this, parentWidget());
}

}  // namespace vesmar
