/*
 * Drives clock-based waiting through coroutine delays and one-shot callbacks, mostly on a
 * ManualClock that the tests move by hand, with a few checks on the real system clock. LongTimer
 * compares its due moment with the clock it was given while its rechecks run on real time, so
 * those tests jump the first and wait on the second. The last tests cover how a failing or stuck
 * coroutine reaches its caller through fireAndForget and runTask.
 */
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/async/long_timer.h"
#include "platform/error/error.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace vormeld;

namespace {

// The coroutine keeps a reference to clock and a bare pointer to log across its suspension, so
// both must outlive the wait. name is taken by value and lives in the coroutine frame.
QCoro::Task<> waitAndRecord(Clock &clock, std::chrono::milliseconds ms, QStringList *log, QString name)
{
    co_await clock.delay(ms);
    log->append(QStringLiteral("%1@%2").arg(name).arg(clock.nowMs() % 100000));
}

QCoro::Task<int> failing()
{
    co_await QCoro::sleepFor(0ms);
    throw AppException(QStringLiteral("boom"));
}

} // namespace

class TestClock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void manualDelaysResumeInTimeOrder()
    {
        // The start divides evenly by 100000, so the logged remainder is simply the time elapsed:
        // 500 ms in gives 500.
        ManualClock clock(QDateTime::fromMSecsSinceEpoch(1000000000, Qt::UTC));
        QStringList log;
        waitAndRecord(clock, 30s, &log, QStringLiteral("c"));
        waitAndRecord(clock, 500ms, &log, QStringLiteral("a"));
        waitAndRecord(clock, 500ms, &log, QStringLiteral("b")); // same moment: call order
        QCOMPARE(clock.pendingCount(), 3);
        clock.advance(499ms);
        QVERIFY(log.isEmpty());
        clock.advance(1ms);
        QCOMPARE(log, (QStringList{QStringLiteral("a@500"), QStringLiteral("b@500")}));
        // The hour overshoots c by far, yet it must log 30000, because the clock stands at the due
        // moment while that wait resumes. Reading the final time would log 500, from 1003600500 %
        // 100000.
        clock.advance(1h);
        QCOMPARE(log.last(), QStringLiteral("c@30000"));
        QCOMPARE(clock.pendingCount(), 0);
    }

    void chainedDelaysSeeTheirOwnDueTime()
    {
        ManualClock clock;
        const qint64 start = clock.nowMs();
        QList<qint64> seen;
        auto chain = [](Clock &c, QList<qint64> *out) -> QCoro::Task<> {
            for (int i = 0; i < 3; ++i) {
                co_await c.delay(500ms);
                out->append(c.nowMs());
            }
        };
        chain(clock, &seen);
        clock.advance(10s); // one advance runs the whole chain at its own moments
        QCOMPARE(seen, (QList<qint64>{start + 500, start + 1000, start + 1500}));
        QCOMPARE(clock.nowMs(), start + 10000);
    }

    void zeroDelayYieldsToTheEventLoop()
    {
        for (Clock *clock : {static_cast<Clock *>(new ManualClock), &Clock::system()}) {
            bool resumed = false;
            // Captures would die with this temporary closure before the coroutine resumes, so the
            // clock and the flag go in as parameters, which the frame keeps.
            auto task = [](Clock &c, bool *flag) -> QCoro::Task<> {
                co_await c.delay(0ms);
                *flag = true;
            }(*clock, &resumed);
            QVERIFY(!resumed); // not synchronous
            QTRY_VERIFY(resumed);
            // Only the ManualClock was allocated here; the system clock is shared and must not be
            // deleted.
            if (clock != &Clock::system())
                delete clock;
        }
    }

    void cancelledCallNeverRuns()
    {
        ManualClock clock;
        int calls = 0;
        // The handle owns the pending call, so it has to be kept: dropping it cancels the call, as
        // the reset shows.
        auto handle = clock.callAfter(1s, [&] { ++calls; });
        handle.reset();
        clock.advance(2s);
        QCOMPARE(calls, 0);
        // A handle may be destroyed from inside its own call.
        std::unique_ptr<ClockTimer> self;
        self = clock.callAfter(1s, [&] { ++calls; self.reset(); });
        clock.advance(1s);
        QCOMPARE(calls, 1);
    }

    void systemClockDelayResumes()
    {
        auto task = [](Clock &c) -> QCoro::Task<int> {
            co_await c.delay(20ms);
            co_return 7;
        }(Clock::system());
        QCOMPARE(test::runTask(std::move(task), 5s), 7);
    }

    void longTimerSplitsLongWaits()
    {
        // A moment 60 days ahead is beyond one QTimer interval; it must still arm.
        LongTimer timer(Clock::system());
        // 60LL makes the product 64-bit: it comes to 5184000000 ms, more than twice what a 32-bit
        // int holds.
        timer.startAt(QDateTime::currentMSecsSinceEpoch() + 60LL * 24 * 3600 * 1000);
        QVERIFY(timer.isActive());
        QSignalSpy spy(&timer, &LongTimer::timeout);
        timer.startAt(QDateTime::currentMSecsSinceEpoch() + 10);
        QVERIFY(spy.wait(2000));
    }

    // The wall clock jumps while the timer's own (monotonic) time barely moves:
    // a suspend, or the clock set forward or back. The timer fires at the next
    // look at the wall clock once the moment has come, and never before it.
    void longTimerFollowsTheWallClock_data()
    {
        // Both count minutes from the start. In the first row the moment lies at 960 and the clock
        // jumps to 900, an hour short, so nothing may fire yet.
        QTest::addColumn<int>("dueMinutes");  // after the start, 17:00
        QTest::addColumn<int>("jumpMinutes"); // where the wall clock jumps to
        QTest::addColumn<bool>("dueAtJump");
        // 09:00 tomorrow, with the lid closed from 18:00 to 08:00.
        QTest::newRow("14-hour suspend, woken before the moment") << 16 * 60 << 15 * 60 << false;
        QTest::newRow("14-hour suspend past the moment") << 2 * 60 << 15 * 60 << true;
        QTest::newRow("clock one hour forward past the moment") << 30 << 60 << true;
        QTest::newRow("clock one hour forward, moment still ahead") << 2 * 60 << 60 << false;
        QTest::newRow("clock one hour back") << 30 << -60 << false;
    }
    void longTimerFollowsTheWallClock()
    {
        QFETCH(int, dueMinutes);
        QFETCH(int, jumpMinutes);
        QFETCH(bool, dueAtJump);
        const QDateTime start(QDate(2026, 3, 10), QTime(17, 0), Qt::UTC);
        ManualClock clock(start);
        LongTimer timer(clock);
        timer.setRecheckInterval(5ms);
        QSignalSpy fired(&timer, &LongTimer::timeout);
        const QDateTime due = start.addSecs(60LL * dueMinutes);
        timer.startAt(due.toMSecsSinceEpoch());

        clock.setNow(start.addSecs(60LL * jumpMinutes));
        if (!dueAtJump) {
            QTest::qWait(40); // several looks at the wall clock
            QCOMPARE(fired.count(), 0);
            clock.setNow(due.addMSecs(-1));
            QTest::qWait(40);
            QCOMPARE(fired.count(), 0);
            QVERIFY(timer.isActive());
            clock.setNow(due);
        }
        QTRY_COMPARE_WITH_TIMEOUT(fired.count(), 1, 5000);
        QVERIFY(!timer.isActive());
        // Four more recheck intervals pass to show that a fired timer stays quiet.
        QTest::qWait(20);
        QCOMPARE(fired.count(), 1);
    }

    // Waking from sleep looks at the wall clock at once, without waiting out
    // the minute.
    void longTimerRecheckFiresAtOnceWhenDue()
    {
        const QDateTime start(QDate(2026, 3, 10), QTime(17, 0), Qt::UTC);
        ManualClock clock(start);
        LongTimer timer(clock);
        QSignalSpy fired(&timer, &LongTimer::timeout);
        timer.startAt(start.addSecs(3600).toMSecsSinceEpoch());
        timer.recheck();
        QCOMPARE(fired.count(), 0);
        clock.setNow(start.addSecs(14 * 3600));
        timer.recheck();
        // No event loop runs between recheck() and this count, so timeout must be emitted inside
        // the call itself.
        QCOMPARE(fired.count(), 1);
        timer.recheck();
        QCOMPARE(fired.count(), 1);
        QVERIFY(!timer.isActive());
    }

    void fireAndForgetLogsUncaughtErrors()
    {
        // The expectation has to be set before the error is logged; Qt Test fails the test if the
        // message never comes.
        QTest::ignoreMessage(QtWarningMsg, "Uncaught error: Exception: boom\nwhile testing");
        fireAndForget(failing(), QStringLiteral("while testing"));
        // failing() suspends before it throws, so the loop must turn for the error to surface.
        QTest::qWait(20);
    }

    void runTaskRethrowsAndTimesOut()
    {
        QVERIFY_THROWS_EXCEPTION(AppException, test::runTask(failing()));
        ManualClock clock; // never advanced: the task cannot finish
        auto stuck = [](Clock &c) -> QCoro::Task<> { co_await c.delay(1s); }(clock);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::runTask(std::move(stuck), 50ms));
    }
};

VORMELD_TEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
