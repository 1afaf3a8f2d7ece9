// The floating top bar over a tall scrolling page: it shrinks with the content
// at the top, moves away further down, comes back whole on the first scroll
// towards the top and moves away again with the content.

#include "ui/widgets/floating_header.h"
#include "support/test_main.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace vormeld;

class TstFloatingHeader : public QObject
{
    Q_OBJECT

private slots:
    void floatsAndSnaps_data()
    {
        QTest::addColumn<int>("expanded");
        QTest::addColumn<int>("collapsed");
        QTest::newRow("dashboard") << 160 << 56;
        QTest::newRow("one height") << 56 << 56;
    }
    void floatsAndSnaps()
    {
        QFETCH(int, expanded);
        QFETCH(int, collapsed);
        QScrollArea area;
        area.setFrameShape(QFrame::NoFrame);
        area.setWidgetResizable(true);
        auto *page = new QWidget;
        page->setMinimumHeight(3000);
        area.setWidget(page);
        area.resize(400, 500);
        auto *header = new FloatingHeader(&area, expanded, collapsed);
        area.show();
        QScrollBar *bar = area.verticalScrollBar();
        QCOMPARE(header->height(), expanded);
        QCOMPARE(header->width(), area.viewport()->width());
        QCOMPARE(header->content()->height(), expanded);

        const int shrink = expanded - collapsed;
        bar->setValue(shrink / 2);
        QCOMPARE(header->height(), expanded - shrink / 2);
        QCOMPARE(header->shownExtent(), expanded - shrink / 2);
        // The content keeps its bottom on the bar's bottom.
        QCOMPARE(header->content()->geometry().bottom(), header->height() - 1);
        bar->setValue(shrink + 20);
        QCOMPARE(header->height(), collapsed);
        QCOMPARE(header->shownExtent(), collapsed - 20);
        bar->setValue(1000);
        QCOMPARE(header->shownExtent(), 0);

        bar->setValue(990);
        QTRY_COMPARE(header->shownExtent(), expanded);
        QCOMPARE(header->height(), expanded);
        bar->setValue(1030);
        QCOMPARE(header->shownExtent(), expanded - 40);
        bar->setValue(2000);
        QCOMPARE(header->shownExtent(), 0);
        // Scrolling down again stays away; the top shows it in its place.
        bar->setValue(2100);
        QCOMPARE(header->shownExtent(), 0);
        bar->setValue(0);
        QCOMPARE(header->height(), expanded);
        QCOMPARE(header->shownExtent(), expanded);
    }
};

VORMELD_TEST_MAIN(TstFloatingHeader)
#include "tst_floating_header.moc"
