// The window over the main window while a large file is extracted for its preview: the file's
// name, the progress, and Cancel (asked first; the extraction stops at its next report).
#pragma once

#include <QString>

#include <filesystem>
#include <mutex>

#include "base/status.h"
#include "ui/popup_window.h"

class QThread;

namespace vesmar {

class IPhoneRecoveryParse;

class PreviewProcessWindow : public PopupWindow {
  Q_OBJECT
 public:
  PreviewProcessWindow(QWidget* owner, IPhoneRecoveryParse& parser, std::filesystem::path source,
                       const QString& displayName);
  ~PreviewProcessWindow() override;  // a running extraction is stopped and waited for

  // Extracts on a thread of its own while the window shows: 1 when the extraction ended (see
  // Result and PreviewFile), 2 when it was cancelled.
  int Run();
  const Status& Result() const { return result_; }
  const std::filesystem::path& PreviewFile() const { return out_; }

  // Cancel, the close button and Escape: asks before it cancels.
  void reject() override;

 signals:
  void progressed(int percent);
  void extracted();

 private:
  static int OnProgress(void* user, int percent);
  void ShowPercent(int percent);
  void OnExtracted();

  IPhoneRecoveryParse& parser_;
  std::filesystem::path source_;
  std::filesystem::path out_;
  Status result_;
  std::mutex lock_;  // held by each report and by the cancel question
  bool cancel_ = false;
  bool asking_ = false;
  QThread* thread_ = nullptr;
};

}  // namespace vesmar
