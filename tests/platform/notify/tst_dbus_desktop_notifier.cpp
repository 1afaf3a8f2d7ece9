/*
 * Checks what a desktop notifier sends over D-Bus, using a private bus and a recording server that
 * lives in the test. The usual path is bus, server, notifier, then initialize() and show(), after
 * which the test reads the recorded calls for text, hints and the id being replaced. The server
 * has to be on the bus before initialize(), which otherwise throws, and show() throws until
 * initialize() has succeeded. The notifier's calls are coroutine tasks, which runTask drives to
 * their end, passing on what they throw.
 */
#include "platform/notify/dbus_desktop_notifier.h"
#include "support/private_dbus.h"
#include "support/recording_notification_server.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QTest>

using namespace vormeld;
using vormeld::test::PrivateDBus;
using vormeld::test::RecordingNotificationServer;
using vormeld::test::runTask;

namespace {

// Given to initialize() once; the server must then see it as the application name of a
// notification.
const QString appName = QStringLiteral("Vormeld AI");

// The text of the NotificationError a task throws; fails the test when it throws none.
template<typename T>
QString notificationErrorOf(QCoro::Task<T> task)
{
    // Only NotificationError is turned into text. Another exception type leaves this function and
    // fails the running test.
    try {
        runTask(std::move(task));
    } catch (const NotificationError &error) {
        return error.text();
    }
    // Returned rather than thrown: the marker matches none of the texts the callers expect, so
    // their own comparison fails and prints it.
    return QStringLiteral("<no NotificationError>");
}

} // namespace

// The class has no fields. Each test builds its bus, server and notifier as locals, so no
// notification id or recorded call carries over from one test to the next.
class TestDbusDesktopNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showsPlainNotificationsAndReplacesBySameId()
    {
        // Declared first and therefore destroyed last, so the bus outlives the server and the
        // notifier that use its connections.
        PrivateDBus bus;
        QVERIFY2(bus.error().isEmpty(), qPrintable(bus.error()));
        RecordingNotificationServer server(bus.connect(QStringLiteral("server")));
        QVERIFY(server.isRegistered());
        DbusDesktopNotifier notifier(bus.connect(QStringLiteral("client")));
        runTask(notifier.initialize(appName));

        // The id "msg_c1" is shown twice with "appt_7" in between, so the notifier has to remember
        // an id per key and not just the last one it was given.
        runTask(notifier.show(QStringLiteral("msg_c1"), QStringLiteral("New message from Ann"),
                              QStringLiteral("Is 10 < 12 & > 9?")));
        runTask(notifier.show(QStringLiteral("appt_7"), QStringLiteral("Dentist"),
                              QStringLiteral("Appointment with Bo in 30min")));
        runTask(notifier.show(QStringLiteral("msg_c1"), QStringLiteral("New message from Ann"),
                              QStringLiteral("Second message")));

        const auto &calls = server.calls();
        QCOMPARE(calls.size(), 3);
        const auto &first = calls[0];
        QCOMPARE(first.appName, appName);
        // In the notification protocol 0 asks for a new notification; any other number names the
        // one to replace.
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(first.summary, QStringLiteral("New message from Ann"));
        QCOMPARE(first.body, QStringLiteral("Is 10 < 12 & > 9?")); // plain server: as typed
        QVERIFY(first.actions.isEmpty());
        // In the protocol -1 leaves the display time to the server, while 0 would mean that the
        // notification never expires.
        QCOMPARE(first.expireTimeout, -1);
        // The protocol wants urgency as a byte. The type is checked separately because
        // value<uchar>() on the next line would also convert an int and hide a wrong type; 1 is
        // normal urgency.
        QCOMPARE(first.hints.value(QStringLiteral("urgency")).metaType(), QMetaType::fromType<uchar>());
        QCOMPARE(first.hints.value(QStringLiteral("urgency")).value<uchar>(), uchar(1));
        QVERIFY(!first.hints.contains(QStringLiteral("suppress-sound")));

        QCOMPARE(calls[1].replacesId, 0u); // another id: a notification of its own
        QVERIFY(calls[1].returnedId != first.returnedId);
        // The third call must carry the id the server returned for the first one, so the second
        // message takes the place of the first on screen.
        QCOMPARE(calls[2].replacesId, first.returnedId);
        QCOMPARE(calls[2].body, QStringLiteral("Second message"));
    }

    void bodyIsEscapedOnlyForMarkupServers_data()
    {
        // QTest runs the test of the same name once for each row added here, with these columns
        // fetched by name.
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sentBody");

        const QStringList plain{QStringLiteral("body")};
        const QStringList markup{QStringLiteral("body"), QStringLiteral("body-markup")};
        const QString tags = QStringLiteral("<b>Tom</b> & <a href=\"x\">Co</a>");
        QTest::newRow("plain server, tags") << plain << tags << tags;
        // Only <, > and & are replaced. The double quotes stay as typed, so
        // QString::toHtmlEscaped(), which turns them into &quot;, would not give this result.
        QTest::newRow("markup server, tags")
            << markup << tags << QStringLiteral("&lt;b&gt;Tom&lt;/b&gt; &amp; &lt;a href=\"x\"&gt;Co&lt;/a&gt;");
        // Text that already looks like an entity is escaped again: the & of "AT&amp;T" becomes
        // "&amp;", which gives "AT&amp;amp;T". A markup server then displays exactly what was
        // typed.
        QTest::newRow("markup server, entity") << markup << QStringLiteral("AT&amp;T") << QStringLiteral("AT&amp;amp;T");
        QTest::newRow("markup server, plain text") << markup << QStringLiteral("Hello Ann") << QStringLiteral("Hello Ann");
    }

    void bodyIsEscapedOnlyForMarkupServers()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QFETCH(QString, sentBody);

        PrivateDBus bus;
        QVERIFY2(bus.error().isEmpty(), qPrintable(bus.error()));
        // The capabilities are fixed before the notifier makes its first call, so initialize() and
        // show() both meet a server of the row's kind.
        RecordingNotificationServer server(bus.connect(QStringLiteral("server")), capabilities);
        DbusDesktopNotifier notifier(bus.connect(QStringLiteral("client")));
        runTask(notifier.initialize(appName));
        runTask(notifier.show(QStringLiteral("msg_c1"), QStringLiteral("<i>Ann</i> & Co"), body));

        QCOMPARE(server.calls().size(), 1);
        QCOMPARE(server.calls()[0].body, sentBody);
        QCOMPARE(server.calls()[0].summary, QStringLiteral("<i>Ann</i> & Co")); // never markup
    }

    void concurrentShowsOfOneIdReplace()
    {
        PrivateDBus bus;
        QVERIFY2(bus.error().isEmpty(), qPrintable(bus.error()));
        RecordingNotificationServer server(bus.connect(QStringLiteral("server")));
        DbusDesktopNotifier notifier(bus.connect(QStringLiteral("client")));
        runTask(notifier.initialize(appName));

        // All three start before the server has answered the first; the texts are
        // temporaries that are gone before the tasks end.
        const auto start = [&notifier](int n) {
            // The id is built at run time instead of being a literal, so its characters live in a
            // temporary. A task that kept only a reference to its arguments would read freed
            // memory after its first suspension.
            return notifier.show(QStringLiteral("msg_") + QString::number(1), QStringLiteral("t"), QString::number(n));
        };
        // A QCoro task starts running when it is called, not when it is awaited, so after these
        // three lines all of them are under way.
        auto first = start(1);
        auto second = start(2);
        auto third = start(3);
        // Waited for in reverse, so the outcome must not depend on which task the caller awaits
        // first. The event loop that serves the third also moves the other two along.
        runTask(std::move(third));
        runTask(std::move(second));
        runTask(std::move(first));

        const auto &calls = server.calls();
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[0].replacesId, 0u);
        // The later calls can only carry this id if they held back until the server had answered
        // the first. Sent at once, they would carry 0 and leave three notifications on screen.
        QCOMPARE(calls[1].replacesId, calls[0].returnedId);
        QCOMPARE(calls[2].replacesId, calls[0].returnedId);
        // The server must also receive the texts in the order the calls were made, so that "3" is
        // the one left showing.
        QCOMPARE(calls[1].body, QStringLiteral("2"));
        QCOMPARE(calls[2].body, QStringLiteral("3"));
    }

    void withoutServerSetUpFailsAndCanBeRetried()
    {
        PrivateDBus bus;
        QVERIFY2(bus.error().isEmpty(), qPrintable(bus.error()));
        DbusDesktopNotifier notifier(bus.connect(QStringLiteral("client")));

        const QString error = notificationErrorOf(notifier.initialize(appName));
        // Just the fixed start and the service name are compared, as the words between them may
        // come from D-Bus.
        QVERIFY2(error.startsWith(QStringLiteral("Desktop notifications are not available: ")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("org.freedesktop.Notifications")), qPrintable(error));
        QCOMPARE(notificationErrorOf(notifier.show(QStringLiteral("msg_c1"), QStringLiteral("t"), QStringLiteral("b"))),
                 QStringLiteral("Desktop notifications are not set up"));

        // The server joins the bus only now, and the same notifier is set up again: a failed
        // initialize() must not leave it unusable.
        RecordingNotificationServer server(bus.connect(QStringLiteral("server")));
        runTask(notifier.initialize(appName));
        runTask(notifier.show(QStringLiteral("msg_c1"), QStringLiteral("t"), QStringLiteral("b")));
        // Exactly one call: the show() that was refused earlier is not kept back and sent once the
        // server appears.
        QCOMPARE(server.calls().size(), 1);
    }

    void withoutBusSetUpFails()
    {
        // Connecting to an address that cannot be reached still returns a QDBusConnection, but an
        // unconnected one, so it is initialize() that has to report the failure.
        DbusDesktopNotifier notifier(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                   QStringLiteral("no-bus")));
        const QString error = notificationErrorOf(notifier.initialize(appName));
        QVERIFY2(error.startsWith(QStringLiteral("Desktop notifications are not available: ")), qPrintable(error));
        // QtDBus keeps a connection under its name for the whole process until it is disconnected.
        QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
    }

    void refusedNotificationThrowsAndKeepsNoId()
    {
        PrivateDBus bus;
        QVERIFY2(bus.error().isEmpty(), qPrintable(bus.error()));
        RecordingNotificationServer server(bus.connect(QStringLiteral("server")));
        DbusDesktopNotifier notifier(bus.connect(QStringLiteral("client")));
        runTask(notifier.initialize(appName));

        server.setFailNotify(true);
        QCOMPARE(notificationErrorOf(notifier.show(QStringLiteral("inv_3"), QStringLiteral("t"), QStringLiteral("b"))),
                 QStringLiteral("The notification was not shown: Notifications are switched off"));
        server.setFailNotify(false);
        runTask(notifier.show(QStringLiteral("inv_3"), QStringLiteral("t"), QStringLiteral("b")));
        // The server records the refused call as well, so index 1 is the retry.
        QCOMPARE(server.calls().size(), 2);
        // The refused call gave no id, so the retry under the same key has to ask for a new
        // notification.
        QCOMPARE(server.calls()[1].replacesId, 0u);
        QVERIFY(server.calls()[1].returnedId != 0);
    }
};

// The .moc include below is needed because a Q_OBJECT class is defined in this .cpp file and its
// meta-object code must be compiled along with it.
VORMELD_TEST_GUILESS_MAIN(TestDbusDesktopNotifier)
#include "tst_dbus_desktop_notifier.moc"
