// The program's own controls: the tri-state category tree, the animated GIF and the wrapping
// label.
#include <QSignalSpy>
#include <QTest>

#include "skin/art/gif_writer.h"
#include "tests/ui/test_registry.h"
#include "ui/controls/button_gif.h"
#include "ui/controls/file_tree.h"
#include "ui/controls/label_ex.h"

namespace vesmar {
namespace {

// Builds an in-memory GIF with one solid 8x8 frame for each entry of `delays`, each frame carrying
// that entry's delay. The four colours cycle, so a fifth frame would reuse red, and the same four
// colours are passed as the palette, so every frame's pixels are in it. For example, {40, 250, 40}
// gives red, green and blue frames.
QByteArray GifWithDelays(const QList<int>& delays) {
  QList<art::GifFrame> frames;
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0, 0, 0)};
  for (int i = 0; i < delays.size(); ++i) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colours[i % 4]);
    frames.append({image, delays[i]});
  }
  return art::EncodeGif(frames, {colours[0], colours[1], colours[2], colours[3]});
}

// Fixture tree: a root added with `false`, which the checks show leaves it without a check box,
// one checkable parent and three checkable children under it. `expandAll` makes every row visible.
struct Tree {
  FileTree tree;
  QTreeWidgetItem* root;
  QTreeWidgetItem* parent;
  QList<QTreeWidgetItem*> children;
  Tree() {
    root = tree.AddNode(nullptr, QStringLiteral("Messages & Call logs"), false, {}, QStringLiteral("TreeNodeText"));
    parent = tree.AddNode(root, QStringLiteral("Messages (3)"), true, {}, QStringLiteral("TreeNodeType"));
    for (int i = 0; i < 3; ++i) children << tree.AddNode(parent, QStringLiteral("item %1").arg(i), true);
    tree.expandAll();
  }
};

}  // namespace

class ControlsTest : public QObject {
  Q_OBJECT
 private slots:
  // `SetChecked` on the parent checks all three children but emits `checkChanged` once, naming the
  // parent, not once per child. Unchecking the children one at a time, as clicks would, keeps the
  // parent half-checked until the last one, which makes it unchecked. Each of those three changes
  // emits once, so the spy reaches 4 and its last entry names children[2].
  void treeCheckBoxesFollowTheirChildren() {
    Tree t;
    QSignalSpy spy(&t.tree, &FileTree::checkChanged);
    t.tree.SetChecked(t.parent, true);
    for (auto* child : t.children) QCOMPARE(child->checkState(0), Qt::Checked);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy[0][0].value<QTreeWidgetItem*>(), t.parent);

    t.children[0]->setCheckState(0, Qt::Unchecked);  // as a click does
    QCOMPARE(t.parent->checkState(0), Qt::PartiallyChecked);
    // A half-checked node counts as checked for `IsChecked` as well as for `IsHalfChecked`.
    QVERIFY(FileTree::IsChecked(t.parent) && FileTree::IsHalfChecked(t.parent));
    t.children[1]->setCheckState(0, Qt::Unchecked);
    QCOMPARE(t.parent->checkState(0), Qt::PartiallyChecked);
    t.children[2]->setCheckState(0, Qt::Unchecked);
    QCOMPARE(t.parent->checkState(0), Qt::Unchecked);
    QCOMPARE(spy.size(), 4);
    QCOMPARE(spy.last()[0].value<QTreeWidgetItem*>(), t.children[2]);

    // Checking a half-checked node checks all below it; the root has no box and stays so.
    t.children[0]->setCheckState(0, Qt::Checked);
    t.parent->setCheckState(0, Qt::Checked);
    for (auto* child : t.children) QCOMPARE(child->checkState(0), Qt::Checked);
    QVERIFY(!t.root->data(0, Qt::CheckStateRole).isValid());

    // A state set for show raises nothing and touches nothing else.
    spy.clear();
    t.tree.SetCheckState(t.parent, Qt::PartiallyChecked);
    QCOMPARE(spy.size(), 0);
    QCOMPARE(t.children[0]->checkState(0), Qt::Checked);
  }

  // The tree must be shown and exposed first, because `visualItemRect` gives an empty rect for
  // rows that are not laid out on screen. An empty rect is also how a row hidden by collapsing
  // shows up here.
  void collapsingHidesGrandchildrenAndDoubleClickToggles() {
    Tree t;
    auto* grandchild = t.tree.AddNode(t.children[1], QStringLiteral("deep"), true);
    t.tree.expandAll();
    t.tree.resize(300, 300);
    t.tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.tree));
    // The grandchild is visible only because `expandAll` runs again after it is added; the
    // fixture's own `expandAll` ran before it existed.
    QVERIFY(!t.tree.visualItemRect(grandchild).isEmpty());
    QSignalSpy spy(&t.tree, &QTreeWidget::itemCollapsed);
    t.parent->setExpanded(false);
    QVERIFY(t.tree.visualItemRect(grandchild).isEmpty());
    QVERIFY(t.tree.visualItemRect(t.children[0]).isEmpty());
    QCOMPARE(spy.size(), 1);

    const QRect rect = t.tree.visualItemRect(t.parent);
    // A double click as a user makes it: a click, then the second press.
    QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(t.tree.viewport(), Qt::LeftButton, {}, rect.center());
    QVERIFY(t.parent->isExpanded());
    QVERIFY(!t.tree.visualItemRect(grandchild).isEmpty());
  }

  // A node made unclickable is not selected even when it is made current in code. Once it is
  // clickable again, making it current selects it, and `currentItemChanged` names it as the new
  // current item, which is its first argument.
  void nodesThatAreNotClickableCannotBeSelected() {
    Tree t;
    FileTree::SetNodeClickable(t.parent, false);
    t.tree.setCurrentItem(t.parent);
    QVERIFY(!t.parent->isSelected());
    FileTree::SetNodeClickable(t.parent, true);
    // Moving the current item away first makes the later `setCurrentItem` on the parent a real
    // change, so `currentItemChanged` is emitted.
    t.tree.setCurrentItem(t.children[0]);
    QSignalSpy spy(&t.tree, &QTreeWidget::currentItemChanged);
    t.tree.setCurrentItem(t.parent);
    QVERIFY(t.parent->isSelected());
    QCOMPARE(spy.last()[0].value<QTreeWidgetItem*>(), t.parent);
  }

  // The timer interval is -1 while the animation is not running, and it is re-armed with the delay
  // of each frame as that frame is shown. For delays 40, 250 and 40 it reads 40, then 250 on frame
  // 1, then 40 on frame 2, after which playback wraps to frame 0.
  void gifTimerFollowsEachFramesDelay() {
    ButtonGif gif;
    gif.SetGifData(GifWithDelays({40, 250, 40}));
    QCOMPARE(gif.FrameCount(), 3);
    QCOMPARE(gif.FrameDelay(1), 250);
    gif.resize(16, 16);
    gif.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gif));
    // Showing the widget does not start the animation; only `Play` does.
    QCOMPARE(gif.TimerInterval(), -1);
    gif.Play();
    QCOMPARE(gif.TimerInterval(), 40);
    QTRY_COMPARE(gif.CurrentFrame(), 1);
    QCOMPARE(gif.TimerInterval(), 250);  // re-armed with the slower frame's delay
    QTRY_COMPARE(gif.CurrentFrame(), 2);
    QCOMPARE(gif.TimerInterval(), 40);
    QTRY_COMPARE(gif.CurrentFrame(), 0);  // wraps

    QTRY_COMPARE(gif.CurrentFrame(), 1);
    gif.Stop();
    QCOMPARE(gif.TimerInterval(), -1);
    // 400 ms is longer than the longest delay (250 ms), so a timer still running would have moved
    // to another frame.
    QTest::qWait(400);
    QCOMPARE(gif.CurrentFrame(), 1);  // the frame shown stays
    QVERIFY(!gif.grab().isNull());
  }

  // An empty name leaves the frames already loaded from loading.gif in place, so the frame count
  // is unchanged.
  void gifWithoutNameKeepsWhatItHas() {
    ButtonGif gif;
    gif.SetGif(QStringLiteral("loading.gif"));
    const int frames = gif.FrameCount();
    QVERIFY(frames > 1);
    gif.SetGif(QString());
    QCOMPARE(gif.FrameCount(), frames);
  }

  // `TextHeightFor(width)` gives the label's text height at that width. Without wrapping, the
  // height at 200 is one line. With wrapping, the same text takes at least three lines at 200 and
  // fits in fewer than two lines at 2000.
  void wrappingLabelTakesSeveralLines() {
    LabelEx label;
    label.setText(
        QStringLiteral("A long message that needs more than one line at this width, "
                       "because it goes on and on for a while."));
    label.setWordWrap(false);
    const int oneLine = label.TextHeightFor(200);
    label.setWordWrap(true);
    QVERIFY(label.TextHeightFor(200) >= 3 * oneLine);
    QVERIFY(label.TextHeightFor(2000) < 2 * oneLine);
  }
};

VESMAR_GUI_TEST(controls, ControlsTest)

}  // namespace vesmar

#include "controls_test.moc"
