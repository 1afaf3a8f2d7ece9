// The bottom sheet's handle drag between its height fractions, and the
// refresh of a scrolling list by a pull past its top, F5 and its button.

#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/pull_to_refresh.h"
#include "support/test_main.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace vormeld;

class TstSheetDrag : public QObject
{
    Q_OBJECT

private slots:
    void dragBetweenFractions()
    {
        QWidget window;
        window.resize(400, 1000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *sheet = new BottomSheet(&window);
        auto *content = new QWidget;
        content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        sheet->setContent(content);
        // The order is the starting fraction, the minimum and the maximum, as the checks below
        // show.
        sheet->setHeightFractions(0.75, 0.5, 0.95);
        sheet->open();
        // At 0.75 the panel is 750 high in a window of 1000, so its top comes to rest at 250. The
        // drags below start only once it is there.
        QTRY_COMPARE(sheet->panel()->geometry().top(), 250);
        QWidget *panel = sheet->panel();
        // Up past the maximum: held at 95 %.
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(200, 10));
        // Built by hand so that the event carries the held left button. From y = 10 to -600 is 610
        // up, which would make the panel 1360 high; it stops at 950. The global position is mapped
        // before the panel moves.
        QMouseEvent move(QEvent::MouseMove, QPointF(200, -600), panel->mapToGlobal(QPointF(200, -600)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(panel, &move);
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(200, -600));
        QCOMPARE(sheet->heightFraction(), 0.95);
        // Down a little below the minimum: back to 50 %.
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(200, 10));
        // 500 down from a height of 950 leaves 450, or 45 %, which is close enough to the minimum
        // to spring back to 500.
        QMouseEvent down(QEvent::MouseMove, QPointF(200, 10 + 500), panel->mapToGlobal(QPointF(200, 510)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(panel, &down);
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(200, 510));
        QCOMPARE(sheet->heightFraction(), 0.5);
        QCOMPARE(sheet->panel()->height(), 500);
        // A press below the handle strip is no drag.
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(200, 100));
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(200, 100));
        QCOMPARE(sheet->heightFraction(), 0.5);
        // Well below the minimum: it closes.
        QSignalSpy finished(sheet, &BottomSheet::finished);
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(200, 10));
        // 390 down from a height of 500 leaves 110, or 11 %. That is far enough below the minimum
        // to close the sheet, where 45 % was not.
        QMouseEvent away(QEvent::MouseMove, QPointF(200, 400), panel->mapToGlobal(QPointF(200, 400)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(panel, &away);
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(200, 400));
        // There is no wait here, so the signal has to be out by the time the release has been
        // handled.
        QCOMPARE(finished.size(), 1);
    }

    void pullF5AndButton()
    {
        QWidget window;
        auto *area = new QScrollArea(&window);
        auto *tall = new QWidget;
        // Taller than the area's 300, so the list can be scrolled away from its top further down.
        tall->setMinimumHeight(2000);
        area->setWidget(tall);
        area->resize(300, 300);
        window.resize(300, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *pull = new PullToRefresh(area, &window);
        QSignalSpy spy(pull, &PullToRefresh::refreshRequested);
        // One notch of a wheel is 120; a positive delta turns it towards the top. The event goes
        // straight to the viewport, where a real one would arrive.
        const auto wheel = [area](int delta) {
            QWheelEvent event(QPointF(50, 50), area->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                              QPoint(0, delta), Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area->viewport(), &event);
        };
        // At the top, two notches (240) are not yet a pull and the third (360) is.
        wheel(120);
        wheel(120);
        QCOMPARE(spy.size(), 0);
        wheel(120);
        QCOMPARE(spy.size(), 1);
        // Away from the top a pull does nothing.
        area->verticalScrollBar()->setValue(100);
        // The same three notches that were enough at the top must not add up to a refresh when the
        // list starts 100 down.
        for (int i = 0; i < 3; ++i)
            wheel(120);
        QCOMPARE(spy.size(), 1);
        area->setFocus();
        QTest::keyClick(area, Qt::Key_F5);
        QCOMPARE(spy.size(), 2);
        // The button reports through the same signal as the pull and the key, so the one spy
        // counts all three ways.
        QToolButton *button = pull->makeButton(Qt::black, &window);
        button->click();
        QCOMPARE(spy.size(), 3);
    }
};

VORMELD_TEST_MAIN(TstSheetDrag)
#include "tst_sheet_drag.moc"
