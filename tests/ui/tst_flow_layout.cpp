// The wrapping layout: rows filled left to right at the items' size hints, a
// new row when the next item does not fit, the two spacings, and a height that
// follows the width so a parent layout leaves room for every row.

#include "ui/widgets/flow_layout.h"
#include "support/test_main.h"

#include <QTest>
#include <QVBoxLayout>

using namespace vormeld;

namespace {

// A widget with nothing to it but a known size hint, so each expected position can be worked out
// from the sizes given here.
class Box : public QWidget
{
public:
    explicit Box(QSize size) : m_size(size) {}
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

} // namespace

class TestFlowLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void itemsWrapIntoRows_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QPoint>>("positions");
        QTest::addColumn<int>("height");
        // Four 140 × 60 tiles, 10 apart both ways.
        QTest::newRow("all on one row") << 590 << QList<QPoint>{{0, 0}, {150, 0}, {300, 0}, {450, 0}} << 60;
        // Four tiles need 4 × 140 + 3 × 10 = 590, with no gap counted after the last. At 589 the
        // fourth goes to the next row, at y = 60 + 10 = 70, and the height becomes 70 + 60 = 130.
        QTest::newRow("one pixel short wraps the last")
            << 589 << QList<QPoint>{{0, 0}, {150, 0}, {300, 0}, {0, 70}} << 130;
        QTest::newRow("two per row") << 300 << QList<QPoint>{{0, 0}, {150, 0}, {0, 70}, {150, 70}} << 130;
        // An item wider than the row still gets a row of its own, with no empty row before it: 4 ×
        // 60 + 3 × 10 = 270.
        QTest::newRow("narrower than one item: one per row")
            << 100 << QList<QPoint>{{0, 0}, {0, 70}, {0, 140}, {0, 210}} << 270;
    }

    void itemsWrapIntoRows()
    {
        QFETCH(int, width);
        QFETCH(QList<QPoint>, positions);
        QFETCH(int, height);

        QWidget host;
        auto *flow = new FlowLayout(&host, 10, 10);
        QList<Box *> boxes;
        for (int i = 0; i < 4; ++i) {
            boxes << new Box(QSize(140, 60));
            flow->addWidget(boxes.last());
        }
        // Asked before any geometry is set, so the height has to come from the width passed in and
        // not from an earlier placing.
        QCOMPARE(flow->heightForWidth(width), height);
        flow->setGeometry(QRect(0, 0, width, height));
        for (int i = 0; i < boxes.size(); ++i) {
            QCOMPARE(boxes[i]->pos(), positions[i]);
            QCOMPARE(boxes[i]->size(), QSize(140, 60));
        }
    }

    void hiddenItemsTakeNoPlaceAndMarginsCount()
    {
        QWidget host;
        auto *flow = new FlowLayout(&host, 4, 6);
        flow->setContentsMargins(5, 7, 5, 7);
        auto *a = new Box(QSize(50, 20));
        auto *hidden = new Box(QSize(50, 40));
        auto *b = new Box(QSize(50, 30));
        flow->addWidget(a);
        flow->addWidget(hidden);
        flow->addWidget(b);
        hidden->hide();
        host.show();
        // 114 is exactly 5 + 50 + 4 + 50 + 5, so both visible boxes fit on one row and b starts at
        // 5 + 50 + 4 = 59. If the hidden box counted, b would wrap.
        flow->setGeometry(QRect(0, 0, 114, 100));
        QCOMPARE(a->pos(), QPoint(5, 7));
        QCOMPARE(b->pos(), QPoint(59, 7));
        QCOMPARE(flow->heightForWidth(114), 7 + 30 + 7);
        // A width of 100 leaves 90 between the margins, less than the 104 the two boxes need, so
        // there are two rows, 20 and 30 high.
        QCOMPARE(flow->heightForWidth(100), 7 + 20 + 6 + 30 + 7);
        QCOMPARE(flow->sizeHint(), QSize(5 + 50 + 4 + 50 + 5, 7 + 30 + 7));
    }

    void aParentLayoutGivesEveryRowItsHeight()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *tiles = new QWidget;
        auto *flow = new FlowLayout(tiles, 10, 10);
        for (int i = 0; i < 4; ++i)
            flow->addWidget(new Box(QSize(140, 60)));
        column->addWidget(tiles);
        column->addStretch();
        window.resize(300, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // At 300 wide two tiles fit per row (290), so two rows need 130. The wait gives the parent
        // layout time to ask for the height.
        QTRY_COMPARE(tiles->height(), 130);
    }
};

VORMELD_TEST_MAIN(TestFlowLayout)
#include "tst_flow_layout.moc"
