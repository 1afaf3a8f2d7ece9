// MainShell in the application's RouterView, against the local backend: its
// tabs, the notification of a new customer message on a private D-Bus bus, the
// way out on sign-out, and the update offer.
#include "data/core_providers.h"
#include "features/application_screens.h"
#include "features/conversations/new_conversation_dialog.h"
#include "features/customers/customer_deletion.h"
#include "features/customers/customer_form_dialog.h"
#include "features/customers/customer_info_sheet.h"
#include "features/mail/compose_sheet.h"
#include "features/mail/send_message_email_dialog.h"
#include "features/shell/main_shell.h"
#include "features/shell/scrollable_bottom_nav.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "platform/launcher/url_launcher.h"
#include "platform/notify/dbus_desktop_notifier.h"
#include "platform/notify/desktop_notifier.h"
#include "platform/prefs/preference_store.h"
#include "platform/speech/speech_synthesizer.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "router/router_view.h"
#include "support/backend_fixture.h"
#include "support/private_dbus.h"
#include "support/recording_notification_server.h"
#include "support/run_task.h"
#include "support/scripted_preference_store.h"
#include "support/test_main.h"
#include "update/update_providers.h"
#include "update/version_check.h"
#include "ui/widgets/message_bar.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QTest>

using namespace vormeld;
using vormeld::test::BackendFixture;
using vormeld::test::PrivateDBus;
using vormeld::test::RecordingNotificationServer;
using vormeld::test::runTask;

namespace {

// The tests find the shell's realtime channel by this name, so it has to equal the name the shell
// joins under.
const QString kChannel = QStringLiteral("shell-new-messages");

// Overrides for the update providers of one run. Tests fill it by position, as in {latest,
// std::nullopt, forced}, so the order of the fields matters. Left at its defaults it publishes no
// version, and the shell offers nothing.
struct Versions
{
    std::optional<QString> latest;
    std::optional<QString> downloadUrl;
    // Takes "Later" away and keeps the dialog open on Escape. It does not cause an offer by
    // itself: 2.0.0 with this flag set is not offered over 2.0.0.0.
    bool forced = false;
};

// The local platform objects of one run of the application.
struct Platform
{
    // Lives here and not in the harness, so that a stored dismissal outlives one harness and is
    // found by the next one built on the same Platform.
    test::ScriptedPreferenceStore preferences;
    RecordingUrlLauncher launcher;
    // Used unless a test passes a notifier of its own to the harness.
    InMemoryDesktopNotifier notifier;
    InMemorySpeechSynthesizer synthesizer;
};

// The application's window content for one client: its container and the
// RouterView with every registered screen, shown.
class ShellHarness
{
public:
    ShellHarness(BackendClient &client, Clock &clock, Platform &platform, const Versions &versions = {},
                 DesktopNotifier *notifier = nullptr)
        : container({override(backendClientProvider, &client), override(clockProvider, &clock),
                     override(preferenceStoreProvider, &platform.preferences),
                     override(urlLauncherProvider, &platform.launcher),
                     override(desktopNotifierProvider, notifier ? notifier : &platform.notifier),
                     override(speechSynthesizerProvider, &platform.synthesizer),
                     override(currentVersionProvider, QStringLiteral("2.0.0.0")),
                     override(latestVersionProvider, versions.latest),
                     override(downloadUrlProvider, versions.downloadUrl),
                     override(forceUpdateProvider, versions.forced)})
        , view(container, applicationScreens())
    {
        view.resize(900, 640);
        // A child widget reports isVisible() only when its ancestors are shown, and the tests ask
        // that of dialogs and message bars.
        view.show();
    }

    Router &router() { return view.router(); }
    // Null while the view has no shell, as on the sign-in page after a sign-out, because
    // qobject_cast passes a null pointer through.
    MainShell *shell() const { return qobject_cast<MainShell *>(view.shell()); }

    // Must stay declared before view: the view is constructed from the container, and members are
    // destroyed in reverse order, so the view goes first while its container still exists.
    ProviderContainer container;
    RouterView view;
};

// Lets posted work run: the offer after the first frame, deferred deletes.
void settle()
{
    // processEvents() handles what is pending and returns without waiting, so several rounds give
    // work queued by one round its turn. Results that depend on the backend or on an animation are
    // awaited with the QTRY macros instead.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Returns the id the backend gave the new row, read from the row that select().single() hands
// back. A null customerName stores a conversation without a name.
QString createConversation(BackendFixture::User &user, const QVariant &customerName)
{
    const Row row{{QStringLiteral("user_id"), user.id}, {QStringLiteral("customer_name"), customerName}};
    return runTask(user.client->from(QStringLiteral("conversations")).insert(row).select().single())
        .value(QStringLiteral("id"))
        .toString();
}

// The sender decides whether the shell may announce the message: the tests write "customer",
// "user" and "ai", and only the first is expected to raise a notice. A null content stores a
// message without text.
void insertMessage(BackendClient &client, const QString &conversationId, const char *sender, const QVariant &content)
{
    const Row row{{QStringLiteral("conversation_id"), conversationId},
                  {QStringLiteral("sender"), QString::fromLatin1(sender)},
                  {QStringLiteral("content"), content}};
    runTask(client.from(QStringLiteral("messages")).insert(row).execute());
}

// Tests wait for this before they write messages or sign out, since a row written before the
// subscription stands might never reach the shell.
bool channelJoined(BackendClient &client)
{
    return client.realtime().channel(kChannel)->isJoined();
}

} // namespace

// The tests share one backend and its default user. Those that sign out create an account of their
// own with signUpUser(), so the shared session stays usable, and the one that publishes a version
// builds a separate backend, so its row is not seen by the others.
class TestMainShell : public QObject
{
    Q_OBJECT
private:
    // Null until initTestCase() has run, so user() may be called only from within the tests.
    std::unique_ptr<BackendFixture> m_backend;

    BackendFixture::User &user() { return m_backend->user(); }

private Q_SLOTS:
    void initTestCase() { m_backend = std::make_unique<BackendFixture>(); }
    void cleanupTestCase() { m_backend.reset(); }

    // No location of the table leads to the error page for want of a screen.
    void everyRouteHasItsScreen()
    {
        const ScreenRegistry registry = applicationScreens();
        const RouteTable table = appRouteTable();
        // A std::function and not auto, because the lambda calls itself by name to descend into
        // child routes of any depth.
        std::function<void(const QList<Route> &)> check = [&](const QList<Route> &routes) {
            for (const Route &route : routes) {
                QVERIFY2(registry.hasScreen(route.name), qPrintable(route.name));
                check(route.children);
            }
        };
        check(table.routes());
    }

    void tabOfLocation_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("index");
        // A location here may be a whole stack of pages, written bottom first and separated by
        // spaces. The index is the position of the tab in the bar, from 0 for Dashboard to 8 for
        // Settings; a page of no tab with nothing below it falls back to 0.
        const std::pair<const char *, int> rows[] = {
            {"/dashboard", 0},       {"/conversations", 1},   {"/conversation/c1", 1}, {"/schedule", 2},
            {"/customers/k1", 3},    {"/invoices/7/edit", 4}, {"/social/p1", 5},       {"/analytics", 6},
            {"/gmail/t1", 7},        {"/mail/domain/311", 7}, {"/settings", 8},        {"/support", 0},
            {"/team", 0},            {"/ai-image", 0},
            // A page of no tab, pushed over a tab's page, keeps that tab.
            {"/social /ai-image", 5}, {"/settings /support", 8}, {"/social/p1 /ai-image /support", 5},
            {"/customers/k1 /dashboard", 0},
        };
        for (const auto &[location, index] : rows)
            QTest::newRow(location) << QString::fromLatin1(location) << index;
    }

    void tabOfLocation()
    {
        QFETCH(QString, location);
        QFETCH(int, index);
        // "/social/p1 /ai-image /support" becomes a list of three. The upper two belong to no tab,
        // so the expected 5 comes from /social/p1. In "/customers/k1 /dashboard" the top page has
        // a tab of its own, and 0 wins over the 3 beneath it.
        QCOMPARE(currentTabIndex(location.split(QLatin1Char(' '))), index);
    }

    void newMessagePreview_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("body");
        // Outside the Basic Multilingual Plane, so it takes two UTF-16 units in a QString. The
        // rows with it tell a limit counted in characters from one counted in QChars.
        const QString smile = QStringLiteral("\U0001F600");
        QTest::newRow("empty") << QString() << QString();
        // Exactly at the limit: nothing is cut and no ellipsis is added.
        QTest::newRow("80 characters") << QString(80, u'a') << QString(80, u'a');
        QTest::newRow("100 characters") << QString(100, u'a') << QString(80, u'a') + QStringLiteral("…");
        // The 79 letters and the emoji are 80 characters but 81 units. A cut after 80 units would
        // leave half of the surrogate pair in front of the ellipsis.
        QTest::newRow("emoji as the 80th character")
            << QString(79, u'a') + smile + QString(20, u'b') << QString(79, u'a') + smile + QStringLiteral("…");
        // 160 units, yet only 80 characters, so the text stays whole; one more emoji in the next
        // row brings the ellipsis.
        QTest::newRow("80 emoji") << smile.repeated(80) << smile.repeated(80);
        QTest::newRow("81 emoji") << smile.repeated(81) << smile.repeated(80) + QStringLiteral("…");
    }

    void newMessagePreview()
    {
        QFETCH(QString, content);
        QFETCH(QString, body);
        // The namespace has to be written out, because inside the class the plain name finds this
        // test slot and not the function under test.
        QCOMPARE(vormeld::newMessagePreview(content), body);
    }

    void tabsOpenTheirLocationsAndFollowIt()
    {
        Platform platform;
        ShellHarness h(*user().client, m_backend->clock(), platform);
        // A QPointer turns null if the shell is destroyed, so the comparison at the end shows that
        // navigation kept the same object and did not build a second one.
        const QPointer<MainShell> shell = h.shell();
        QVERIFY(shell);
        ScrollableBottomNav *bar = shell->tabBar();
        QStringList labels;
        // cell() gives null past the last tab, which ends the loop without a count known
        // beforehand.
        for (int i = 0; bar->cell(i); ++i)
            labels.append(bar->cell(i)->text());
        // This order is what the numeric tab indices in the other tests rest on; moving a tab
        // changes those numbers too.
        QCOMPARE(labels, (QStringList{"Dashboard", "AI Assist", "Schedule", "Customers", "Invoices", "Social",
                                      "Analytics", "Mail", "Settings"}));
        QCOMPARE(bar->currentIndex(), 0);
        QVERIFY(bar->cell(0)->isActive());

        QTest::mouseClick(bar->cell(3), Qt::LeftButton);
        QCOMPARE(h.router().currentLocation(), QStringLiteral("/customers"));
        QCOMPARE(bar->currentIndex(), 3);
        QVERIFY(bar->cell(3)->isActive() && !bar->cell(0)->isActive());
        QCOMPARE(h.view.currentPage()->objectName(), QStringLiteral("CustomersScreen"));

        // A detail page under the active tab stays when that tab is tapped.
        h.router().push(QStringLiteral("/conversation/c1"));
        // The bar follows the router as well as its own clicks: a push made from code moves the
        // active tab from 3 to 1.
        QCOMPARE(bar->currentIndex(), 1);
        QTest::mouseClick(bar->cell(1), Qt::LeftButton);
        QCOMPARE(h.router().currentLocation(), QStringLiteral("/conversation/c1"));
        // /customers is still beneath the conversation. Had the tap navigated to /conversations,
        // the open page would have been lost.
        QCOMPARE(h.router().stack().size(), 2);

        // Another tab replaces the whole stack; the shell stays the same.
        QTest::mouseClick(bar->cell(8), Qt::LeftButton);
        QCOMPARE(h.router().currentLocation(), QStringLiteral("/settings"));
        QCOMPARE(h.router().stack().size(), 1);
        QCOMPARE(h.shell(), shell.data());
    }

    void customerMessageRaisesDesktopNotification()
    {
        // Declared before the server and the notifier, which both work over connections to it. A
        // bus of its own keeps the notices away from the desktop's real notification service and
        // lets the test count the calls.
        PrivateDBus bus;
        QVERIFY2(bus.error().isEmpty(), qPrintable(bus.error()));
        RecordingNotificationServer server(bus.connect(QStringLiteral("server")));
        QVERIFY(server.isRegistered());
        DbusDesktopNotifier notifier(bus.connect(QStringLiteral("client")));

        BackendFixture::User &owner = user();
        const QString open = createConversation(owner, QStringLiteral("Ann"));
        const QString unnamed = createConversation(owner, QVariant());
        // The markup characters are there on purpose: the summary is expected to carry the name
        // exactly as stored, neither escaped nor stripped.
        const QString named = createConversation(owner, QStringLiteral("Bo <b>&</b> Co"));

        Platform platform;
        ShellHarness h(*owner.client, m_backend->clock(), platform, {}, &notifier);
        // Nothing may be written earlier, or a missing notice could mean only that the shell was
        // not listening yet.
        QTRY_VERIFY(channelJoined(*owner.client));
        h.router().push(QStringLiteral("/conversation/") + open);

        // Another client of the same account writes the rows, as the customer's
        // channel would.
        InMemorySecretStore secrets;
        // Has its own secret store, so that signing in here keeps its session apart from the one
        // the shell runs on. The store is declared first because the client refers to it.
        const std::unique_ptr<BackendClient> other = m_backend->newClient(secrets);
        runTask(other->auth().signInWithPassword(owner.email, owner.password));

        insertMessage(*other, open, "customer", QStringLiteral("Are you there?")); // being read: no notice
        insertMessage(*other, unnamed, "user", QStringLiteral("Typed by the owner"));
        insertMessage(*other, unnamed, "ai", QStringLiteral("Written by the AI"));
        insertMessage(*other, unnamed, "customer", QVariant());
        // Four rows were written and one notice is due. The row that earns it comes last, and a
        // notice for one of the other three would push the count past 1 or put a different text
        // into the first call.
        QTRY_COMPARE(server.calls().size(), 1);
        QCOMPARE(server.calls()[0].appName, QStringLiteral("Vormeld AI"));
        // This conversation has no customer name and the message no content, so both parts of the
        // notice are the fallback texts.
        QCOMPARE(server.calls()[0].summary, QStringLiteral("New message from Customer"));
        QCOMPARE(server.calls()[0].body, QStringLiteral("You have a new message"));
        // In the desktop notification protocol 0 asks for a new notice, while another number names
        // the notice to be replaced.
        QCOMPARE(server.calls()[0].replacesId, 0u);

        const QString smile = QStringLiteral("\U0001F600");
        // 79 letters, one emoji and 20 letters make 100 characters. The preview keeps the first
        // 80, which end with the whole emoji, and adds the ellipsis.
        insertMessage(*other, named, "customer", QString(79, u'a') + smile + QString(20, u'b'));
        QTRY_COMPARE(server.calls().size(), 2);
        QCOMPARE(server.calls()[1].summary, QStringLiteral("New message from Bo <b>&</b> Co"));
        QCOMPARE(server.calls()[1].body, QString(79, u'a') + smile + QStringLiteral("…"));
        // Another conversation starts its own notice and leaves the one for the unnamed
        // conversation standing.
        QCOMPARE(server.calls()[1].replacesId, 0u);

        // The notice of a conversation has one id ("msg_" and the conversation
        // id): the next message of that conversation replaces it.
        insertMessage(*other, unnamed, "customer", QStringLiteral("Hello again"));
        // A replacement is still a call to the server, so the recorded count grows although the
        // user sees no additional notice.
        QTRY_COMPARE(server.calls().size(), 3);
        QCOMPARE(server.calls()[2].body, QStringLiteral("Hello again"));
        QCOMPARE(server.calls()[2].replacesId, server.calls()[0].returnedId);

        // Back on the list, the conversation that was open is announced too.
        h.router().pop();
        // The same conversation stayed silent while its page was on top, so what suppresses a
        // notice is the current location and not the conversation itself.
        insertMessage(*other, open, "customer", QStringLiteral("Still there?"));
        QTRY_COMPARE(server.calls().size(), 4);
        QCOMPARE(server.calls()[3].summary, QStringLiteral("New message from Ann"));
        // Gives a surplus notice the chance to arrive before the count is compared once more.
        settle();
        QCOMPARE(server.calls().size(), 4);
    }

    void signOutFromDetailPageLeadsToLoginAndClosesShell()
    {
        // An account of its own, because the sign-out ends the session of this client.
        BackendFixture::User &account = m_backend->signUpUser();
        Platform platform;
        ShellHarness h(*account.client, m_backend->clock(), platform);
        const QPointer<MainShell> shell = h.shell();
        QVERIFY(shell);
        QTRY_VERIFY(channelJoined(*account.client));
        // Taken while the channel is joined and held weakly, so that its destruction can be
        // observed after the sign-out.
        const QPointer<RealtimeChannel> channel = account.client->realtime().channel(kChannel);
        // Puts a second page on the stack; the size of 1 checked below then proves that the
        // sign-out replaced the whole stack and did not just push the sign-in page.
        h.router().push(QStringLiteral("/conversation/c1"));

        runTask(account.client->auth().signOut());
        QTRY_COMPARE(h.router().currentLocation(), QStringLiteral("/login"));
        QCOMPARE(h.router().stack().size(), 1);
        QCOMPARE(h.view.currentPage()->objectName(), QStringLiteral("LoginScreen"));
        QVERIFY(!h.view.shell());
        // The view lets go of the shell at once, but the object itself may be deleted only later
        // from the event loop, hence the wait.
        QTRY_VERIFY(!shell);
        QTRY_VERIFY(!channel); // removed from the client, not merely left behind
    }

    // In a narrow window the row is cut off, yet every tab can be reached: by the
    // arrows with a mouse that has no wheel, and by Tab from the keyboard.
    void everyTabReachableInANarrowWindow_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("mouse") << false;
        QTest::newRow("keyboard") << true;
    }
    void everyTabReachableInANarrowWindow()
    {
        QFETCH(bool, keyboard);
        QWidget window;
        auto *bar = new ScrollableBottomNav(shellTabs(), 0, &window);
        // Too narrow for the nine tabs, so the row has to scroll and the right arrow must appear.
        window.resize(520, ScrollableBottomNav::kHeight);
        bar->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy tapped(bar, &ScrollableBottomNav::tapped);
        const QWidget *viewport = bar->scrollArea()->viewport();
        // Two conditions, because the arrows lie over the row: the cell's top left corner must be
        // inside the viewport, and the whole cell must fit in the part of the bar that no visible
        // arrow covers.
        const auto reachable = [&](int index) {
            const QWidget *cell = bar->cell(index);
            const QRect shown(cell->mapTo(bar, QPoint(0, 0)), cell->size());
            QRect clear = bar->rect(); // not under a shown arrow
            // QRect::right() is the last column inside the rectangle, hence the 1. An arrow at x 0
            // that is 30 wide has right() 29, and the free area begins at 30. The other side
            // mirrors this with left() - 1.
            if (bar->scrollButton(false)->isVisible())
                clear.setLeft(bar->scrollButton(false)->geometry().right() + 1);
            if (bar->scrollButton(true)->isVisible())
                clear.setRight(bar->scrollButton(true)->geometry().left() - 1);
            return viewport->rect().contains(cell->mapTo(viewport, QPoint(0, 0))) && clear.contains(shown);
        };
        // At the start the row stands at its left end, so there is nothing to scroll back to and
        // only the right arrow shows.
        QVERIFY(!bar->scrollButton(false)->isVisible());
        QVERIFY(bar->scrollButton(true)->isVisible());
        const int last = int(shellTabs().size()) - 1;
        // Starts at 1 because the first cell is in view from the beginning; by keyboard it is
        // where the focus is placed before the first Tab.
        for (int index = 1; index <= last; ++index) {
            if (keyboard) {
                if (index == 1) {
                    bar->cell(0)->setFocus(Qt::TabFocusReason);
                    QCOMPARE(QApplication::focusWidget(), bar->cell(0));
                }
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                // Each Tab must land on the very next cell, which also means the arrows may not
                // take keyboard focus between them.
                QCOMPARE(QApplication::focusWidget(), bar->cell(index));
                // Awaited, since the row may still be sliding when the focus has already moved.
                QTRY_VERIFY2(reachable(index), qPrintable(shellTabs().at(index).label));
            } else {
                // A click during a slide goes on from where it ends, so each
                // click waits for the slide it started, however long it takes.
                const auto *slide = bar->findChild<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly);
                QVERIFY(slide);
                // Stops when the cell is clear or when the right arrow is hidden, which means the
                // end of the row. A cell still covered then fails the check after the loop.
                while (!reachable(index) && bar->scrollButton(true)->isVisible()) {
                    QTest::mouseClick(bar->scrollButton(true), Qt::LeftButton);
                    QTRY_COMPARE(slide->state(), QAbstractAnimation::Stopped);
                }
                QVERIFY2(reachable(index), qPrintable(shellTabs().at(index).label));
            }
        }
        if (keyboard)
            QTest::keyClick(bar->cell(last), Qt::Key_Space);
        else
            QTest::mouseClick(bar->cell(last), Qt::LeftButton);
        // Exactly one signal in total: neither scrolling with the arrows nor moving the focus may
        // count as choosing a tab.
        QCOMPARE(tapped.size(), 1);
        QCOMPARE(tapped.at(0).at(0).toInt(), last);
        QTRY_VERIFY(!bar->scrollButton(true)->isVisible()); // the end reached
        QVERIFY(bar->scrollButton(false)->isVisible());
    }

    // Nothing a page opened stays over the sign-in page after a sign-out: not
    // the customer's details, not a form, not a sheet.
    void signOutClosesWhatThePageOpened_data()
    {
        QTest::addColumn<QString>("overlay");
        for (const char *overlay : {"customer info sheet", "customer form", "delete question", "compose sheet",
                                    "send as e-mail", "new conversation"})
            QTest::newRow(overlay) << overlay;
    }
    void signOutClosesWhatThePageOpened()
    {
        QFETCH(QString, overlay);
        BackendFixture::User &account = m_backend->signUpUser();
        Platform platform;
        ShellHarness h(*account.client, m_backend->clock(), platform);
        h.router().go(QStringLiteral("/customers"));
        // The page is the parent given to each overlay, and the sign-out takes this page away
        // beneath it.
        QWidget *page = h.view.currentPage();
        const Row ann{{"id", "c1"}, {"name", "Ann Lee"}, {"email", "ann@x.io"}, {"phone", "555 0100"}};
        if (overlay == "customer info sheet")
            fireAndForget(showCustomerInfoSheet(page, h.container, ann));
        else if (overlay == "customer form")
            fireAndForget(showCustomerForm(page, h.container, ann));
        else if (overlay == "delete question")
            fireAndForget(confirmCustomerDeletion(page, QStringLiteral("Ann Lee")));
        else if (overlay == "compose sheet")
            showGmailCompose(page, h.container, false);
        else if (overlay == "send as e-mail")
            showSendMessageEmailDialog(page, h.container, QStringLiteral("Hello"), QStringLiteral("Ann Lee"),
                                       QStringLiteral("ann@x.io"));
        else
            showNewConversationDialog(page, h.container);
        // Overlays take two forms, so both places are searched: visible children of the view other
        // than the stack that holds the pages, and visible dialogs that are windows of their own.
        // The second search covers the whole application, so a dialog left by an earlier row would
        // be counted as well.
        const auto overlays = [&h] {
            QList<QWidget *> found;
            for (QObject *child : h.view.children())
                if (auto *widget = qobject_cast<QWidget *>(child);
                    widget && widget->isVisible() && !qobject_cast<QStackedWidget *>(widget))
                    found.append(widget);
            for (QWidget *window : QApplication::topLevelWidgets())
                if (qobject_cast<QDialog *>(window) && window->isVisible())
                    found.append(window);
            return found;
        };
        // Proves that the overlay really opened. Without this, the check for an empty list after
        // the sign-out would also pass when nothing had been shown.
        QTRY_COMPARE(overlays().size(), 1);

        runTask(account.client->auth().signOut());
        QTRY_COMPARE(h.router().currentLocation(), QStringLiteral("/login"));
        QTRY_VERIFY(overlays().isEmpty());
        QCOMPARE(h.view.currentPage()->objectName(), QStringLiteral("LoginScreen"));
        // Runs what the closing has left queued while the harness still exists.
        settle();
    }

    void updateOffer_data()
    {
        QTest::addColumn<std::optional<QString>>("latest");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<QString>("dismissed"); // empty: nothing stored
        QTest::addColumn<bool>("offered");
        const std::optional<QString> none;
        // Wraps the text in the exact column type, since QFETCH requires the type a column was
        // declared with.
        const auto v = [](const char *text) { return std::optional<QString>(QString::fromLatin1(text)); };
        QTest::newRow("newer") << v("2.1.0") << false << QString() << true;
        // The running version is 2.0.0.0. A difference in the fourth part alone does not count as
        // newer, whereas 2.1.0 differs in the second part and does.
        QTest::newRow("only a fourth part newer") << v("2.0.0.1") << false << QString() << false;
        QTest::newRow("no published version") << none << false << QString() << false;
        QTest::newRow("blank published version") << v("  ") << false << QString() << false;
        QTest::newRow("dismissed") << v("2.1.0") << false << QStringLiteral("2.1.0") << false;
        // A dismissal holds for the stored version only: with 2.1.0 stored, 2.2.0 is offered
        // again.
        QTest::newRow("an older one dismissed") << v("2.2.0") << false << QStringLiteral("2.1.0") << true;
        // A forced update ignores the stored dismissal, but as the next row shows it must still be
        // newer.
        QTest::newRow("forced though dismissed") << v("2.1.0") << true << QStringLiteral("2.1.0") << true;
        QTest::newRow("forced but not newer") << v("2.0.0") << true << QString() << false;
    }

    void updateOffer()
    {
        QFETCH(std::optional<QString>, latest);
        QFETCH(bool, forced);
        QFETCH(QString, dismissed);
        QFETCH(bool, offered);
        Platform platform;
        // Stored before the harness is built, because the shell decides on the offer soon after it
        // starts.
        if (!dismissed.isEmpty())
            platform.preferences.setString(QString::fromLatin1(MainShell::kDismissedVersionKey), dismissed);

        ShellHarness h(*user().client, m_backend->clock(), platform, {latest, std::nullopt, forced});
        settle();
        // A weak pointer, so that bool(dialog) becomes false once Escape has closed and deleted
        // the dialog.
        const QPointer<UpdateDialog> dialog = h.shell()->updateDialog();
        QCOMPARE(bool(dialog), offered);
        if (!offered)
            return;
        QVERIFY(dialog->isVisible());
        // The button is missing exactly when the update is forced.
        QCOMPARE(dialog->laterButton() == nullptr, forced);

        // Escape dismisses an optional offer without storing anything; a forced
        // one stays.
        QTest::keyClick(dialog, Qt::Key_Escape);
        settle();
        QCOMPARE(bool(dialog), forced);
        // With nothing stored, value_or gives an empty string, which equals the empty "dismissed"
        // of such a row. One comparison thus covers both the untouched and the previously stored
        // value.
        QCOMPARE(platform.preferences.getString(QString::fromLatin1(MainShell::kDismissedVersionKey)).value_or(QString()),
                 dismissed);

        // It comes once per shell: moving between tabs does not bring it back.
        h.router().go(QStringLiteral("/customers"));
        settle();
        QCOMPARE(bool(h.shell()->updateDialog()), forced);
    }

    // "Later" closes the prompt also when the settings file refuses the
    // version, and then says so (the prompt returns at the next start).
    void offerOfPublishedVersionAndLater_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("version written") << false;
        QTest::newRow("version refused") << true;
    }
    void offerOfPublishedVersionAndLater()
    {
        QFETCH(bool, refused);
        // A separate backend, so that the version published here does not show up in tests that
        // use the shared one.
        BackendFixture backend;
        BackendFixture::User &account = backend.user();
        QString error;
        // An empty result means the insert failed; the text in error then becomes the failure
        // message.
        QVERIFY2(!backend.backend()
                      .insertRowAsService(QStringLiteral("app_versions"),
                                          {{QStringLiteral("platform"), QStringLiteral("windows")},
                                           {QStringLiteral("version"), QStringLiteral("2.1.0")},
                                           {QStringLiteral("download_url"),
                                            QStringLiteral("https://example.com/Vormeld-2.1.0.exe")},
                                           {QStringLiteral("force_update"), false}},
                                          &error)
                      .isEmpty(),
                 qPrintable(error));
        // The versions come from the real lookup against the backend, so this test covers the path
        // from the published row to the text in the dialog, where the others set the values by
        // hand.
        const LatestVersion published = runTask(checkLatestVersion(*account.client));
        const Versions versions{published.version, published.downloadUrl, published.forceUpdate};
        Platform platform;

        {
            // The first start of the application. The block ends it before the second start, while
            // platform and its stored preferences live on.
            ShellHarness h(*account.client, backend.clock(), platform, versions);
            QTRY_VERIFY(h.shell()->updateDialog());
            UpdateDialog *dialog = h.shell()->updateDialog();
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("updateTitle"))->text(),
                     QStringLiteral("Update Available"));
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("updateText"))->text(),
                     QStringLiteral("Version 2.1.0 of Vormeld AI is ready to download.\n"
                                    "You are currently on version 2.0.0.0."));

            QTest::mouseClick(dialog->updateNowButton(), Qt::LeftButton);
            // The launcher only records the address, so no browser opens. The prompt stays
            // afterwards and "Later" can still be pressed.
            QCOMPARE(platform.launcher.opened(), (QList<QUrl>{QUrl(QStringLiteral("https://example.com/Vormeld-2.1.0.exe"))}));
            QVERIFY(dialog->isVisible());

            platform.preferences.refuse = refused;
            QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
            // Expected in both rows: even when the write is refused, the store goes on answering
            // with the new value in this run.
            QCOMPARE(platform.preferences.getString(QString::fromLatin1(MainShell::kDismissedVersionKey)),
                     QStringLiteral("2.1.0"));
            settle();
            QVERIFY(!h.shell()->updateDialog());
            MessageBar *bar = MessageBar::current(h.shell());
            // No bar, or a hidden one, counts as an empty text, so the same comparison demands the
            // message after a refusal and silence after a successful write.
            QCOMPARE(bar && bar->isVisible() ? bar->text() : QString(),
                     refused ? QStringLiteral("Settings could not be saved: ") + test::ScriptedPreferenceStore::kRefusal
                             : QString());
            // The store in memory still holds 2.1.0 here, so a second start on the same platform
            // would show nothing about a version that was never written.
            if (refused)
                return;
        }

        // The next start does not offer the dismissed version again.
        ShellHarness next(*account.client, backend.clock(), platform, versions);
        // The absence of a prompt cannot be awaited, so the offer is given its chance to appear
        // before the check.
        settle();
        QVERIFY(next.shell());
        QVERIFY(!next.shell()->updateDialog());
    }

    void updateNowOpensOnlyWebAddresses_data()
    {
        QTest::addColumn<std::optional<QString>>("address");
        QTest::addColumn<bool>("opened");
        const auto a = [](const char *text) { return std::optional<QString>(QString::fromLatin1(text)); };
        QTest::newRow("https") << a("https://example.com/setup.exe") << true;
        // An installer over plain http could be swapped on the way.
        QTest::newRow("http") << a("http://downloads.example.com/setup.exe") << false;
        // Schemes are case-insensitive and QUrl turns them to lower case, so this address counts
        // as https.
        QTest::newRow("https in capitals") << a("HTTPS://example.com/setup.exe") << true;
        QTest::newRow("none") << std::optional<QString>() << false;
        QTest::newRow("empty") << a("") << false;
        // Without a scheme this parses as a relative path, although it reads like a web address.
        QTest::newRow("relative") << a("example.com/setup.exe") << false;
        QTest::newRow("local file") << a("file:///C:/Windows/System32/cmd.exe") << false;
        QTest::newRow("script") << a("javascript:alert(1)") << false;
        QTest::newRow("custom scheme") << a("ms-settings:windowsupdate") << false;
    }

    void updateNowOpensOnlyWebAddresses()
    {
        QFETCH(std::optional<QString>, address);
        QFETCH(bool, opened);
        Platform platform;
        ShellHarness h(*user().client, m_backend->clock(), platform, {QStringLiteral("3.0.0"), address, true});
        QTRY_VERIFY(h.shell()->updateDialog());
        UpdateDialog *dialog = h.shell()->updateDialog();

        QTest::mouseClick(dialog->updateNowButton(), Qt::LeftButton);
        // A refused address must never reach the launcher, so the list has to stay empty and not
        // merely hold a different entry.
        QCOMPARE(platform.launcher.opened().size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(platform.launcher.opened()[0], QUrl(*address));
        settle();
        // The prompt stays whether or not something was opened. The shell is asked first, so the
        // plain pointer is not read if the dialog has gone.
        QVERIFY(h.shell()->updateDialog() && dialog->isVisible());
    }
};

// Supplies the program's entry point for this class. The moc file is included after it because a
// class with Q_OBJECT declared in a source file needs its generated code in the same translation
// unit.
VORMELD_TEST_MAIN(TestMainShell)
#include "tst_main_shell.moc"
