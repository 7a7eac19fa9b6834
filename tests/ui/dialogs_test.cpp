// The message box, the password dialog and the help menu, driven through their real windows.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <ctime>

#include <functional>

#include "tests/ui/gui_test_support.h"
#include "tests/ui/test_registry.h"
#include "toolkit/control_text.h"
#include "toolkit/menu_window.h"
#include "ui/decryption_window.h"
#include "ui/help_menu.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/settings.h"

using BoxAction = std::function<void(vesmar::MessageBox*)>;
// Registers the `std::function` type with Qt's meta-type system, so `QTest::addColumn<Action>` and
// `QFETCH` can store and copy it in data rows.
Q_DECLARE_METATYPE(BoxAction)

namespace vesmar {

using test::WhenShown;
using Action = BoxAction;

namespace {

// Fails with the button's name as the message if the button is missing or hidden. QVERIFY2 returns
// only from this helper, so the calling test keeps running after such a failure, though the
// failure is still recorded.
void Click(QWidget* window, const char* name) {
  auto* button = FindControl<QAbstractButton>(window, QLatin1String(name));
  QVERIFY2(button && button->isVisible(), name);
  QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT
 private slots:
  // Each row gives a box type, an action run once the box is shown, and the code `Show` must
  // return. OK returns 1, while Cancel, the close button and Escape each return 2. On a confirm
  // box, Enter leaves the box open, so that row checks it is still visible after 30 ms and then
  // cancels, giving 2.
  void messageBoxCloseCodes_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("code");
    QTest::newRow("OK") << int(kBoxQuestion) << Action([](MessageBox* b) { Click(b, "okbtn"); }) << 1;
    QTest::newRow("Cancel") << int(kBoxQuestion) << Action([](MessageBox* b) { Click(b, "cancelbtn"); }) << 2;
    QTest::newRow("close button") << int(kBoxQuestion) << Action([](MessageBox* b) { Click(b, "closebtn"); }) << 2;
    QTest::newRow("Escape") << int(kBoxQuestion) << Action([](MessageBox* b) {
      // The key goes to the focused widget if there is one, otherwise to the box itself.
      QTest::keyClick(b->focusWidget() ? b->focusWidget() : b, Qt::Key_Escape);
    }) << 2;
    QTest::newRow("Enter does nothing") << int(kBoxConfirm) << Action([](MessageBox* b) {
      QTest::keyClick(b->focusWidget() ? b->focusWidget() : b, Qt::Key_Return);
      QTest::qWait(30);
      QVERIFY(b->isVisible());
      Click(b, "cancelbtn");
    }) << 2;
    QTest::newRow("close of an error box")
        << int(kBoxError) << Action([](MessageBox* b) { Click(b, "closebtn"); }) << 2;
  }
  // `WhenShown` is armed before `Show`, because `Show` does not return until the box is closed.
  // The action therefore runs while `Show` is still waiting.
  void messageBoxCloseCodes() {
    QFETCH(int, type);
    QFETCH(Action, action);
    QFETCH(int, code);
    WhenShown<MessageBox>([action](MessageBox* box) { action(box); });
    QCOMPARE(MessageBox::Show(type, nullptr, QStringLiteral("Title"), QStringLiteral("Text"), 550, 200), code);
  }

  // Maps each numeric type to its layout file and its default title key. Types outside 0 to 4,
  // such as 9 and -1, fall back to the same layout and title as type 0.
  void messageBoxLayoutAndDefaultTitleByType_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("titleKey");
    QTest::newRow("error") << 0 << "xml/MessageBox_Error.xml"
                           << "MSG0401";
    QTest::newRow("confirm") << 1 << "xml/MessageBox_Confirm.xml"
                             << "MSG0402";
    QTest::newRow("information") << 2 << "xml/MessageBox_Information.xml"
                                 << "MSG0403";
    QTest::newRow("warning") << 3 << "xml/MessageBox_Warning.xml"
                             << "MSG0405";
    QTest::newRow("question") << 4 << "xml/MessageBox_Question.xml"
                              << "MSG0404";
    QTest::newRow("out of range") << 9 << "xml/MessageBox_Error.xml"
                                  << "MSG0401";
    QTest::newRow("negative") << -1 << "xml/MessageBox_Error.xml"
                              << "MSG0401";
  }
  void messageBoxLayoutAndDefaultTitleByType() {
    QFETCH(int, type);
    QFETCH(QString, layout);
    QFETCH(QString, titleKey);
    QString shownLayout;
    QString shownTitle;
    QString shownText;
    QSize shownSize;
    WhenShown<MessageBox>([&](MessageBox* box) {
      shownLayout = box->LayoutName();
      shownTitle = ControlText(box->Control(QStringLiteral("title")));
      shownText = ControlText(box->Control(QStringLiteral("message")));
      shownSize = box->size();
      Click(box, "okbtn");
    });
    // Passing `std::nullopt` as the title asks the box for the default title of its type.
    QCOMPARE(MessageBox::Show(type, nullptr, std::nullopt, QStringLiteral("Body text"), 550, 200), 1);
    QCOMPARE(shownLayout, layout);
    const QString expected = Settings::Instance().Message(titleKey);
    // Guards against the title comparison passing because both strings are empty.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(shownTitle, expected);
    QCOMPARE(shownText, QStringLiteral("Body text"));
    QCOMPARE(shownSize, QSize(550, 200));
  }

  // A requested size below the box's minimum is raised to that minimum: 350x150 is shown as
  // 430x170.
  void messageBoxKeepsItsMinimumSize() {
    QSize shown;
    WhenShown<MessageBox>([&](MessageBox* box) {
      shown = box->size();
      Click(box, "okbtn");
    });
    MessageBox::Show(kBoxInformation, nullptr, std::nullopt, QStringLiteral("x"), 350, 150);
    QCOMPARE(shown, QSize(430, 170));
  }

  // For both purposes, the dialog loads at 550x200 and its edit has focus when shown. The typed
  // text includes spaces, '=' and a non-ASCII character sent as `Key_unknown` with text, and all
  // of it must come back from `Password`. Return does not close the dialog; only BtnOK does, and
  // it returns 1.
  void passwordDialogReturnsWhatWasTyped() {
    for (const auto purpose : {DecryptionWindow::kDeviceBackup, DecryptionWindow::kBackupFile}) {
      DecryptionWindow dialog(purpose, nullptr);
      QVERIFY(dialog.IsLoaded());
      QCOMPARE(dialog.size(), QSize(550, 200));
      QString description;
      // Scheduled before `ShowModal`, because `ShowModal` blocks. The zero-delay timer then fires
      // inside the dialog's own loop, with the dialog as its context object.
      QTimer::singleShot(0, &dialog, [&dialog, &description] {
        QTRY_VERIFY(dialog.Control<QLineEdit>(QStringLiteral("EditPassword"))->hasFocus());
        description = ControlText(dialog.Control(QStringLiteral("Description")));
        QWidget* edit = dialog.Control(QStringLiteral("EditPassword"));
        QTest::keyClicks(edit, QStringLiteral("p@ss = w"));
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QStringLiteral("ö"), Qt::NoModifier);
        QTest::keyClicks(edit, QStringLiteral("rd"));
        QTest::keyClick(edit, Qt::Key_Return);  // swallowed
        QTest::qWait(30);
        QVERIFY(dialog.isVisible());
        Click(&dialog, "BtnOK");
      });
      // The description key is chosen by comparing `purpose` with 0, so each purpose must show its
      // own message.
      QCOMPARE(dialog.ShowModal(), 1);
      QCOMPARE(dialog.Password(), QStringLiteral("p@ss = wörd"));
      QCOMPARE(description,
               Settings::Instance().Message(purpose == 0 ? QStringLiteral("MSG0601") : QStringLiteral("MSG0602")));
    }
  }

  // Three ways to cancel; each must return 2 even though text was typed.
  void passwordDialogCancels_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("BtnCancel") << "BtnCancel";
    QTest::newRow("closebtn") << "closebtn";
    QTest::newRow("Escape") << "Escape";
  }
  void passwordDialogCancels() {
    QFETCH(QString, how);
    DecryptionWindow dialog(DecryptionWindow::kBackupFile, nullptr);
    QTimer::singleShot(0, &dialog, [&] {
      QTest::keyClicks(dialog.Control(QStringLiteral("EditPassword")), QStringLiteral("typed"));
      if (how == QLatin1String("Escape")) {
        QTest::keyClick(dialog.Control(QStringLiteral("EditPassword")), Qt::Key_Escape);
      } else {
        // The temporary `QByteArray` from `toLatin1` lives until the end of the full expression,
        // which covers the whole `Click` call.
        Click(&dialog, how.toLatin1().constData());
      }
    });
    QCOMPARE(dialog.ShowModal(), 2);
  }

  // BtnAssist opens the menu_assist window, with the FAQ and language entries hidden and help
  // shown. Exit emits `closed` once before the click returns and hides the main window. The menu
  // itself goes away later, hence the QTRY.
  void helpMenuHidesUnusedEntriesAndExitClosesTheMainWindow() {
    MainWindow main;
    QVERIFY(main.ShowCentered());
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTest::mouseClick(main.Control<QAbstractButton>(QStringLiteral("BtnAssist")), Qt::LeftButton);
    MenuWindow* menu = nullptr;
    QTRY_VERIFY((menu = test::VisibleWindow<MenuWindow>()) != nullptr);
    QCOMPARE(menu->MenuName(), QStringLiteral("menu_assist"));
    QVERIFY(menu->Control(QStringLiteral("item_faq"))->isHidden());
    QVERIFY(menu->Control(QStringLiteral("item_language"))->isHidden());
    QVERIFY(!menu->Control(QStringLiteral("item_help"))->isHidden());
    // Texts come from the "MenuWnd" section, not the padded layout defaults.
    QTRY_COMPARE(ControlText(menu->Control(QStringLiteral("item_exit"))), QStringLiteral("Exit"));
    // Opens below the button.
    QWidget* assist = main.Control(QStringLiteral("BtnAssist"));
    // `mapToGlobal(QPoint(0, height))` is the button's bottom-left corner in screen coordinates.
    QCOMPARE(menu->pos(), assist->mapToGlobal(QPoint(0, assist->height())));
    QSignalSpy closed(&main, &MainWindow::closed);
    QTest::mouseClick(menu->Control<QAbstractButton>(QStringLiteral("item_exit")), Qt::LeftButton);
    QCOMPARE(closed.size(), 1);
    QVERIFY(!main.isVisible());
    QTRY_VERIFY(!test::VisibleWindow<MenuWindow>());
  }

  // The menu's UTC entry says the zone dates are in, and switches it for what is formatted next.
  void helpMenuSwitchesDatesToUtcAndBack() {
    // Two rounds toggle the setting and then toggle it back. The entry reads MSG0522 while dates
    // are already in UTC and MSG0523 otherwise. Switching to UTC sets TZ to "UTC0", so the C
    // library's local time for the instant is 12 h.
    MainWindow main;
    QVERIFY(main.ShowCentered());
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const bool before = Settings::DatesInUtc();
    const std::time_t instant = 1'600'000'000;  // 2020-09-13 12:26:40 UTC
    for (int round = 0; round < 2; ++round) {
      QTest::mouseClick(main.Control<QAbstractButton>(QStringLiteral("BtnAssist")), Qt::LeftButton);
      MenuWindow* menu = nullptr;
      QTRY_VERIFY((menu = test::VisibleWindow<MenuWindow>()) != nullptr);
      const bool utc = Settings::DatesInUtc();
      QTRY_COMPARE(ControlText(menu->Control(QStringLiteral("item_utc"))),
                   Settings::Instance().Message(utc ? QStringLiteral("MSG0522") : QStringLiteral("MSG0523")));
      QTest::mouseClick(menu->Control<QAbstractButton>(QStringLiteral("item_utc")), Qt::LeftButton);
      QCOMPARE(Settings::DatesInUtc(), !utc);
      if (!utc) {
        std::tm tm{};
        // Uses the C library's local time, not Qt's, so the check shows that the switch reached
        // the process environment.
        QVERIFY(localtime_r(&instant, &tm));
        QCOMPARE(tm.tm_hour, 12);  // local time is UTC now
        QCOMPARE(QString::fromLatin1(std::getenv("TZ")), QStringLiteral("UTC0"));
      }
      // Each click closes the menu, so the next round's click on BtnAssist opens it again.
      QTRY_VERIFY(!test::VisibleWindow<MenuWindow>());
    }
    // Two toggles bring the setting back to its starting value, so the test leaves it as it found
    // it.
    QCOMPARE(Settings::DatesInUtc(), before);
  }

  // The help, about and support entries must each map to a file that exists. Exit has no page, so
  // its path is empty.
  void helpPagesAreShippedBesideTheProgram() {
    for (const char* item : {"item_help", "item_about", "item_support"}) {
      const QString page = HelpPagePath(QLatin1String(item));
      QVERIFY2(QFileInfo::exists(page), qPrintable(page));
    }
    QVERIFY(HelpPagePath(QStringLiteral("item_exit")).isEmpty());
  }
};

VESMAR_GUI_TEST(dialogs, DialogsTest)

}  // namespace vesmar

#include "dialogs_test.moc"
