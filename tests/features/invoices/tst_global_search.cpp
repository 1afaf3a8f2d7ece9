// The global search against the local backend: what the four queries find and
// send, a failing table, and the page: prompt, results, no results, a stale
// reply, a trailing blank, and where a tapped row leads.

#include "features/search/global_search.h"
#include "features/search/search_queries.h"
#include "invoices_harness.h"
#include "platform/format/date_format.h"
#include "ui/widgets/content_state.h"
#include "ui/widgets/page_overlay.h"
#include "support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// The row is taken by value, so the owner's id goes into a copy and the caller's row stays as it
// was. The task is run to its end here, which means a row is stored before the next one is sent.
void insert(BackendClient &client, const QString &userId, const QString &table, Row row)
{
    row.insert(QStringLiteral("user_id"), userId);
    runTask(client.from(table).insert(row).execute());
}

// Both sides of a comparison have to be in one order: this list is sorted, so the expected one
// must be sorted too. A query's own row order is therefore not checked by the tests that use it.
QStringList values(const QList<Row> &rows, const char *column)
{
    QStringList out;
    for (const Row &row : rows)
        out << row.value(QLatin1String(column)).toString();
    out.sort();
    return out;
}

// isVisibleTo(page) asks whether a tile would show if the page did. A stacked widget hides the
// pages that are not current, so tiles left on a hidden results page are not counted, and the
// answer does not depend on the window being on screen.
QStringList tileTitles(const QWidget *page)
{
    QStringList titles;
    for (const SearchResultTile *tile : page->findChildren<SearchResultTile *>())
        if (tile->isVisibleTo(page))
            titles << tile->findChild<QLabel *>("title")->text();
    return titles;
}

// Reads the state from the object name of the stack's current widget. The tests expect
// "emptyPrompt", "results" or "noResults". It takes the first stacked widget found below the page,
// so a second one nested there could make the answer ambiguous.
QString shownPage(const GlobalSearchPage *page)
{
    return page->findChild<QStackedWidget *>()->currentWidget()->objectName();
}

} // namespace

// One backend serves the whole class and is filled once, in initTestCase(). The tests add no rows
// of their own, and the counts they expect rely on that: ten customers, seven conversations, one
// appointment and one invoice for the main user.
class TestGlobalSearch : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackendFixture> m_f;

private Q_SLOTS:
    void initTestCase()
    {
        m_f = std::make_unique<BackendFixture>();
        BackendFixture::User &user = m_f->user();
        BackendClient &c = *user.client;
        // The names come in near-twins that differ by a character with a meaning in a filter, a
        // pattern or a URL. A text that is escaped wrongly then finds the twin, or more rows than
        // it should, instead of just failing.
        const QStringList names{"a,b",       "ab",  "x\")or(user_id.neq.0", "say \"hi\"", "back\\slash",
                                "backslash", "a+b", "a b",                  "100% sure", "a_b"};
        for (const QString &name : names)
            insert(c, user.id, "customers", {{"name", name}});
        // Seven rows are two more than a table may return, so the limit of five can be seen. The
        // number at the end lets "Seven 3" find exactly one of them.
        for (int i = 0; i < 7; ++i)
            insert(c, user.id, "conversations", {{"customer_name", QStringLiteral("Seven %1").arg(i)}, {"subject", "Hi"}});
        insert(c, user.id, "appointments", {{"title", "Seven dwarfs"}, {"start_time", "2026-03-02T09:30:00Z"}});
        // Only the customer name contains "seven" here. Finding this invoice by that text proves
        // that the name is searched as well as the number.
        insert(c, user.id, "invoices", {{"invoice_number", "INV-777"}, {"customer_name", "Seventh"}, {"status", "sent"}});
        // Another user's rows never show, whatever the text.
        BackendFixture::User &other = m_f->signUpUser();
        insert(*other.client, other.id, "customers", {{"name", "ab other"}});
    }

    void cleanupTestCase() { m_f.reset(); }

    void textsMatchAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("customers");
        QTest::newRow("a comma is plain") << "a,b" << QStringList{"a,b"};
        // Put into the filter unquoted, the quote and the parenthesis would end the condition and
        // the rest would count as another one, matching far more rows. Exactly the customer with
        // this odd name must come back.
        QTest::newRow("no condition smuggled in") << "x\")or(user_id.neq.0" << QStringList{"x\")or(user_id.neq.0"};
        QTest::newRow("quotes") << "say \"hi\"" << QStringList{"say \"hi\""};
        // In a LIKE pattern a backslash escapes the next character, so without escaping this text
        // would find "backslash" instead.
        QTest::newRow("a backslash is itself") << "back\\slash" << QStringList{"back\\slash"};
        // A bare plus in a URL query is commonly read as a blank, so unless it is encoded this
        // text would find "a b".
        QTest::newRow("a plus is not a blank") << "a+b" << QStringList{"a+b"};
        // The underscore keeps its pattern meaning. Four names have one character between a and b,
        // while "ab" has none and stays out.
        QTest::newRow("underscore is one character") << "a_b" << QStringList{"a b", "a+b", "a,b", "a_b"};
        QTest::newRow("case does not matter") << "BACK" << QStringList{"back\\slash", "backslash"};
    }

    void textsMatchAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, customers);
        // values() returns its names sorted. Sorting here too lets a data row list its names in
        // any order.
        customers.sort();
        const SearchResults found = runTask(searchEverything(*m_f->user().client, text));
        QCOMPARE(values(found.customers, "name"), customers);
    }

    void limitsAndColumnsPerTable()
    {
        const SearchResults seven = runTask(searchEverything(*m_f->user().client, QStringLiteral("seven")));
        QCOMPARE(seven.conversations.size(), 5);
        QCOMPARE(seven.appointments.size(), 1);
        // The number does not contain the text: this row was found through "Seventh", its
        // customer's name.
        QCOMPARE(values(seven.invoices, "invoice_number"), QStringList{"INV-777"});
        // The row was stored with a user_id as well, so this shows that the query asks for just
        // the columns the result needs.
        QCOMPARE(QStringList(seven.invoices.first().keys()),
                 (QStringList{"customer_name", "id", "invoice_number", "status"}));
        QVERIFY(seven.customers.isEmpty());

        // "%" matches every row, up to five a table.
        const SearchResults all = runTask(searchEverything(*m_f->user().client, QStringLiteral("%")));
        QCOMPARE(all.customers.size(), 5);
        QCOMPARE(all.conversations.size(), 5);
        QCOMPARE(all.appointments.size(), 1);
        QCOMPARE(all.invoices.size(), 1);
    }

    void signedOutOrFailingTables()
    {
        ProxiedClient signedOut(*m_f, nullptr);
        QVERIFY(runTask(searchEverything(*signedOut.client, QStringLiteral("ab"))).isEmpty());
        // With nobody signed in, the empty result comes without a single request, so it is not
        // merely a refused query.
        QVERIFY(signedOut.proxy->requests().isEmpty());

        ProxiedClient client(*m_f, &m_f->user());
        // Only the invoices query gets the error. For other requests the empty optional leaves the
        // answer to the real backend, which is why the conversations and the appointment still
        // arrive below.
        client.proxy->answerIf = [](const ProxiedRequest &r) -> std::optional<QByteArray> {
            if (r.line() == "GET /rest/v1/invoices")
                return HoldingProxy::jsonReply(500, R"({"message":"unreachable"})");
            return std::nullopt;
        };
        // One failing table must not make the whole search throw: its list is empty and the others
        // keep their rows.
        const SearchResults found = runTask(searchEverything(*client.client, QStringLiteral("seven")));
        QVERIFY(found.invoices.isEmpty());
        QCOMPARE(found.conversations.size(), 5);
        QCOMPARE(found.appointments.size(), 1);
        // A failed query is not tried again.
        QCOMPARE(client.requests("GET", "invoices").size(), 1);
    }

    void pageShowsPromptResultsAndNone()
    {
        InvoicesApp app(*m_f, *m_f->user().client);
        QWidget window;
        window.resize(700, 800);
        window.show();
        GlobalSearchPage *page = showGlobalSearch(&window, app.container);
        QCOMPARE(shownPage(page), QStringLiteral("emptyPrompt"));
        QCOMPARE(page->findChild<QLabel *>("promptText")->text(),
                 QStringLiteral("Search across customers, conversations,\nappointments, and invoices"));
        QVERIFY(!page->findChild<QToolButton *>("clearButton")->isVisible());

        // Blanks only: the prompt, no search, but something to clear.
        QTest::keyClicks(page->searchField(), "  ");
        QCOMPARE(shownPage(page), QStringLiteral("emptyPrompt"));
        QVERIFY(page->findChild<QToolButton *>("clearButton")->isVisible());
        QCOMPARE(page->lastSearch(), QString());

        // The replies arrive later, so the state is awaited here. The checks after typing blanks
        // and after clearing are immediate, because the prompt must return without waiting for a
        // reply.
        page->searchField()->setText(QStringLiteral("seven"));
        QTRY_COMPARE(shownPage(page), QStringLiteral("results"));
        QStringList sections;
        for (const QLabel *title : page->findChildren<QLabel *>("sectionTitle"))
            sections << title->text();
        // No customer's name contains "seven", so that section is left out altogether instead of
        // being shown empty.
        QCOMPARE(sections, (QStringList{"CONVERSATIONS", "APPOINTMENTS", "INVOICES"}));
        const QStringList titles = tileTitles(page);
        QVERIFY(titles.contains("INV-777"));
        QVERIFY(titles.contains("Seven dwarfs"));

        page->searchField()->setText(QStringLiteral("zzz"));
        QTRY_COMPARE(shownPage(page), QStringLiteral("noResults"));
        QCOMPARE(page->findChild<QLabel *>("noResultsText")->text(), QStringLiteral("No results for \"zzz\""));

        page->findChild<QToolButton *>("clearButton")->click();
        QCOMPARE(page->searchField()->text(), QString());
        QCOMPARE(shownPage(page), QStringLiteral("emptyPrompt"));
        page->findChild<QToolButton *>("backButton")->click();
        settle();
        // The closed page must be destroyed, not just hidden. settle() gives the deletion time to
        // happen.
        QVERIFY(!window.findChild<GlobalSearchPage *>());
    }

    void onlyTheNewestSearchIsShown()
    {
        ProxiedClient client(*m_f, &m_f->user());
        InvoicesApp app(*m_f, *client.client);
        QWidget window;
        window.resize(700, 800);
        window.show();
        GlobalSearchPage *page = showGlobalSearch(&window, app.container);

        bool hold = true;
        // The flag is captured by reference, so the test can let new requests pass while those
        // already held stay held.
        client.proxy->holdIf = [&hold](const ProxiedRequest &r) { return hold && r.path().startsWith("/rest/v1/"); };
        page->searchField()->setText(QStringLiteral("ab"));
        // Four requests, one for each table, are now waiting for the text "ab".
        QTRY_COMPARE(client.proxy->heldCount(), 4);
        // This has to come before the next key, otherwise the queries for "abc" would be held too
        // and no result could appear.
        hold = false;
        QTest::keyClicks(page->searchField(), "c");
        QTRY_COMPARE(shownPage(page), QStringLiteral("noResults"));
        QCOMPARE(page->findChild<QLabel *>("noResultsText")->text(), QStringLiteral("No results for \"abc\""));
        // The late replies belong to "ab", which does match a customer. If the page accepted them
        // it would switch to the results, so staying on "noResults" shows that they were dropped.
        client.proxy->releaseAll();
        QTRY_COMPARE(client.proxy->heldCount(), 0);
        settle();
        QCOMPARE(shownPage(page), QStringLiteral("noResults"));

        // A trailing blank leaves the trimmed text, so nothing is sent again.
        const qsizetype sent = client.proxy->requests().size();
        QTest::keyClicks(page->searchField(), " ");
        settle();
        QCOMPARE(client.proxy->requests().size(), sent);
        QCOMPARE(page->lastSearch(), QStringLiteral("abc"));
    }

    // Each text matches one row across all four tables, because the test insists on a single tile.
    // The location is only a prefix: the ids of the rows come from the backend and are not known
    // here.
    void aTappedRowClosesThePageAndOpensItsRecord_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("locationStart");
        QTest::newRow("customer") << "backslash" << "backslash" << "/customers/";
        QTest::newRow("conversation") << "Seven 3" << "Seven 3" << "/conversation/";
        QTest::newRow("entry") << "dwarfs" << "Seven dwarfs" << "/schedule";
        QTest::newRow("invoice") << "INV-777" << "INV-777" << "/invoices/";
    }

    void aTappedRowClosesThePageAndOpensItsRecord()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, locationStart);
        InvoicesApp app(*m_f, *m_f->user().client, QStringLiteral("/dashboard"));
        QWidget window;
        window.resize(700, 800);
        window.show();
        GlobalSearchPage *page = showGlobalSearch(&window, app.container);
        page->searchField()->setText(text);
        QTRY_COMPARE(shownPage(page), QStringLiteral("results"));
        const QList<SearchResultTile *> tiles = page->findChildren<SearchResultTile *>();
        QCOMPARE(tiles.size(), 1);
        QCOMPARE(tiles.first()->findChild<QLabel *>("title")->text(), title);
        if (text == QLatin1String("dwarfs")) {
            // No customer and a start time: only the local time, in the row's pattern.
            QCOMPARE(tiles.first()->findChild<QLabel *>("subtitle")->text(),
                     formatDateTime(QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC), u"MMM d, h:mm a"));
        }
        QTest::mouseClick(tiles.first(), Qt::LeftButton);
        // Hiding is checked straight after the click, before any events are processed. The
        // deletion may come later, so it is checked after settle().
        QVERIFY(page->isHidden());
        settle();
        QVERIFY(!window.findChild<GlobalSearchPage *>());
        QVERIFY2(app.router->currentLocation().startsWith(locationStart), qPrintable(app.router->currentLocation()));
        // Entries are reached by going; the others are pushed over the page.
        QCOMPARE(app.router->canPop(), locationStart != QLatin1String("/schedule"));
    }

    // The page belongs to the page it was opened from: it goes when that page
    // does (another page shown over it), and while it stands the focus stays
    // on it, so Tab never reaches the page beneath.
    void thePageGoesWithItsPageAndKeepsTheFocus()
    {
        InvoicesApp app(*m_f, *m_f->user().client);
        QWidget window;
        window.resize(700, 800);
        auto *below = new QWidget(&window);
        below->resize(window.size());
        // The search page is opened from a field inside this widget. The mark makes the widget the
        // page it belongs to, whose hiding must close it.
        markAsPage(below);
        auto *beneath = new QLineEdit(below);
        window.show();
        // A widget gets the keyboard focus only in an active window, so the focus checks would
        // mean nothing before this.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // QPointer turns null when its object is destroyed, so the last check can tell a deleted
        // page from a hidden one without touching freed memory.
        QPointer<GlobalSearchPage> page = showGlobalSearch(beneath, app.container);
        QTRY_VERIFY(page->searchField()->hasFocus());
        // Moves the focus as the Tab key would. The page has to take it back by itself.
        beneath->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(page->searchField()->hasFocus());
        QVERIFY(!beneath->hasFocus());

        below->hide(); // a page shown over it
        QVERIFY(page->isHidden());
        settle();
        QVERIFY(!page);
    }

    void openingWithoutABackendFails()
    {
        // The container has no overrides, so no backend client is supplied to it. Any exception
        // counts as the expected failure.
        ProviderContainer container;
        QWidget window;
        bool failed = false;
        try {
            showGlobalSearch(&window, container);
        } catch (...) {
            failed = true;
        }
        QVERIFY(failed);
        // A failed opening must leave no half-built page behind in the window.
        QVERIFY(!window.findChild<GlobalSearchPage *>());
    }
};

VORMELD_TEST_MAIN(TestGlobalSearch)
#include "tst_global_search.moc"
