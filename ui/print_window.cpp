/*
 * Builds the printable page of one category's records on a QThread, sends the result back through
 * a queued pageReady signal, and then shows it read-only in a text browser. Printing and PDF
 * saving both print the browser's document. The thread and the window share page_ and the atomic
 * cancel_ flag. page_ is read only after pageReady arrives. reject asks before it cancels a
 * running build and sets cancel_. The window then closes with 2 once OnPageReady sees that flag.
 */
#include "ui/print_window.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QThread>

#include "export/print_page.h"
#include "recovery/working_folders.h"
#include "results/message_format.h"
#include "results/scan_results_model.h"
#include "ui/controls/button_gif.h"
#include "ui/message_box.h"
#include "ui/settings.h"

namespace vesmar {

PrintWindow::PrintWindow(QWidget* owner, const ScanResultsModel& model, std::optional<RecoveryCategory> category)
    : PopupWindow(QStringLiteral("xml/PrintWnd.xml"), owner, QSize(800, 600)), model_(model), category_(category) {
  ApplyLanguageSection(QStringLiteral("PrintWnd"));
  // The first page is the one shown while the build runs; OnPageReady switches to the second.
  if (auto* pages = Control<QStackedWidget>(QStringLiteral("PrintTabPage"))) pages->setCurrentIndex(0);
  if (auto* browser = Control<QTextBrowser>(QStringLiteral("WebPagePrint"))) {
    browser->setAccessibleName(QStringLiteral("Print page"));
    browser->setContextMenuPolicy(Qt::NoContextMenu);
  }
  if (auto* print = Control<QAbstractButton>(QStringLiteral("BtnPrintPage"))) {
    connect(print, &QAbstractButton::clicked, this, &PrintWindow::OnPrintClicked);
  }
  if (auto* pdf = Control<QAbstractButton>(QStringLiteral("BtnSavePdf"))) {
    connect(pdf, &QAbstractButton::clicked, this, &PrintWindow::OnSavePdfClicked);
  }
  // Both buttons stay disabled until the page is in the browser, so PrintTo never runs on an empty
  // view.
  for (const char* name : {"BtnPrintPage", "BtnSavePdf"}) {
    if (QWidget* button = Control(QLatin1String(name))) button->setEnabled(false);
  }
  // Queued, so OnPageReady runs on the window's thread although the builder emits the signal;
  // widgets are touched only there.
  connect(this, &PrintWindow::pageReady, this, &PrintWindow::OnPageReady, Qt::QueuedConnection);
  // The template is loaded before the builder starts, so the thread only reads it.
  template_ = LoadPrintTemplate(DefaultTemplateFolder());
}

PrintWindow::~PrintWindow() {
  if (builder_) {
    // The builder's lambda captures this, so it must be stopped and joined before the members it
    // uses go away; being parented to the window, the thread object is then deleted with it.
    cancel_.store(true);
    builder_->wait();
  }
}

std::filesystem::path PrintWindow::PageFile() { return AppFolder() / "Print" / "page.html"; }

int PrintWindow::Run() {
  if (auto* gif = Control<ButtonGif>(QStringLiteral("BtnGifPrintLoading"))) gif->Play();
  building_ = true;
  builder_ = QThread::create([this] {
    std::string body;
    Status built;
    // Without a category the body stays empty, and the page is just the template's head followed
    // by its tail.
    if (category_) built = BuildPrintBody(model_, *category_, body, &cancel_);
    // A stopped build leaves page_ as it was and reports false.
    if (built.stopped()) {
      emit pageReady(false);
      return;
    }
    page_ = template_.head + body + template_.tail;
    // The page file is kept for the user (and replaced by the next print); the view shows the
    // text built here either way.
    const bool written = WritePrintPage(PageFile(), template_, body).ok();
    // The flag only says whether the page file was saved; the view does not depend on it.
    emit pageReady(written);
  });
  builder_->setParent(this);
  builder_->start();
  // Blocks until done() is called; its code is what Run returns.
  return ShowModal();
}

// The written flag is ignored: a page that failed to save to disk is still shown.
void PrintWindow::OnPageReady(bool) {
  building_ = false;
  // Once the user agreed to cancel, the window closes as cancelled even if the build finished in
  // the meantime.
  if (cancel_.load()) {
    done(kCancel);
    return;
  }
  if (auto* gif = Control<ButtonGif>(QStringLiteral("BtnGifPrintLoading"))) gif->Stop();
  if (auto* browser = Control<QTextBrowser>(QStringLiteral("WebPagePrint"))) {
    browser->setHtml(QString::fromUtf8(page_.data(), static_cast<qsizetype>(page_.size())));
  }
  if (auto* pages = Control<QStackedWidget>(QStringLiteral("PrintTabPage"))) pages->setCurrentIndex(1);
  for (const char* name : {"BtnPrintPage", "BtnSavePdf"}) {
    if (QWidget* button = Control(QLatin1String(name))) button->setEnabled(true);
  }
  // From now on a close returns 1 instead of 2 (see reject).
  shown_ = true;
}

void PrintWindow::PrintTo(QPrinter& printer) {
  // The printed text is the document the browser shows; if the browser control is absent, nothing
  // is printed.
  if (auto* browser = Control<QTextBrowser>(QStringLiteral("WebPagePrint"))) browser->document()->print(&printer);
}

bool PrintWindow::SaveAsPdf(const QString& file) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  PrintTo(printer);
  // Success is judged after the fact: a missing or empty file has size 0 and counts as a failure.
  return QFileInfo(file).size() > 0;
}

void PrintWindow::OnPrintClicked() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(QStringLiteral("Print"));
  if (dialog.exec() == QDialog::Accepted) PrintTo(printer);
}

void PrintWindow::OnSavePdfClicked() {
  QFileDialog dialog(this, QStringLiteral("Save as PDF"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("PDF files (*.pdf)"));
  dialog.setDefaultSuffix(QStringLiteral("pdf"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // A cancelled dialog or an empty selection does nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString file = dialog.selectedFiles().first();
  if (!SaveAsPdf(file)) {
    // The failure message gets the chosen file name as its only argument.
    const std::u16string text = FormatMessage(Settings::Instance().Message(QStringLiteral("MSG0904")).toStdU16String(),
                                              {file.toStdU16String()});
    MessageBox::Show(kBoxError, this, std::nullopt, QString::fromStdU16String(text), 550, 200);
  }
}

void PrintWindow::reject() {
  // When no build is running, closing ends the window: 1 if the page was shown, else 2.
  if (!building_) {
    done(shown_ ? kOk : kCancel);
    return;
  }
  // Further close requests are ignored while an agreed cancel waits for the build to stop.
  if (cancelled_) return;
  const int answer = MessageBox::Show(kBoxWarning, this, std::nullopt,
                                      Settings::Instance().Message(QStringLiteral("MSG0903")), 550, 200);
  // If the build ended while the question was open, building_ is already false and nothing is
  // cancelled.
  if (answer != kOk || !building_) return;
  cancelled_ = true;
  cancel_.store(true);
  // The window closes once the build has stopped (OnPageReady).
}

}  // namespace vesmar
