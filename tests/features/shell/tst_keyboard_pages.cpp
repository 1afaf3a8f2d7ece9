// Every page of the application window from the keyboard, against the local
// backend: Tab reaches each actionable painted control (in reading order where
// a page shows several of one kind), the focused one paints the focus ring, and
// Return or Space does what a click does.
#include "data/core_providers.h"
#include "features/application_screens.h"
#include "features/mail/gmail_connection.h"
#include "features/settings/settings_section.h"
#include "features/shell/main_shell.h"
#include "features/shell/scrollable_bottom_nav.h"
#include "platform/backend/backend_client.h"
#include "platform/launcher/url_launcher.h"
#include "platform/notify/desktop_notifier.h"
#include "platform/prefs/preference_store.h"
#include "platform/speech/speech_synthesizer.h"
#include "router/router_provider.h"
#include "router/router_view.h"
#include "support/backend_fixture.h"
#include "support/keyboard_walk.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"
#include "ui/widgets/bottom_sheet.h"
#include "update/update_providers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace vormeld;
using vormeld::test::BackendFixture;
using vormeld::test::runTask;

namespace {

using localbackend::FunctionCall;
using localbackend::FunctionContext;
using localbackend::FunctionReply;

// Compact JSON, as the body of a function reply.
QByteArray json(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// What the key must do.
enum class Outcome {
    Location,  // the router shows a location starting with the detail
    Sheet,     // the bottom sheet named by the detail opens
    Overlay,   // a widget named by the detail appears over the page
    Folds,     // the control's card flips its "expanded" property
    Selects,   // the control's "selected" property becomes true
    Clicks,    // the control, a button, is clicked once
};

} // namespace

// Declared before any use: an optimized build instantiates the metatype at its
// first use, and a declaration after that is an error there.
Q_DECLARE_METATYPE(Outcome)

namespace {

// One signed-in user with something on every page: a conversation, posted
// social posts, an invoice, a connected Gmail account with one thread.
struct Seeded
{
    // Waits for each insert in turn, so all rows and handlers are in place when the constructor
    // returns. Make it before the App: the pages then find their data on the first fetch.
    explicit Seeded(BackendFixture &f)
    {
        BackendFixture::User &user = f.user();
        customer = runTask(user.client->from(QStringLiteral("customers"))
                               .insert(Row{{QStringLiteral("user_id"), user.id},
                                           {QStringLiteral("name"), QStringLiteral("Ann Example")}})
                               .select()
                               .single())
                       .value(QStringLiteral("id"))
                       .toString();
        // The conversation carries the customer's name but no customer_id, so it is not linked to
        // the customer row above.
        conversation = runTask(user.client->from(QStringLiteral("conversations"))
                                   .insert(Row{{QStringLiteral("user_id"), user.id},
                                               {QStringLiteral("customer_name"), QStringLiteral("Ann Example")}})
                                   .select()
                                   .single())
                           .value(QStringLiteral("id"))
                           .toString();
        // Three posts, "7_0" to "7_2", so that the insights page can show several rows of one kind
        // and their Tab order can be compared with the reading order.
        QList<Row> posts;
        for (int i = 0; i < 3; ++i)
            posts << Row{{QStringLiteral("user_id"), user.id}, {QStringLiteral("status"), QStringLiteral("posted")},
                         {QStringLiteral("fb_post_id"), QStringLiteral("7_%1").arg(i)},
                         {QStringLiteral("topic"), QStringLiteral("Post topic %1").arg(i)}};
        runTask(user.client->from(QStringLiteral("social_posts")).insert(posts).execute());
        invoice = runTask(user.client->from(QStringLiteral("invoices"))
                              .insert(Row{{QStringLiteral("user_id"), user.id},
                                          {QStringLiteral("invoice_number"), QStringLiteral("INV-001")},
                                          {QStringLiteral("customer_name"), QStringLiteral("Ann Example")},
                                          {QStringLiteral("status"), QStringLiteral("sent")}})
                              .select()
                              .single())
                      .value(QStringLiteral("id"))
                      .toString();

        QString error;
        // An empty result means that the row was refused. Without it the mail pages would have no
        // account, and their rows would fail far from the cause, so the whole program stops here
        // with the backend's message.
        if (f.backend()
                .insertRowAsService(QStringLiteral("gmail_tokens"),
                                    {{QStringLiteral("user_id"), user.id},
                                     {QStringLiteral("email_address"), QStringLiteral("me@example.com")}},
                                    &error)
                .isEmpty())
            qFatal("could not connect Gmail: %s", qPrintable(error));
        // Two threads make two tiles, enough to check their order. The second has no subject and
        // no unread mark.
        const QJsonObject inbox{{"threads", QJsonArray{QJsonObject{{"id", "t1"},
                                                                   {"from", "Ann <ann@x.io>"},
                                                                   {"subject", "Quote"},
                                                                   {"unread", true}},
                                                       QJsonObject{{"id", "t2"}, {"from", "Bob <bob@x.io>"}}}}};
        const QJsonObject thread{{"messages", QJsonArray{QJsonObject{{"from", "Ann <ann@x.io>"}, {"body", "Hello"}},
                                                         QJsonObject{{"from", "Me <me@example.com>"}, {"body", "Hi"}}}}};
        // The replies do not look at the call: whichever thread is asked for, the same two
        // messages come back. Each handler keeps its own copy of the body, as the local ones end
        // with the constructor. The last body is spelled out as a QByteArray because the three
        // pairs in the list must have one type.
        for (const auto &[name, body] : {std::pair{"gmail_fetch_inbox", json(inbox)},
                                         std::pair{"gmail_fetch_thread", json(thread)},
                                         std::pair{"gmail_mark_read", QByteArray("{}")}})
            f.backend().setFunctionHandler(QString::fromLatin1(name), [body](const FunctionCall &, FunctionContext &) {
                return FunctionReply{200, body, "application/json", {}};
            });
    }

    // `text` with the seeded ids put in for "{customer}", "{conversation}" and "{invoice}".
    QString fill(QString text) const
    {
        // Works on its own copy, so the table's text stays as it is. With the invoice id 42,
        // "/invoices/{invoice}/edit" becomes "/invoices/42/edit"; a text without placeholders
        // comes back unchanged.
        return text.replace(QStringLiteral("{customer}"), customer)
            .replace(QStringLiteral("{conversation}"), conversation)
            .replace(QStringLiteral("{invoice}"), invoice);
    }

    QString customer;
    QString conversation;
    QString invoice;
};

// The application window with its platform services replaced by in-memory ones. It keeps pointers
// into the fixture, such as its client and its clock, so the fixture must outlive it: declare the
// fixture first, as the tests do.
struct App
{
    // The latest version is empty, so no update is offered and no update dialog comes up to take
    // the focus from the page under test.
    explicit App(BackendFixture &f)
        : container({override(backendClientProvider, f.user().client.get()),
                     override(clockProvider, static_cast<Clock *>(&f.clock())),
                     override(preferenceStoreProvider, static_cast<PreferenceStore *>(&preferences)),
                     override(urlLauncherProvider, static_cast<UrlLauncher *>(&launcher)),
                     override(desktopNotifierProvider, static_cast<DesktopNotifier *>(&notifier)),
                     override(speechSynthesizerProvider, static_cast<SpeechSynthesizer *>(&synthesizer)),
                     override(gmailOAuthSettingsProvider, GmailOAuthSettings::forBackend(f.backend().url())),
                     override(currentVersionProvider, QStringLiteral("2.0.0.0")),
                     override(latestVersionProvider, std::optional<QString>()),
                     override(downloadUrlProvider, std::optional<QString>())})
        , view(container, applicationScreens())
    {
        // The view has no parent, so it is the window itself. It is shown at once, and a test only
        // has to wait until it is exposed.
        view.resize(900, 1000);
        view.show();
    }

    // The order of these members matters. They are built from top to bottom and destroyed from
    // bottom to top: the container takes pointers to the four services and the view uses the
    // container, so the view has to go first and the services last.
    InMemoryPreferenceStore preferences;
    RecordingUrlLauncher launcher;
    InMemoryDesktopNotifier notifier;
    InMemorySpeechSynthesizer synthesizer;
    ProviderContainer container;
    RouterView view;
};

// Records every widget shown as a window of its own while it stands.
class WindowShowSpy : public QObject
{
public:
    // A filter on the application sees the events of every widget, including ones that did not
    // exist when the spy was made. It watches from here until it is destroyed, so make it after
    // the main window is up.
    explicit WindowShowSpy(QWidget *main) : m_main(main) { qApp->installEventFilter(this); }
    ~WindowShowSpy() override { qApp->removeEventFilter(this); }
    QStringList shown() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Child widgets get a Show event as well, so isWindow() picks out those that have no
        // parent at that moment. Class and object name are noted as text, because the widget may
        // have a parent, or be gone, by the time the test looks.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && widget != m_main)
                m_shown << QStringLiteral("%1 \"%2\"").arg(QLatin1String(widget->metaObject()->className()),
                                                           widget->objectName());
        }
        // Nothing is held back: the event goes on to its widget as if no spy were there.
        return false;
    }

private:
    QWidget *m_main;
    QStringList m_shown;
};

// The shown widgets of `name` on the page, top to bottom and left to right.
QList<QWidget *> inReadingOrder(QWidget *page, const QString &name)
{
    // isVisibleTo() asks whether the widget or a parent below the window is hidden, so controls
    // that are merely scrolled out of view count too. They are stops of the Tab chain like the
    // others.
    QList<QWidget *> found;
    for (QWidget *widget : page->findChildren<QWidget *>(name))
        if (widget->isVisibleTo(page->window()))
            found << widget;
    // Positions are taken in the window's coordinates, since the widgets may have different
    // parents and their own pos() could not be compared.
    const auto at = [page](const QWidget *w) { return w->mapTo(page->window(), QPoint(0, 0)); };
    // The upper one comes first, and the left one at equal height: (300,10), (10,50), (10,10) sort
    // to (10,10), (300,10), (10,50). One pixel of height is enough to make another line, so
    // controls meant as one row need the same top edge. Widgets at the same place keep the order
    // in which they were found.
    std::stable_sort(found.begin(), found.end(), [&](const QWidget *a, const QWidget *b) {
        const QPoint pa = at(a), pb = at(b);
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return found;
}

} // namespace

class TestKeyboardPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Outcome is a column type of the table below, so its metatype has to be known before the rows
    // are read.
    void initTestCase() { qRegisterMetaType<Outcome>(); }
    // A row that picks another theme leaves it applied; each row starts in the
    // default one.
    void init() { applyTheme(*qApp, AppThemeConfig::fromId(QStringLiteral("plain_light")), 1.0); }

    // Building a page shows no window of its own: a widget shown before it has
    // a parent is one for a moment, and its activation, arriving later, takes
    // the focus from whatever the user is typing in. And each of its focus
    // stops is marked.
    void everyPageLeavesTheWindowActiveAndMarksItsStops_data()
    {
        QTest::addColumn<QString>("location");
        // The location doubles as the row's name. The placeholders are filled in by the test
        // itself, as the ids exist only once that row's backend has been seeded.
        for (const char *location :
             {"/dashboard", "/conversations", "/schedule", "", "/customers", "/invoices", "/social", "/analytics", "/gmail",
              "/settings", "/settings/whats-new", "/support", "/team", "/ai-image", "/customers/{customer}",
              "/conversation/{conversation}", "/invoices/new", "/invoices/{invoice}", "/invoices/{invoice}/edit",
              "/gmail/t1"})
            QTest::newRow(location) << QString::fromLatin1(location);
    }
    // Opens one page in a fresh application and watches for windows while it builds, then checks
    // that the main window is still the active one and that no focus stop goes unmarked.
    void everyPageLeavesTheWindowActiveAndMarksItsStops()
    {
        QFETCH(QString, location);
        BackendFixture f;
        const Seeded seeded(f);
        App app(f);
        QVERIFY(QTest::qWaitForWindowExposed(&app.view));
        // Being exposed is not yet being active. The check after the page is built means something
        // only if the window was active before.
        QTRY_COMPARE(QApplication::activeWindow(), app.view.window());
        // Set up after the main window and before the push, so that what it records comes from the
        // page.
        const WindowShowSpy windows(app.view.window());
        app.view.router().push(seeded.fill(location));
        QTRY_VERIFY(app.view.currentPage());
        QTest::qWait(350); // late rows and replies build more of the page
        // Compared with an empty list and not just counted, so that a failure prints the class and
        // name of each window shown.
        QCOMPARE(windows.shown(), QStringList());
        QVERIFY2(QApplication::activeWindow() == app.view.window(),
                 qPrintable(QDebug::toString(QApplication::activeWindow())));

        // Every stop of the Tab chain shows that it has the focus: a stop that
        // shows nothing leaves the user lost.
        const QStringList unmarked = test::unmarkedFocusStops(&app.view);
        QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QLatin1Char('\n'))));
    }

    // In the smallest window the issue names (900 x 600) and at every text
    // size, no page cuts what it shows: every tab label fits its cell, every
    // button its text and every one-line label its text; and every icon,
    // grown with the text, its label or its icon-only button.
    void everyPageWholeInASmallWindow_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("textSize");
        // Three text sizes times 13 locations make 39 rows, named like "/social at large".
        for (const char *textSize : {"small", "medium", "large"})
            for (const char *location : {"/dashboard", "/conversations", "/schedule", "/customers", "/invoices",
                                         "/social", "/analytics", "/gmail", "/settings", "/ai-image",
                                         "/customers/{customer}", "/invoices/new", "/invoices/{invoice}"})
                QTest::newRow(qPrintable(QStringLiteral("%1 at %2").arg(QLatin1String(location), QLatin1String(textSize))))
                    << QString::fromLatin1(location) << QString::fromLatin1(textSize);
    }
    void everyPageWholeInASmallWindow()
    {
        QFETCH(QString, location);
        QFETCH(QString, textSize);
        // Set before the App is made, so that the page is built with this text size. init() puts
        // the scale back to 1.0 before the next row.
        applyTheme(*qApp, AppThemeConfig::fromId(QStringLiteral("plain_light")), textScaleFor(textSize));
        BackendFixture f;
        const Seeded seeded(f);
        App app(f);
        // Replaces the 900 x 1000 the App starts with.
        app.view.resize(900, 600);
        QVERIFY(QTest::qWaitForWindowExposed(&app.view));
        app.view.router().push(seeded.fill(location));
        QTRY_VERIFY(app.view.currentPage());
        QTest::qWait(350); // late rows and replies build more of the page
        QCOMPARE(app.view.window()->size(), QSize(900, 600)); // nothing holds the window taller
        // Everything that is cut is gathered first and reported together, so one run names all the
        // places on a page.
        QStringList cut;
        const auto describe = [](const QWidget *w, const QString &text) {
            return QStringLiteral("%1 \"%2\" (%3)").arg(QLatin1String(w->metaObject()->className()), w->objectName(), text);
        };
        // The tab cells are sought in the whole window, as the navigation is not part of the
        // current page. A label is cut when its text, measured in the cell's own font, is wider
        // than the cell.
        for (const TabCell *cell : app.view.window()->findChildren<TabCell *>())
            if (QFontMetrics(cell->labelFont()).horizontalAdvance(cell->text()) > cell->width())
                cut << describe(cell, cell->text());
        for (const QWidget *widget : app.view.currentPage()->findChildren<QWidget *>()) {
            if (!widget->isVisibleTo(app.view.window()))
                continue;
            const auto *button = qobject_cast<const QAbstractButton *>(widget);
            const auto *tool = qobject_cast<const QToolButton *>(widget);
            // Only push buttons and tool buttons that show their text are judged by their size
            // hint. An icon-only tool button may have a text it does not paint, and other button
            // classes may paint theirs in their own way.
            if (button && (qobject_cast<const QPushButton *>(button) || (tool && tool->toolButtonStyle() != Qt::ToolButtonIconOnly))
                && !button->text().isEmpty() && button->sizeHint().width() > button->width())
                cut << describe(button, button->text());
            // A label that wraps can go on to a second line, so only labels without wrapping are
            // measured. The format has to be set to plain text: labels left on automatic detection
            // are passed over like rich text.
            if (const auto *label = qobject_cast<const QLabel *>(widget); label && !label->wordWrap()
                && !label->text().isEmpty() && label->textFormat() == Qt::PlainText
                && label->minimumSizeHint().width() > label->width())
                cut << describe(label, label->text());
            // A label with scaled contents fits its picture to itself and cannot cut it, so it is
            // left out.
            if (const auto *label = qobject_cast<const QLabel *>(widget); label && !label->hasScaledContents()
                && !label->pixmap().isNull()) {
                // Sizes are compared in layout units, not in pixels of the picture: 48 x 48 pixels
                // at a device ratio of 2 take up 24 x 24. contentsRect() leaves out the label's
                // margins, so that picture is cut in a label with 20 x 24 left for it.
                const QSize icon = label->pixmap().deviceIndependentSize().toSize();
                if (icon.width() > label->contentsRect().width() || icon.height() > label->contentsRect().height())
                    cut << describe(label, QStringLiteral("a picture of %1 x %2 in %3 x %4")
                                               .arg(icon.width()).arg(icon.height())
                                               .arg(label->contentsRect().width()).arg(label->contentsRect().height()));
            }
            // For a button with an icon and no text the icon size is held against the whole
            // button, in both directions. One that exactly fills the button still passes.
            if (button && button->text().isEmpty() && !button->icon().isNull()
                && (button->iconSize().width() > button->width() || button->iconSize().height() > button->height()))
                cut << describe(button, QStringLiteral("an icon of %1 x %2 in %3 x %4")
                                            .arg(button->iconSize().width()).arg(button->iconSize().height())
                                            .arg(button->width()).arg(button->height()));
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // One row for each control and key: 22 cases with Return and Space make 44 rows, named like
    // "conversation row, Space".
    void everyControlFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("section"); // a settings section opened first, by the mouse
        QTest::addColumn<QString>("first");   // a control clicked next, by the mouse
        QTest::addColumn<QString>("control"); // its object name; the first one in reading order is pressed
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("key");
        struct Case
        {
            const char *name;
            const char *location;
            const char *section;
            const char *first;
            const char *control;
            Outcome outcome;
            const char *detail;
        };
        // An empty section or first control leaves that step out. The detail is read according to
        // the outcome: a location or an object name, with the seeded ids put in, and nothing for
        // Folds, Selects and Clicks, which look at the control itself or its card.
        const Case cases[] = {
            {"dashboard search field", "/dashboard", "", "", "dashboardSearch", Outcome::Overlay, "GlobalSearchPage"},
            {"dashboard stat card", "/dashboard", "", "", "statCard", Outcome::Location, "/customers"},
            {"dashboard refresh button", "/dashboard", "", "", "dashboardRefresh", Outcome::Clicks, ""},
            {"dashboard view all link", "/dashboard", "", "", "sectionAction", Outcome::Clicks, ""},
            {"dashboard empty section action", "/dashboard", "", "", "emptyAction", Outcome::Clicks, ""},
            {"dashboard open invoice", "/dashboard", "", "", "invoiceOpenTile", Outcome::Location, "/invoices/{invoice}"},
            {"dashboard quick action", "/dashboard", "", "", "quickAction", Outcome::Overlay, "NewConversationDialog"},
            {"customers add button", "/customers", "", "", "newCustomerButton", Outcome::Overlay, "CustomerFormDialog"},
            {"invoice form customer link", "/invoices/new", "", "", "linkCustomerButton", Outcome::Clicks, ""},
            {"dashboard conversation tile", "/dashboard", "", "", "conversationTile", Outcome::Location,
             "/conversation/{conversation}"},
            {"conversation row", "/conversations", "", "", "conversationRow", Outcome::Location,
             "/conversation/{conversation}"},
            {"insights post row", "/analytics", "", "", "fbPostRow", Outcome::Sheet, "fbPostDetailSheet"},
            {"mail thread tile", "/gmail", "", "", "threadTile", Outcome::Location, "/gmail/t1"},
            {"mail message card", "/gmail/t1", "", "", "cardHeader", Outcome::Folds, ""},
            {"invoice design tile", "/invoices/{invoice}", "", "", "pdfTheme_bold", Outcome::Selects, ""},
            {"settings section header", "/settings", "", "", "sectionHeader", Outcome::Folds, ""},
            {"settings theme tile", "/settings", "Appearance", "", "themeTile_plain_dark", Outcome::Clicks, ""},
            {"settings accent circle", "/settings", "Appearance", "themeTile_plain_light", "accent_FF1976D2",
             Outcome::Clicks, ""},
            {"settings text size", "/settings", "Appearance", "", "textSize_large", Outcome::Clicks, ""},
            {"settings tone tile", "/settings", "AI Reply Tone", "", "tone_friendly", Outcome::Clicks, ""},
            {"settings design tile", "/settings", "Business Branding", "", "invoiceTheme_bold", Outcome::Clicks, ""},
            {"settings account row", "/settings", "Account", "", "whatsNewRow", Outcome::Location, "/settings/whats-new"},
        };
        for (const Case &c : cases)
            for (const auto &[key, keyName] : {std::pair{Qt::Key_Return, "Return"}, std::pair{Qt::Key_Space, "Space"}})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(c.name), QLatin1String(keyName))))
                    << QString::fromLatin1(c.location) << QString::fromLatin1(c.section) << QString::fromLatin1(c.first)
                    << QString::fromLatin1(c.control) << c.outcome
                    << QString::fromLatin1(c.detail) << int(key);
    }
    // Brings the page to the state the row asks for with the mouse, checks the Tab order and the
    // focus ring, then presses the key once and waits for the outcome. Each row has its own
    // backend and window, so what a key changes there does not reach the next row.
    void everyControlFromTheKeyboard()
    {
        QFETCH(QString, location);
        QFETCH(QString, section);
        QFETCH(QString, first);
        QFETCH(QString, control);
        QFETCH(Outcome, outcome);
        QFETCH(QString, detail);
        QFETCH(int, key);
        BackendFixture f;
        const Seeded seeded(f);
        App app(f);
        QVERIFY(QTest::qWaitForWindowExposed(&app.view));
        app.view.router().go(seeded.fill(location));
        QWidget *page = nullptr;
        if (!section.isEmpty()) {
            // A closed section makes its controls when it opens.
            const auto findSection = [&]() -> settings::SettingsSection * {
                // Asks for the page anew at each try and also sets the outer variable: the router
                // may not have one yet, and the sections are found only once the page is there.
                if (!(page = app.view.currentPage()))
                    return nullptr;
                for (auto *candidate : page->findChildren<settings::SettingsSection *>())
                    if (candidate->title() == section)
                        return candidate;
                return nullptr;
            };
            settings::SettingsSection *open = nullptr;
            QTRY_VERIFY((open = findSection()));
            // The header toggles, so a click on a section that is already open would close it and
            // hide the control.
            if (!open->isExpanded())
                QTest::mouseClick(open->header(), Qt::LeftButton);
        }
        // The control has to exist here, before the first one is clicked, but may still be hidden.
        // That it is shown is waited for after the click.
        QTRY_VERIFY((page = app.view.currentPage()) && !page->findChildren<QWidget *>(control).isEmpty());
        if (!first.isEmpty()) {
            QWidget *before = nullptr;
            // The click is a real mouse event at the centre of the widget, so the widget has to be
            // visible by then.
            QTRY_VERIFY((before = page->findChild<QWidget *>(first)) && before->isVisible());
            QTest::mouseClick(before, Qt::LeftButton, {}, before->rect().center());
        }
        QTRY_VERIFY(!inReadingOrder(page, control).isEmpty());
        QTest::qWait(350); // the page's first frames: slides, fades and late rows settle
        // Building the page showed no window of its own (a widget shown before
        // it had a parent is one), which would have taken the focus away.
        QVERIFY2(QApplication::activeWindow() == app.view.window(),
                 qPrintable(QDebug::toString(QApplication::activeWindow())));
        // Taken only after the page has settled, since late rows could add controls or move them.
        // All checks below use this one list.
        const QList<QWidget *> controls = inReadingOrder(page, control);
        QWidget *target = controls.first();

        // Tab meets each of them, in reading order.
        const QList<QWidget *> chain = test::tabChain(&app.view);
        // The chain is reduced to the controls of this kind and keeps its own order. For controls
        // a, b, c a chain of a, x, c, b leaves a, c, b and fails; so does one that misses a
        // control or meets it twice.
        QList<QWidget *> met;
        for (QWidget *widget : chain)
            if (controls.contains(widget))
                met << widget;
        QCOMPARE(met, controls);

        // Walked to by Tab, the first paints the ring, and no other one does.
        for (int i = 0; i < chain.size() && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(target->hasFocus());
        QVERIFY(test::paintsFocusRing(target));
        // Guards against a control that paints its ring at all times. The second one stands for
        // the rest, and a single control has none to compare with.
        if (controls.size() > 1)
            QVERIFY(!test::paintsFocusRing(controls.at(1)));

        // Finds what the control folds and returns a function that reads its state. A settings
        // header asks the section it sits in; otherwise the nearest widget with an "expanded"
        // property counts, starting with the control itself. The result is empty if there is none.
        // The QPointer turns null if the card is deleted, which then reads as folded.
        const auto folder = [target]() -> std::function<bool()> {
            if (auto *section = qobject_cast<settings::SettingsSection *>(target->parentWidget()))
                return [section = QPointer(section)] { return section && section->isExpanded(); };
            for (QWidget *at = target; at; at = at->parentWidget())
                if (at->property("expanded").isValid())
                    return [at = QPointer(at)] { return at && at->property("expanded").toBool(); };
            return {};
        }();
        if (outcome == Outcome::Folds)
            QVERIFY2(folder, "nothing above the control folds");
        // Read before the key is pressed, as the row passes when the state has flipped, whichever
        // way it started.
        const bool wasExpanded = folder && folder();
        const QString wanted = seeded.fill(detail);
        auto *button = qobject_cast<QAbstractButton *>(target);
        // Such a row needs a real QAbstractButton, because its clicked signal is what is counted.
        if (outcome == Outcome::Clicks)
            QVERIFY(button);
        int clicks = 0;
        // Connected after all the mouse work, so only clicks caused by the key are counted.
        if (button)
            connect(button, &QAbstractButton::clicked, button, [&clicks] { ++clicks; });

        // keyClick() sends both press and release. Space needs both, since a button clicks when
        // that key is let go.
        QTest::keyClick(target, Qt::Key(key));
        switch (outcome) {
        case Outcome::Location:
            // Only the start has to match, so anything the router adds after the wanted location
            // does no harm. On a timeout the message shows where the router really was.
            QTRY_VERIFY2(app.view.router().currentLocation().startsWith(wanted),
                         qPrintable(app.view.router().currentLocation()));
            break;
        case Outcome::Sheet:
            // The sheet is looked up again at each try, since it may be made only in answer to the
            // key. Finding it is not enough: it must also be open.
            QTRY_VERIFY(app.view.window()->findChild<BottomSheet *>(wanted)
                        && app.view.window()->findChild<BottomSheet *>(wanted)->isOpen());
            break;
        case Outcome::Overlay:
            QTRY_VERIFY(app.view.window()->findChild<QWidget *>(wanted)
                        && app.view.window()->findChild<QWidget *>(wanted)->isVisible());
            break;
        case Outcome::Folds:
            // Polled, so a card that changes its state a little after the key still passes.
            QTRY_COMPARE(folder(), !wasExpanded);
            break;
        case Outcome::Selects:
            QTRY_VERIFY(target->property("selected").toBool());
            break;
        case Outcome::Clicks:
            // No waiting here: a button emits clicked while it handles the key, so the count is
            // final once keyClick() returns. It must be exactly 1, so a control that answers a
            // single key twice fails as well.
            QCOMPARE(clicks, 1);
            break;
        }
    }
};

// The test class is declared in this source file and not in a header, so the code moc makes for
// its Q_OBJECT has to be included at the end.
VORMELD_TEST_MAIN(TestKeyboardPages)
#include "tst_keyboard_pages.moc"
