// Every layout of the skin builds from the embedded archive and holds every control the windows
// look up, of the kind they expect.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>

#include <memory>

#include "tests/ui/test_registry.h"
#include "toolkit/element_list.h"
#include "toolkit/layout_builder.h"
#include "toolkit/list_ex.h"
#include "toolkit/control_lookup.h"
#include "ui/control_factory.h"
#include "ui/controls/button_gif.h"
#include "ui/controls/file_tree.h"
#include "ui/controls/label_ex.h"

namespace vesmar {
namespace {

// The layout is built with no parent, so the returned pointer owns the whole widget tree, and
// CreateProgramControl creates the program's own control kinds.
std::unique_ptr<QWidget> Build(const QString& layout) {
  return std::unique_ptr<QWidget>(LayoutBuilder::BuildWidget(layout, nullptr, CreateProgramControl));
}

// Splits on single spaces, so "BtnSelDir BtnScan" yields the two names checked below.
QStringList Words(const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); }

}  // namespace

class LayoutsTest : public QObject {
  Q_OBJECT
 private slots:
  // Each row pairs a layout path in the embedded archive with the control names the windows look
  // up in it; a layout missing from this table is not checked.
  void everyNamedControlExists_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("controls");
    QTest::newRow("main")
        << "xml/skin.xml"
        << Words(
               "LblProductName BtnAssist minbtn maxbtn restorebtn closebtn MainTabPage OptIosDevice "
               "OptBackupFile TxtIosDevice1 TxtIosDevice2 TxtBackupFile1 TxtBackupFile2 TabPage LblVersion "
               "DevicePageHost BackupPageHost ScanPageHost");
    QTest::newRow("device") << "xml/PageIosDevice.xml"
                            << Words("TabIosDevice IphoneInfo BtnDeviceScan BtnAppleUrl BtnItunesRetry");
    QTest::newRow("backups") << "xml/PageItunesBackup.xml" << Words("BackupFileList LblNoBackup BtnSelDir BtnScan");
    QTest::newRow("scan")
        << "xml/PageScan.xml"
        << Words(
               "NodeTree DataList CheckAll Col1 Col2 Col3 Col4 Col5 Col6 iPhoneInfoLayout DataListLayout ProgressScan "
               "LblPercent OptOnOffPreview OptOnOffFilter LblFilterCount LblStatistics LblScanType LblRemark "
               "BtnGifScanning BtnGifLoading BtnScanPause BtnScanStop BtnHome BtnRecovery BtnBackAppDir "
               "BtnPrint ScanToolBar ReocveryToolBar DataListToolBar FilterToolBar SwitchLayout "
               "PreviewLayout MessagesList PreviewEdit");
    // The three one-button message boxes share one list of controls and differ only in their
    // layout file, so each gets its own row named after its kind.
    for (const char* kind : {"Error", "Information", "Warning"}) {
      QTest::newRow(kind) << QStringLiteral("xml/MessageBox_%1.xml").arg(QLatin1String(kind))
                          << Words("title closebtn message okbtn IconImage");
    }
    // Confirm and Question ask for a choice, so they must also hold a cancelbtn.
    for (const char* kind : {"Confirm", "Question"}) {
      QTest::newRow(kind) << QStringLiteral("xml/MessageBox_%1.xml").arg(QLatin1String(kind))
                          << Words("title closebtn message okbtn cancelbtn IconImage");
    }
    QTest::newRow("password") << "xml/DecryptionWnd.xml"
                              << Words("Title closebtn Description LblPassword EditPassword BtnOK BtnCancel");
    QTest::newRow("menu") << "xml/menu_assist.xml"
                          << Words("item_help item_language item_faq item_about item_support item_exit");
    QTest::newRow("recovery")
        << "xml/RecoverProcessWnd.xml"
        << Words("closebtn current recovered percent Progress OpenBtn FinishBtn CancelBtn DetailBtn DetailList");
    QTest::newRow("print") << "xml/PrintWnd.xml" << Words("closebtn PrintTabPage BtnGifPrintLoading WebPagePrint");
    QTest::newRow("decryption progress") << "xml/DecryptProgressWnd.xml"
                                         << Words("Title closebtn LblMessage Progress LblPercent BtnStop");
    QTest::newRow("preview progress") << "xml/PreviewProcessWnd.xml"
                                      << Words("Title closebtn Progress LblPercent LblFileName BtnCancel");
    QTest::newRow("sent") << "xml/MessagesElementSend.xml" << Words("LblMsgTitle LblMsgText");
    QTest::newRow("received") << "xml/MessagesElementRecv.xml" << Words("LblMsgTitle LblMsgText");
    QTest::newRow("contact")
        << "xml/ContactInfo.xml"
        << Words(
               "TxtUserName LblPhoneDesc TxtPhone LblEmailDesc TxtEmail LblAddressDesc TxtAddress LblUrlDesc "
               "TxtUrl LblSocialDesc TxtSocial LblCompanyDesc TxtCompany");
  }
  // A layout that fails to build stops the row before any name is looked up. Each control is
  // looked up by name, and a failure reports both the layout and the missing control, so one
  // failing row points straight at the bad name.
  void everyNamedControlExists() {
    QFETCH(QString, layout);
    QFETCH(QStringList, controls);
    auto root = Build(layout);
    QVERIFY2(root, qPrintable(layout));
    for (const QString& name : controls) {
      QVERIFY2(FindControl(root.get(), name), qPrintable(layout + ": " + name));
    }
  }

  // Beyond existence, these controls must be of the classes the windows cast them to, because a
  // wrongly typed cast yields null where the code expects a control.
  void controlsHaveTheirKinds() {
    auto scan = Build(QStringLiteral("xml/PageScan.xml"));
    QVERIFY(scan->findChild<FileTree*>(QStringLiteral("NodeTree")));
    QVERIFY(scan->findChild<ListEx*>(QStringLiteral("DataList")));
    QVERIFY(scan->findChild<ElementList*>(QStringLiteral("MessagesList")));
    QVERIFY(scan->findChild<QTextBrowser*>(QStringLiteral("PreviewEdit")));
    for (const char* gif : {"BtnGifScanning", "BtnGifLoading"}) {
      auto* button = scan->findChild<ButtonGif*>(QLatin1String(gif));
      QVERIFY(button);
      QVERIFY2(button->FrameCount() > 1, gif);  // "normalgiffile" loaded the animation
    }
    auto* progress = scan->findChild<QProgressBar*>(QStringLiteral("ProgressScan"));
    // The scan page sets its progress as a percentage, so the bar's range must end at 100.
    QCOMPARE(progress->maximum(), 100);
    // The data list takes its columns from the Col labels.
    auto* list = scan->findChild<ListEx*>(QStringLiteral("DataList"));
    // The list must be tied to the DataListHeader widget of the same layout, not a header of its
    // own.
    QCOMPARE(list->Header(), scan->findChild<QWidget*>(QStringLiteral("DataListHeader")));
    QCOMPARE(list->ItemHeight(), 30);

    auto bubble = Build(QStringLiteral("xml/MessagesElementSend.xml"));
    QVERIFY(bubble->findChild<LabelEx*>(QStringLiteral("LblMsgText")));

    auto password = Build(QStringLiteral("xml/DecryptionWnd.xml"));
    auto* edit = password->findChild<QLineEdit*>(QStringLiteral("EditPassword"));
    // The password field must hide its text and accept up to 256 characters.
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QCOMPARE(edit->maxLength(), 256);

    auto box = Build(QStringLiteral("xml/MessageBox_Question.xml"));
    auto* icon = box->findChild<QLabel*>(QStringLiteral("IconImage"));
    QVERIFY(!icon->pixmap().isNull());
    // The size is read independent of the device pixel ratio, so the icon must be 48 by 48 logical
    // pixels on any screen.
    QCOMPARE(icon->pixmap().deviceIndependentSize().toSize(), QSize(48, 48));
    QCOMPARE(box->findChild<QWidget*>(QStringLiteral("okbtn"))->minimumSize(), QSize(100, 30));
  }

  // At start-up the device source is selected, the main stack shows its first page, and restorebtn
  // stays hidden until the window is maximized.
  void mainLayoutStartsOnTheDeviceSource() {
    auto main = Build(QStringLiteral("xml/skin.xml"));
    QVERIFY(main->findChild<QAbstractButton*>(QStringLiteral("OptIosDevice"))->isChecked());
    QCOMPARE(main->findChild<QStackedWidget*>(QStringLiteral("MainTabPage"))->currentIndex(), 0);
    QVERIFY(main->findChild<QWidget*>(QStringLiteral("restorebtn"))->isHidden());
  }
};

VESMAR_GUI_TEST(layouts, LayoutsTest)

}  // namespace vesmar

#include "layouts_test.moc"
