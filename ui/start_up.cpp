#include "ui/start_up.h"

#include <QApplication>
#include <QImageReader>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>

#include <memory>

#include "base/version.h"
#include "platform/single_instance.h"
#include "platform/time_zone.h"
#include "platform/terminate_by_name.h"
#include "recovery/working_folders.h"
#include "toolkit/skin_archive.h"
#include "toolkit/skin_style.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/recover_window.h"
#include "ui/scan_page.h"
#include "ui/settings.h"
#include "ui/stop_signal_notifier.h"

namespace vesmar {

bool CanDecodePreviewImages() {
  const QList<QByteArray> formats = QImageReader::supportedImageFormats();
  return formats.contains("jpeg") && formats.contains("png");
}

bool ServeShowRequests(SingleInstance& instance, QWidget* window, QObject* owner) {
  const int fd = instance.Listen();
  if (fd < 0) return false;
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, owner);
  QPointer<QWidget> target(window);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [&instance, target] {
    instance.ServeOne([target] {
      if (!target) return false;
      target->showNormal();
      if (QGuiApplication::platformName() != QLatin1String("offscreen")) target->raise();
      return true;
    });
  });
  return true;
}

void CloseForStopSignal(MainWindow& window) {
  // An export is cancelled the way its Cancel button does it: the item being written is
  // finished or removed, nothing more is begun.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* recover = qobject_cast<RecoverWindow*>(widget)) recover->CancelWithoutAsking();
  }
  // The scan is stopped without the close question; the window closes once it has ended. A
  // dialog still open (a question, the folder choice, the print or preview window) ends with
  // the event loops when the program quits, and its work is cancelled and waited for.
  window.Scan().StopForSignal();
  window.close();
}

int RunApplication(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(MainWindow::kTitle);
  app.setApplicationVersion(
      QString::fromUtf8(ProgramVersion().data(), static_cast<qsizetype>(ProgramVersion().size())));
  // Ties the window to its menu entry and icon (Wayland finds them by this name).
  QGuiApplication::setDesktopFileName(QStringLiteral("org.vesmar.Vesmar"));
  app.setQuitOnLastWindowClosed(false);
  ApplySkinStyle(app);
  UseUtcDates(Settings::DatesInUtc());

  SingleInstance instance(kInstanceName);
  if (!instance.Acquire()) {
    if (instance.AskRunningToShow(3000) != SingleInstance::Answer::Shown) {
      MessageBox::Show(kBoxInformation, nullptr, std::nullopt, QString::fromUtf8(kRunningText), 350, 150);
    }
    return 0;
  }

  if (!CanDecodePreviewImages()) {
    QMessageBox::information(nullptr, QStringLiteral("Information"),
                             QStringLiteral("Image support (JPEG and PNG) is missing, the application "
                                            "can not complete initialization!"));
    return 0;
  }

  {
    auto window = std::make_unique<MainWindow>();
    QObject::connect(window.get(), &MainWindow::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (window->ShowCentered()) {
      ServeShowRequests(instance, window.get(), window.get());
      QPointer<MainWindow> target(window.get());
      StopSignalNotifier stopSignals([target](int) {
        if (target) CloseForStopSignal(*target);
      });
      app.exec();
      // The window goes (and with it the scan's folders) while the handlers still hold a
      // signal back for the stop under way.
      window.reset();
    }
  }

  SkinArchive::Instance().Release();
  // The external players, should any still run, and the preview's temporary files.
  TerminateProcessesByName("Player");
  TerminateProcessesByName("Player1");
  DeletePreviewTempFiles();
  // Ended by SIGTERM or SIGINT: say so the way the shells do.
  const int signal = StopSignalNotifier::Received();
  return signal != 0 ? StopSignalNotifier::ExitStatusFor(signal) : 0;
}

}  // namespace vesmar
