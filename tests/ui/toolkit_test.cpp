// The toolkit: the skin archive and pictures cut by source rectangle.
#include <QImage>
#include <QTest>

#include "tests/ui/test_registry.h"
#include "toolkit/skin_archive.h"
#include "toolkit/skin_images.h"

namespace vesmar {

// Both tests read from the bundled skin: SkinArchive::Instance() for the archive entries,
// LoadSkinImage for attribute strings that name a file and a rectangle.
class ToolkitTest : public QObject {
  Q_OBJECT
 private slots:
  // Lookups ignore case and accept both '/' and '\' as separators. A name missing from the archive
  // reads as empty bytes.
  void archiveFindsEntriesByWindowsOrOtherCaseNames() {
    const SkinArchive& skin = SkinArchive::Instance();
    QVERIFY(skin.Contains(QStringLiteral("xml/skin.xml")));
    QVERIFY(skin.Contains(QStringLiteral("xml\\skin.xml")));
    QVERIFY(skin.Contains(QStringLiteral("XML/Skin.XML")));
    QVERIFY(!skin.Read(QStringLiteral("Controls.png")).isEmpty());
    QVERIFY(skin.Read(QStringLiteral("xml/none.xml")).isEmpty());
    SkinArchive other;
    const char garbage[] = "not a zip archive at all";
    // Bytes that are not a zip archive make Open fail and leave no entry names behind.
    QVERIFY(!other.Open(garbage, sizeof(garbage)));
    QVERIFY(other.Names().isEmpty());
  }

  void imageAttributes_data() {
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QSize>("size");  // invalid: no picture
    // The source rectangle is left,top,right,bottom, so 1,410,19,428 gives 18 by 18 pixels.
    QTest::newRow("category icon") << "file='Controls.png' source='1,410,19,428'" << QSize(18, 18);
    // The size expected here matches dest: 0,0,48,26 gives 48 by 26, which is also 101-53 by
    // 462-436.
    QTest::newRow("locked backup") << "file='Controls.png' source='53,436,101,462' dest='0,0,48,26'" << QSize(48, 26);
    QTest::newRow("deleted mark") << "file='Controls.png' source='182,312,198,328'" << QSize(16, 16);
    QTest::newRow("source image") << "file='Controls.png' source='56,505,111,560' dest='0,0,55,55'" << QSize(55, 55);
    QTest::newRow("switch") << "file='optionOn.png' source='0,0,78,19'" << QSize(78, 19);
    // A bare path with no source rectangle loads the whole file.
    QTest::newRow("whole file") << "MessageBox/warning.png" << QSize(48, 48);
    QTest::newRow("outside the file") << "file='Controls.png' source='0,600,10,610'" << QSize();
    QTest::newRow("reversed rectangle") << "file='Controls.png' source='20,20,10,10'" << QSize();
    QTest::newRow("missing file") << "file='none.png' source='0,0,4,4'" << QSize();
  }
  void imageAttributes() {
    QFETCH(QString, attribute);
    QFETCH(QSize, size);
    // At ratio 2.0 the device-independent size must stay the same as at 1.0.
    for (qreal ratio : {1.0, 2.0}) {
      const QPixmap pixmap = LoadSkinImage(attribute, ratio);
      QCOMPARE(pixmap.isNull(), !size.isValid());
      if (size.isValid()) QCOMPARE(pixmap.deviceIndependentSize().toSize(), size);
    }
  }

  void iconsAreDrawnWhereTheRectanglesPoint() {
    // Every rectangle the windows cut must hold a picture, not empty transparency.
    const char* rects[] = {
        "1,410,19,428",    "19,410,37,428",   "37,410,55,428",   "55,410,73,428",   "73,410,91,428", "91,410,109,428",
        "109,410,127,428", "127,410,145,428", "145,410,163,428", "163,410,181,428", "2,436,50,462",  "53,436,101,462",
        "2,465,20,483",    "29,465,47,483",   "56,465,74,483",   "182,312,198,328", "0,505,55,560",  "56,505,111,560"};
    for (const char* rect : rects) {
      const QImage image =
          LoadSkinImage(QStringLiteral("file='Controls.png' source='%1'").arg(QLatin1String(rect)), 1).toImage();
      int opaque = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 128;
      }
      // More than one row's worth of pixels must be over half opaque. An 18 by 18 icon, for
      // example, needs at least 19 of its 324 pixels.
      QVERIFY2(opaque > image.width(), rect);
    }
  }
};

// Registers this class under the name toolkit.
VESMAR_GUI_TEST(toolkit, ToolkitTest)

}  // namespace vesmar

#include "toolkit_test.moc"
