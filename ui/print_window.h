// The print window: the printable page of the selected records of the category shown, built on a
// thread of its own, shown read-only, sent to a printer through the printer dialog or saved as a
// PDF file.
#pragma once

#include <QString>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "export/document_template.h"
#include "recovery/recovery_category.h"
#include "ui/popup_window.h"

class QPrinter;
class QThread;

namespace vesmar {

class ScanResultsModel;

class PrintWindow : public PopupWindow {
  Q_OBJECT
 public:
  // `model` must stay unchanged while the window is open (it is modal). No category: an empty
  // page.
  PrintWindow(QWidget* owner, const ScanResultsModel& model, std::optional<RecoveryCategory> category);
  ~PrintWindow() override;  // a running build is cancelled and waited for

  // Starts building the page and shows the window until it closes: 1 after the page was shown,
  // 2 when its building was cancelled.
  int Run();

  bool PageShown() const { return shown_; }
  // Where the page is written (replaced by the next print).
  static std::filesystem::path PageFile();

  // Prints the page on `printer` (a PDF file, when its output file name is set).
  void PrintTo(QPrinter& printer);
  // Saves the page as a PDF file; false when it cannot be written.
  bool SaveAsPdf(const QString& file);

  // The close button and Escape: asks before it cancels a running build.
  void reject() override;

 signals:
  void pageReady(bool written);

 private:
  void OnPageReady(bool written);
  void OnPrintClicked();
  void OnSavePdfClicked();

  const ScanResultsModel& model_;
  std::optional<RecoveryCategory> category_;
  DocumentTemplate template_;
  std::string page_;
  std::atomic<bool> cancel_{false};
  QThread* builder_ = nullptr;
  bool building_ = false;
  bool cancelled_ = false;
  bool shown_ = false;
};

}  // namespace vesmar
