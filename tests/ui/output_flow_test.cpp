// What a user does with the results of a scan, through the real controls: rows previewed in the
// preview column (conversation bubbles, a contact card, a note, pictures, a video handed to the
// player), the selection recovered into a folder through the recovery window and compared with
// what `vesmar-cli export` writes for the same selection, a recovery cancelled in the middle of a
// large file, and the print page saved as a PDF file whose text holds the selected records.
#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QTextBrowser>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "demo/demo_backup.h"
#include "platform/data_folders.h"
#include "tests/fixtures/program_run.h"
#include "tests/ui/flow_support.h"
#include "tests/ui/gui_test_support.h"
#include "tests/ui/test_registry.h"
#include "toolkit/control_text.h"
#include "toolkit/element_list.h"
#include "toolkit/list_ex.h"
#include "ui/backup_list_page.h"
#include "ui/controls/file_tree.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/preview_pane.h"
#include "ui/preview_process_window.h"
#include "ui/print_window.h"
#include "ui/recover_window.h"
#include "ui/result_list_model.h"
#include "ui/scan_page.h"
#include "ui/settings.h"

namespace vesmar {

namespace fs = std::filesystem;
using C = RecoveryCategory;
using test::ClickNode;
using test::ClickRow;
using test::WhenShown;

namespace {

constexpr int kTimeoutMs = 60000;
const QString kDemoName = QStringLiteral("Demo iPhone");

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The message dump gives a deleted row the moment of the export as its date (seconds since
// 2001); those values are put aside.
std::string WithoutExportMoments(const std::string& dump) {
  const long long now = static_cast<long long>(std::time(nullptr)) - 978307200LL;
  static const QRegularExpression number(QStringLiteral("(?<=,)\\d{9,10}(?=,)"));
  QString text = QString::fromStdString(dump);
  QString out;
  qsizetype last = 0;
  for (auto it = number.globalMatch(text); it.hasNext();) {
    const auto match = it.next();
    const long long value = match.captured().toLongLong();
    if (value < now - 600 || value > now + 600) continue;
    out += text.mid(last, match.capturedStart() - last) + QStringLiteral("<now>");
    last = match.capturedEnd();
  }
  out += text.mid(last);
  return out.toStdString();
}

// Every file under `folder`, by its path relative to it with the export's time stamp (14 digits)
// put aside, so that two exports made at different moments can be compared.
std::map<std::string, std::string> TreeOf(const fs::path& folder) {
  static const QRegularExpression stamp(QStringLiteral("\\d{14}"));
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    QString relative = QString::fromStdString(fs::relative(item.path(), folder).string());
    relative.replace(stamp, QStringLiteral("<stamp>"));
    std::string bytes = ReadAll(item.path());
    if (item.path().filename() == "sms.csv") bytes = WithoutExportMoments(bytes);
    files[relative.toStdString()] = std::move(bytes);
  }
  return files;
}

// The folder dialog: the folder typed into its name field, as a user does, then Choose.
void ChooseFolderInDialog(const fs::path& folder, QString* startedIn = nullptr) {
  const QString path = QString::fromStdString(folder.string());
  WhenShown<QFileDialog>([path, startedIn](QFileDialog* dialog) {
    if (startedIn) *startedIn = dialog->directory().absolutePath();
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(path);
    static_cast<QDialog*>(dialog)->accept();
  });
}

}  // namespace

class OutputFlowTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    demo_ = test::CatalogueFolder() / "0000000000000000000000000000000000000001";
    QVERIFY(demo::WriteDemoBackup(demo_).ok());
    work_ = fs::path(QDir::tempPath().toStdString()) / ("vesmar-output-" + std::to_string(::getpid()));
    fs::remove_all(work_);
    fs::create_directories(work_);
  }
  void cleanupTestCase() { fs::remove_all(work_); }

  void init() {
    main_ = std::make_unique<MainWindow>();
    QVERIFY(main_->ShowCentered());
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
    ScanDemo();
  }
  void cleanup() {
    test::CancelPendingWindowActions();
    main_.reset();
  }

  void conversationsAndCardsShowTheirRecords() {
    // Every conversation shows its messages' texts, the deleted ones in their colour.
    ClickNode(Tree(), Scan().CategoryNode(C::Messages));
    const auto& rows = Scan().Results().ConversationRows();
    QVERIFY(!rows.empty());
    bool sawDeleted = false;
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
      ClickRow(DataList(), row);
      QVERIFY(Preview().IsShown());
      const auto& messages = Scan().Results().ConversationMessages(rows[static_cast<std::size_t>(row)].handleId);
      QCOMPARE(Preview().BubbleCount(), static_cast<int>(messages.size()));
      const QString shown = Preview().ShownText();
      QVERIFY(shown.startsWith(QStringLiteral("-------------------- Messages --------------------")));
      for (const auto& m : messages) {
        QVERIFY2(shown.contains(QString::fromStdU16String(m.text)), qPrintable(QString::fromStdU16String(m.text)));
        QVERIFY(shown.contains(QString::fromStdU16String(m.date)));
      }
      for (QLabel* text : Conversation()->findChildren<QLabel*>(QStringLiteral("LblMsgText"))) {
        const bool orange = TextColor(text) == 0xFFF37302;
        sawDeleted = sawDeleted || orange;
        // Only the texts of deleted messages are orange.
        bool isDeleted = false;
        for (const auto& m : messages)
          isDeleted =
              isDeleted || (m.status == RecordStatus::Deleted && QString::fromStdU16String(m.text) == text->text());
        QCOMPARE(orange, isDeleted);
      }
    }
    QVERIFY(sawDeleted);

    // A chat of WhatsApp, a contact's card, a note's text.
    ClickNode(Tree(), Scan().CategoryNode(C::WhatsApp));
    const auto& chat = Scan().Results().ChatMessages(Scan().Results().ChatRows().front().chatId);
    QVERIFY(!chat.empty());
    for (const auto& m : chat) QVERIFY(Preview().ShownText().contains(QString::fromStdU16String(m.text)));

    ClickNode(Tree(), Scan().CategoryNode(C::Contacts));
    const ContactRecord& contact = Scan().Results().Contacts().front();
    QVERIFY(Preview().ShownText().contains(QString::fromStdU16String(contact.name)));
    if (!contact.phones.empty()) QVERIFY(Preview().ShownText().contains(QString::fromStdU16String(contact.phones)));
    // A row whose value is empty is hidden.
    if (contact.social.empty()) QVERIFY(!Conversation()->findChild<QWidget*>(QStringLiteral("SocialRow"))->isVisible());

    ClickNode(Tree(), Scan().CategoryNode(C::Notes));
    const NoteRecord& note = Scan().Results().Notes().front();
    const QString noteText = Preview().ShownText();
    QVERIFY(noteText.contains(QStringLiteral("Title:")));
    QVERIFY(noteText.contains(QString::fromStdU16String(note.title)));
    QVERIFY(noteText.contains(QString::fromStdU16String(note.content).left(40)));

    // Calls have no preview.
    ClickNode(Tree(), Scan().CategoryNode(C::CallHistory));
    QVERIFY(!Preview().IsShown());
  }

  void picturesShowAndAVideoThatCannotPlaySaysSo() {
    ClickNode(Tree(), Scan().CategoryNode(C::CameraRoll));
    const auto& files = Scan().Results().CameraRoll();
    // The demo's JPEG becomes a real picture; its PNG stays a header without an image.
    QImage real(64, 48, QImage::Format_RGB32);
    real.fill(QColor(0x30, 0x80, 0xE0));
    std::string undecodable;
    for (const auto& f : files) {
      if (f.displayName == u"IMG_0001.JPG") QVERIFY(real.save(QString::fromStdString(f.fullPath.string()), "JPG"));
    }
    enum class Expect { Picture, Undecodable, Missing, Video };
    const std::map<std::u16string, Expect> expected = {{u"IMG_0001.JPG", Expect::Picture},
                                                       {u"IMG_0002.PNG", Expect::Undecodable},
                                                       {u"IMG_0003.MOV", Expect::Video},
                                                       {u"IMG_0004.HEIC", Expect::Picture},
                                                       {u"IMG_0005.JPG", Expect::Missing}};
    QSignalSpy shown(&Preview(), &PreviewPane::mediaShown);
    int checked = 0;
    // From the last row up: the first row was previewed when the scan ended, before its file
    // changed, and a row shown again is not extracted again.
    for (int row = static_cast<int>(files.size()) - 1; row >= 0; --row) {
      const auto& file = files[static_cast<std::size_t>(row)];
      const auto it = expected.find(file.displayName);
      if (it == expected.end()) continue;
      ++checked;
      shown.clear();
      QString told;
      // A player that cannot play (no mpv on the PATH, or a file it cannot read) says so.
      if (it->second == Expect::Video) {
        WhenShown<MessageBox>(
            [&told](MessageBox* box) {
              told = ControlText(box->Control(QStringLiteral("message")));
              box->done(SkinnedDialog::kOk);
            },
            kTimeoutMs);
      }
      ClickRow(DataList(), row);
      QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), kTimeoutMs);
      const auto kind = shown.first().at(0).value<MediaKind>();
      const bool ok = shown.first().at(1).toBool();
      const QString name = QString::fromStdU16String(file.displayName);
      switch (it->second) {
        case Expect::Picture: {
          QVERIFY2(kind == MediaKind::Picture && ok, qPrintable(name));
          const QImage image = Preview().ShownPicture();
          QVERIFY(!image.isNull());
          // Scaled to fit the column, never beyond the picture's own size.
          QVERIFY(image.width() <= Scan().Control(QStringLiteral("PreviewEdit"))->width());
          QVERIFY(image.width() <= 320);
          break;
        }
        case Expect::Undecodable:
        case Expect::Missing:
          QVERIFY2(!ok, qPrintable(name));
          QVERIFY(Preview().ShownText().contains(QStringLiteral("Can not found the file!")));
          QVERIFY(Preview().ShownPicture().isNull());
          break;
        case Expect::Video:
          QCOMPARE(kind, MediaKind::Video);
          QVERIFY(!ok);
          QCOMPARE(told, Settings::Instance().Message(QStringLiteral("MSG1207")));
          break;
      }
    }
    QVERIFY(checked >= 4);  // the HEIC sample needs the HEIF encoder
  }

  void aLargeFileIsExtractedUnderTheProgressWindowThatCanCancel() {
    ClickNode(Tree(), Scan().CategoryNode(C::CameraRoll));
    const auto& files = Scan().Results().CameraRoll();
    int row = -1;
    for (std::size_t i = 0; i < files.size(); ++i)
      if (files[i].displayName == u"IMG_0001.JPG") row = static_cast<int>(i);
    QVERIFY(row >= 0);
    // A real picture followed by many pieces of padding, which decoders pass over.
    const fs::path path = files[static_cast<std::size_t>(row)].fullPath;
    const std::string original = ReadAll(path);
    QImage real(64, 48, QImage::Format_RGB32);
    real.fill(QColor(0xE0, 0x80, 0x30));
    QVERIFY(real.save(QString::fromStdString(path.string()), "JPG"));
    {
      std::ofstream grow(path, std::ios::binary | std::ios::app);
      const std::string zeros(1 << 20, '\0');
      for (int i = 0; i < 96; ++i) grow << zeros;
    }
    // Another row first, so that the big one is extracted anew.
    ClickRow(DataList(), row == 0 ? 1 : 0);
    QSignalSpy shown(&Preview(), &PreviewPane::mediaShown);

    // Cancelled at its first report: nothing is shown.
    bool asked = false;
    WhenShown<PreviewProcessWindow>([&asked](PreviewProcessWindow* window) {
      auto clicked = std::make_shared<bool>(false);
      connect(window, &PreviewProcessWindow::progressed, window, [&asked, window, clicked](int percent) {
        if (*clicked || percent >= 100) return;
        *clicked = true;
        WhenShown<MessageBox>([&asked](MessageBox* box) {
          asked = ControlText(box->Control(QStringLiteral("message"))) ==
                  Settings::Instance().Message(QStringLiteral("MSG0903"));
          box->done(SkinnedDialog::kOk);
        });
        QTest::mouseClick(window->Control<QAbstractButton>(QStringLiteral("BtnCancel")), Qt::LeftButton);
      });
    });
    shown.clear();
    ClickRow(DataList(), row);
    QVERIFY(asked);
    QTRY_VERIFY(!shown.isEmpty());
    QCOMPARE(shown.first().at(1).toBool(), false);
    QVERIFY(Preview().ShownPicture().isNull());

    // Let through: the picture shows once the extraction has ended.
    bool appeared = false;
    WhenShown<PreviewProcessWindow>([&appeared](PreviewProcessWindow*) { appeared = true; });
    ClickRow(DataList(), row == 0 ? 1 : 0);
    shown.clear();
    ClickRow(DataList(), row);
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && shown.last().at(1).toBool(), kTimeoutMs);
    QVERIFY(appeared);
    QCOMPARE(Preview().ShownPicture().width(), 64);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
  }

  void thePlayersSayWhetherTheyPlay() {
    // The contract the preview relies on: a line holding "%" once the file plays, none when it
    // cannot, and a message that names mpv when it is missing.
    const fs::path bogus = work_ / "not-a-video.avi";
    std::ofstream(bogus, std::ios::binary) << std::string(4096, 'x');
    for (const char* program : {"Player", "Player1"}) {
      const QString path = QString::fromStdString(HelperProgramPath(program).string());
      QVERIFY2(QFileInfo(path).isExecutable(), qPrintable(path));
      QProcess missing;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("PATH"), QString::fromStdString((work_ / "empty").string()));
      missing.setProcessEnvironment(env);
      missing.setProcessChannelMode(QProcess::MergedChannels);
      missing.start(path, {QString::fromStdString(bogus.string())});
      QVERIFY(missing.waitForFinished(kTimeoutMs));
      const QString said = QString::fromUtf8(missing.readAll());
      QVERIFY2(said.contains(QStringLiteral("mpv")) && !said.contains(QLatin1Char('%')), qPrintable(said));
      QVERIFY(missing.exitCode() != 0);
      if (QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty()) continue;
      QProcess unplayable;
      unplayable.setProcessChannelMode(QProcess::MergedChannels);
      unplayable.start(path, {QString::fromStdString(bogus.string())});
      QVERIFY(unplayable.waitForFinished(kTimeoutMs));
      QVERIFY(!QString::fromUtf8(unplayable.readAll()).contains(QLatin1Char('%')));
    }
  }

  void recoveryWritesWhatTheCommandLineWrites() {
    // Camera Roll unticked: neither writes it.
    Tree()->SetChecked(Scan().CategoryNode(C::CameraRoll), false);
    const fs::path out = work_ / "window";
    fs::create_directories(out);
    RecoverThroughTheWindow(out);
    QCOMPARE(Settings::RecoverFolder(), QString::fromStdString(out.string()));

    const fs::path cli = work_ / "cli";
    std::string categories;
    for (const char* name : {"Photo Stream", "App Photos", "App Videos", "Messages", "Messages Attachments", "Contacts",
                             "Call History", "Notes", "WhatsApp", "WhatsApp Attachments"}) {
      categories += " --category " + fixtures::ShellQuoted(name);
    }
    const auto run = fixtures::RunProgram(std::string(VESMAR_CLI_PATH) + " export " + fixtures::ShellQuoted(demo_) +
                                              " " + fixtures::ShellQuoted(cli) + categories,
                                          work_ / "cli.err");
    QCOMPARE(run.status, 0);
    auto window = TreeOf(out);
    auto expected = TreeOf(cli);
    // Both write the recovery's report; its times and source folder differ by nature.
    for (const char* report : {"report.json", "report.html"}) {
      QVERIFY2(window.erase(report) == 1 && expected.erase(report) == 1, report);
    }
    QVERIFY(window.size() > 10);
    for (const auto& [path, bytes] : expected) {
      QVERIFY2(window.count(path) == 1, path.c_str());
      QVERIFY2(window.at(path) == bytes, path.c_str());
    }
    QCOMPARE(window.size(), expected.size());
    for (const auto& [path, bytes] : window) QVERIFY2(!path.starts_with("Camera Roll"), path.c_str());

    // Again into the same folder: the dialog starts there, and nothing written before changes.
    QString startedIn;
    RecoverThroughTheWindow(out, &startedIn);
    QCOMPARE(startedIn, QString::fromStdString(out.string()));
    QTest::qWait(1100);  // another stamp
    const auto twice = TreeOf(out);
    for (const auto& [path, bytes] : window) QVERIFY2(twice.count(path) == 1 && twice.at(path) == bytes, path.c_str());
    QVERIFY(twice.size() > window.size());
  }

  void aFolderThatCannotTakeTheRecoveryIsRefused() {
    // The scanned backup itself is never written to; the user is asked for another folder.
    QString told;
    ChooseFolderInDialog(demo_ / "inside");
    fs::create_directories(demo_ / "inside");
    WhenShown<MessageBox>([&told](MessageBox* box) {
      told = ControlText(box->Control(QStringLiteral("message")));
      // Then the dialog again: cancelled.
      WhenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
      box->done(SkinnedDialog::kOk);
    });
    QTest::mouseClick(Scan().Control<QAbstractButton>(QStringLiteral("BtnRecovery")), Qt::LeftButton);
    fs::remove_all(demo_ / "inside");
    QVERIFY2(told.contains(QStringLiteral("inside the backup")), qPrintable(told));
    QVERIFY(!test::VisibleWindow<RecoverWindow>());
  }

  void cancelInTheMiddleOfAFileLeavesNothingHalfWritten() {
    // The first photo grows to many pieces, so that Cancel comes while it is being copied.
    const MediaFileRecord& big = Scan().Results().CameraRoll().front();
    const std::string original = ReadAll(big.fullPath);
    {
      std::ofstream grow(big.fullPath, std::ios::binary | std::ios::app);
      const std::string zeros(1 << 20, '\0');
      for (int i = 0; i < 96; ++i) grow << zeros;
    }
    const fs::path out = work_ / "cancelled";
    fs::create_directories(out);
    ChooseFolderInDialog(out);
    bool asked = false;
    WhenShown<RecoverWindow>(
        [&](RecoverWindow* window) {
          // Cancel at the first report of the big file that is not its last.
          auto clicked = std::make_shared<bool>(false);
          connect(window, &RecoverWindow::itemReported, window,
                  [&, window, clicked](int percent, const QString& name, bool finished) {
                    if (*clicked || finished || percent >= 100 ||
                        !name.endsWith(QString::fromStdU16String(big.displayName)))
                      return;
                    *clicked = true;
                    WhenShown<MessageBox>([&](MessageBox* box) {
                      asked = ControlText(box->Control(QStringLiteral("message"))) ==
                              Settings::Instance().Message(QStringLiteral("MSG1103"));
                      box->done(SkinnedDialog::kOk);
                    });
                    QTest::mouseClick(window->Control<QAbstractButton>(QStringLiteral("CancelBtn")), Qt::LeftButton);
                  });
        },
        kTimeoutMs);
    QTest::mouseClick(Scan().Control<QAbstractButton>(QStringLiteral("BtnRecovery")), Qt::LeftButton);
    std::ofstream(big.fullPath, std::ios::binary | std::ios::trunc) << original;
    QVERIFY(asked);
    QVERIFY(!test::VisibleWindow<RecoverWindow>());
    // The big file was not kept half-written, and nothing after it was begun.
    std::size_t files = 0;
    for (const auto& item : fs::recursive_directory_iterator(out)) {
      if (!item.is_regular_file() || item.path().parent_path() == out) continue;  // the report
      ++files;
      QVERIFY2(item.path().filename().u16string() != big.displayName, item.path().c_str());
    }
    QCOMPARE(files, std::size_t{0});
    // The report records the cancel, and lists no file.
    const std::string report = ReadAll(out / "report.json");
    QVERIFY2(report.find("\"result\": \"cancelled\"") != std::string::npos, report.c_str());
    QVERIFY2(report.find("\"files\": []") != std::string::npos, report.c_str());
  }

  void printedPdfHoldsTheSelectedRecords() {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    QVERIFY2(!pdftotext.isEmpty(), "pdftotext (poppler-utils) is needed");
    // Contacts alone: a contact's name also appears beside its calls and messages.
    for (const C other : {C::CameraRoll, C::PhotoStream, C::AppPhotos, C::AppVideos, C::Messages,
                          C::MessagesAttachments, C::CallHistory, C::Notes, C::WhatsApp, C::WhatsAppAttachments})
      Tree()->SetChecked(Scan().CategoryNode(other), false);
    ClickNode(Tree(), Scan().CategoryNode(C::Contacts));
    const auto& contacts = Scan().Results().Contacts();
    QVERIFY(contacts.size() >= 2);
    const auto* rows = qobject_cast<ResultListModel*>(DataList()->model());
    QVERIFY(rows);
    const auto* unticked = std::get<const ContactRecord*>(rows->RecordAt(0));
    // The first contact unticked: it is not printed.
    DataList()->setFocus();
    QTest::keyClick(DataList(), Qt::Key_Home);
    QTest::keyClick(DataList(), Qt::Key_Space);
    const fs::path pdf = work_ / "contacts.pdf";
    bool shownInView = false;
    WhenShown<PrintWindow>(
        [&](PrintWindow* window) {
          QTRY_VERIFY_WITH_TIMEOUT(window->PageShown(), kTimeoutMs);
          const QString page = window->Control<QTextBrowser>(QStringLiteral("WebPagePrint"))->toPlainText();
          for (const auto& c : contacts)
            if (&c != unticked && !c.name.empty()) shownInView = page.contains(QString::fromStdU16String(c.name));
          WhenShown<QFileDialog>([&pdf](QFileDialog* dialog) {
            dialog->selectFile(QString::fromStdString(pdf.string()));
            static_cast<QDialog*>(dialog)->accept();
          });
          QTest::mouseClick(window->Control<QAbstractButton>(QStringLiteral("BtnSavePdf")), Qt::LeftButton);
          QTest::mouseClick(window->Control<QAbstractButton>(QStringLiteral("closebtn")), Qt::LeftButton);
        },
        kTimeoutMs);
    QTest::mouseClick(Scan().Control<QAbstractButton>(QStringLiteral("BtnPrint")), Qt::LeftButton);
    QVERIFY(shownInView);
    QVERIFY(fs::exists(pdf));
    QProcess text;
    text.start(pdftotext, {QString::fromStdString(pdf.string()), QStringLiteral("-")});
    QVERIFY(text.waitForFinished(kTimeoutMs));
    // Compatibility form: the PDF may set "ffi" and the like as one ligature glyph.
    const QString printed =
        QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC).simplified();
    QVERIFY(printed.contains(QStringLiteral("Phone Number:")));
    for (std::size_t i = 0; i < contacts.size(); ++i) {
      const QString name = QString::fromStdU16String(contacts[i].name).simplified();
      if (name.isEmpty()) continue;
      const bool selected = &contacts[i] != unticked;
      QVERIFY2(printed.contains(name) == selected, qPrintable(name));
    }
  }

 private:
  ScanPage& Scan() { return main_->Scan(); }
  PreviewPane& Preview() { return *Scan().Preview(); }
  ListEx* DataList() { return Scan().Control<ListEx>(QStringLiteral("DataList")); }
  FileTree* Tree() { return Scan().Control<FileTree>(QStringLiteral("NodeTree")); }
  ElementList* Conversation() { return Scan().Control<ElementList>(QStringLiteral("MessagesList")); }

  void ScanDemo() {
    QTest::mouseClick(main_->Control<QAbstractButton>(QStringLiteral("OptBackupFile")), Qt::LeftButton);
    auto* backups = main_->BackupList().Control<ListEx>(QStringLiteral("BackupFileList"));
    const int row = test::RowWithText(backups, kDemoName);
    QVERIFY(row >= 0);
    ClickRow(backups, row);
    QTest::mouseClick(main_->BackupList().Control<QAbstractButton>(QStringLiteral("BtnScan")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(
        main_->Control<QStackedWidget>(QStringLiteral("MainTabPage"))->currentIndex() == 1 && !Scan().IsScanning(),
        kTimeoutMs);
  }

  // Recover, the folder, and Finish once the recovery window has ended.
  void RecoverThroughTheWindow(const fs::path& out, QString* startedIn = nullptr) {
    ChooseFolderInDialog(out, startedIn);
    bool finished = false;
    WhenShown<RecoverWindow>(
        [&finished](RecoverWindow* window) {
          QTRY_VERIFY_WITH_TIMEOUT(window->IsFinished(), kTimeoutMs);
          finished = window->Control(QStringLiteral("FinishBtn"))->isVisible() &&
                     !window->Control(QStringLiteral("CancelBtn"))->isVisible() && window->Counters().failed == 0 &&
                     window->Counters().processed == window->Counters().total;
          QTest::mouseClick(window->Control<QAbstractButton>(QStringLiteral("FinishBtn")), Qt::LeftButton);
        },
        kTimeoutMs);
    QTest::mouseClick(Scan().Control<QAbstractButton>(QStringLiteral("BtnRecovery")), Qt::LeftButton);
    QVERIFY(finished);
  }

  std::unique_ptr<MainWindow> main_;
  fs::path demo_;
  fs::path work_;
};

VESMAR_GUI_TEST(output_flow, OutputFlowTest)

}  // namespace vesmar

#include "output_flow_test.moc"
