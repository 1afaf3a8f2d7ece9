// The customer page offscreen against the local backend: its states, the header
// and tabs for a person and a company, what each tab lists and where its cards
// lead, empty and failed tabs, editing from the page, the company's members
// with adding one, and the deletion with its confirmation. A recording server
// stands in where a reply has to be held or refused: a refused step of the
// deletion and a refused or slow member add.

#include "data/core_providers.h"
#include "data/repositories/customer_repository.h"
#include "features/customers/add_member_dialog.h"
#include "features/customers/appointment_detail_popup.h"
#include "features/customers/customer_deletion.h"
#include "features/customers/customer_detail_screen.h"
#include "features/customers/customer_form_dialog.h"
#include "features/customers/customer_providers.h"
#include "features/customers/customer_tabs.h"
#include "features/customers/customer_widgets.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/wire_helpers.h"
#include "platform/launcher/url_launcher.h"
#include "router/router_provider.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/content_state.h"
#include "ui/widgets/error_box.h"
#include "ui/widgets/labeled_text_field.h"
#include "ui/widgets/message_bar.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::test;

namespace {

using Tab = CustomerDetailView::Tab;

// A row without an "id" column gives an empty string, so a setup insert that brought nothing back
// shows up later as an empty id, not as a failure here.
QString idOf(const Row &row) { return row.value(QStringLiteral("id")).toString(); }

// Inserts through the user's own client and waits for the reply. Asking for the row back with
// select().single() is what makes the columns filled in by the backend, above all the id,
// available to idOf().
Row insert(BackendClient &client, const char *table, const Row &row)
{
    return runTask(client.from(QString::fromLatin1(table)).insert(row).select().single());
}

// A customers row of the user with these columns; its id.
QString addCustomer(BackendFixture::User &user, Row columns)
{
    // Set last, so the user's id replaces any "user_id" the caller passed. The columns are taken
    // by value, which leaves the caller's map as it was, for instance the fetched test data that
    // is compared again afterwards.
    columns.insert(QStringLiteral("user_id"), user.id);
    return idOf(insert(*user.client, "customers", columns));
}

// Reads the table directly through the client and not through the page's providers, so a check
// made with it sees what the backend holds, whatever the page shows. No match gives an empty list.
QList<Row> rows(BackendClient &client, const char *table, const char *column, const QString &value)
{
    return runTask(client.from(QString::fromLatin1(table)).select().eq(QString::fromLatin1(column), value).execute());
}

// The texts come in the bar's own order, so a comparison with a list checks the order of the tabs
// as well as their presence.
QStringList tabTexts(const QTabBar *bar)
{
    QStringList texts;
    for (int i = 0; i < bar->count(); ++i)
        texts << bar->tabText(i);
    return texts;
}

// Reads the titles from the model behind the list, so it works for a tab that is not the current
// one and needs no painting or layout.
QStringList cardTitles(const AsyncTab *tab)
{
    QStringList titles;
    const InfoCardModel *model = tab->list()->cards();
    for (int i = 0; i < model->rowCount(); ++i)
        titles << model->card(i).title;
    return titles;
}

// The centre of a card, for a click; the tab is shown first so that it has a place.
void clickCard(CustomerDetailView *view, Tab tab, int row)
{
    // The Tab values double as indexes of the tab bar, so the order of the enum and the order in
    // which the tabs are added have to stay the same.
    view->tabBar()->setCurrentIndex(tab);
    InfoCardList *list = view->tab(tab)->list();
    // The macro leaves with a bare return when the wait runs out, which is why this helper returns
    // void. The calling test then goes on to its own next check, usually the one on the router's
    // location.
    QTRY_VERIFY(list->isVisible());
    // The click goes to the viewport because that is the widget inside a scroll area that receives
    // the mouse, and the card's rectangle is used in its coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->cardRect(row).center());
}

// A customer page over a container; the router has the page on top of the
// dashboard, as a push from the customer list leaves it.
struct Page
{
    // The order of these members matters. The container is built with a pointer to the launcher,
    // and the screen is built on the container; as members are destroyed in reverse, the screen
    // goes first, then the container, then the launcher they used.
    RecordingUrlLauncher launcher;
    ProviderContainer container;
    std::unique_ptr<CustomerDetailScreen> screen;

    // The client and the clock are kept as bare pointers, so the fixture that owns them has to be
    // declared before the Page in a test. The overrides have to be complete when the container is
    // constructed, hence the lambda in the initializer, which adds the common three after the
    // caller's own.
    Page(BackendClient *client, Clock &clock, std::vector<ProviderOverride> more = {})
        : container([&] {
              more.push_back(override(backendClientProvider, client));
              more.push_back(override(clockProvider, &clock));
              more.push_back(override(urlLauncherProvider, static_cast<UrlLauncher *>(&launcher)));
              return more;
          }())
    {
    }

    // Returns null when the window is not exposed or the record does not arrive in time, so
    // callers check the result before using it. With waitForRecord false it returns at once
    // whatever view there is, which is null while the page is still loading.
    CustomerDetailView *open(const QString &id, bool waitForRecord = true)
    {
        // The push only sets the location and the stack; the screen is built by hand on the next
        // line. Later navigation therefore moves the router but leaves this screen in place, and a
        // test can go on clicking in it after a card has led elsewhere.
        router()->push(QStringLiteral("/customers/") + id);
        screen = std::make_unique<CustomerDetailScreen>(id, container);
        screen->resize(900, 760);
        screen->show();
        if (!QTest::qWaitForWindowExposed(screen.get()))
            return nullptr;
        // Waiting runs the event loop, without which the backend's reply could not be delivered.
        // The view exists once the record has been read, so its presence is the sign that loading
        // has ended.
        if (waitForRecord && !QTest::qWaitFor([this] { return screen->view() != nullptr; }))
            return nullptr;
        return screen->view();
    }

    // Read from the page's own container, so this is the same router that the screen navigates
    // with and not a second one with its own stack.
    std::shared_ptr<Router> router() { return container.read(routerProvider); }
    // The object name of the widget returned here, "loading" or "failed", tells which state the
    // screen is in when it has no view.
    QWidget *shown() const { return screen->findChild<QStackedWidget *>()->currentWidget(); }
};

// Looks inside the view for the app bar, since the failed state has an app bar of its own, outside
// any view. It relies on the view having one: the pointers are not checked.
QString titleOf(const CustomerDetailView *view)
{
    return view->findChild<CustomerAppBar *>()->findChild<QLabel *>(QStringLiteral("title"))->text();
}

} // namespace

// The class has no fields: each test builds its own fixture and page, so the tests share no rows
// and can run alone or in any order. A slot ending in _data fills the table for the slot of the
// same name, which then runs once per row.
class TestCustomerPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---- The page

    void loadingThenFailedForAnIdWithoutARow()
    {
        // No customer is inserted, so the id below is well formed but matches no row.
        BackendFixture f;
        Page page(f.user().client.get(), f.clock());
        // Opened without waiting for the record: no view will ever appear for this id, so waiting
        // would use up the whole timeout and the loading state could no longer be seen.
        page.open(QStringLiteral("c0000000-0000-4000-8000-0000000000ff"), false);
        QCOMPARE(page.shown()->objectName(), QStringLiteral("loading"));
        QVERIFY(!page.screen->findChild<CustomerAppBar *>());

        // The failure comes with the backend's reply, so this check has to poll. The one for the
        // loading state above does not, because that state has to be there from the start.
        QTRY_COMPARE(page.shown()->objectName(), QStringLiteral("failed"));
        QVERIFY(!page.screen->view());
        QCOMPARE(page.shown()->findChild<CustomerAppBar *>()->findChild<QLabel *>("title")->text(),
                 QStringLiteral("Customer"));
        const QString error = page.shown()->findChild<ErrorText *>()->text();
        // The prefix "Error: " is 7 characters long, so a length above 7 means that some message
        // follows it. The message itself comes from further down and is left open.
        QVERIFY2(error.startsWith(QStringLiteral("Error: ")) && error.size() > 7, qPrintable(error));
        QVERIFY(page.shown()->findChild<QToolButton *>("backButton")->isVisible());
    }

    // The header and the tab frame for what the record holds.
    void headerAndTabsFollowTheRecord_data()
    {
        // The badge column also decides whether a Team tab is expected, as both follow from the
        // company flag. The buttons have to be listed in the order in which the test looks for
        // them, since the two lists are compared as they stand.
        QTest::addColumn<QVariantMap>("columns");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("badge");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("person with address and number")
            << QVariantMap{{"name", "ann"}, {"email", "ann@x.com"}, {"phone", "555"}, {"notes", "Prefers mornings"}}
            << "ann" << false << QStringList{"emailCustomerButton", "callButton"};
        QTest::newRow("address only") << QVariantMap{{"name", "Bo"}, {"email", "bo@x.com"}} << "Bo" << false
                                      << QStringList{"emailCustomerButton"};
        // A number without an address gives no call button either: the action buttons appear with
        // an address, and the call button joins them when there is a number too. The first three
        // rows together pin this: both, email alone, none.
        QTest::newRow("number only: no actions") << QVariantMap{{"name", "Cy"}, {"phone", "555"}} << "Cy" << false
                                                 << QStringList{};
        // An explicit false has to look the same as a missing flag, which is what the other person
        // rows have.
        QTest::newRow("company flag false") << QVariantMap{{"name", "Di"}, {"is_company", false}} << "Di" << false
                                            << QStringList{};
        QTest::newRow("company") << QVariantMap{{"name", "Acme"}, {"is_company", true}} << "Acme" << true
                                 << QStringList{};
        // The title is empty rather than a placeholder, and the text of the empty Social tab then
        // ends in the blank after "for".
        QTest::newRow("no name") << QVariantMap{} << "" << false << QStringList{};
    }

    void headerAndTabsFollowTheRecord()
    {
        QFETCH(QVariantMap, columns);
        QFETCH(QString, title);
        QFETCH(bool, badge);
        QFETCH(QStringList, buttons);
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const QString id = addCustomer(user, columns);
        Page page(user.client.get(), f.clock());
        CustomerDetailView *view = page.open(id);
        QVERIFY(view);

        QCOMPARE(titleOf(view), title);
        QCOMPARE(view->findChild<QLabel *>("name")->text(), title);
        QCOMPARE(view->findChild<CompanyBadge *>() != nullptr, badge);
        // Team comes last, so the other five keep the indexes 0 to 4 for a person and a company
        // alike. The rest of these tests select tabs by those indexes.
        QStringList tabs{"Conversations", "Invoices", "Appointments", "Social", "Emails"};
        if (badge)
            tabs << "Team";
        QCOMPARE(tabTexts(view->tabBar()), tabs);
        // A button that does not apply is expected not to exist at all, so the lookup by name is
        // enough and visibility is not asked.
        QStringList shownButtons;
        for (const char *name : {"emailCustomerButton", "callButton"})
            if (view->findChild<QPushButton *>(name))
                shownButtons << QLatin1String(name);
        QCOMPARE(shownButtons, buttons);
        // The data rows leave a column out when there is no value, so contains() stands for "has a
        // value" here. The three checks expect a missing line to be absent from the page, not
        // empty.
        QCOMPARE(view->findChild<QWidget *>("emailLine") != nullptr, columns.contains("email"));
        QCOMPARE(view->findChild<QWidget *>("phoneLine") != nullptr, columns.contains("phone"));
        QCOMPARE(view->findChild<QLabel *>("notes") != nullptr, columns.contains("notes"));
        QCOMPARE(view->findChild<QToolButton *>("editButton")->toolTip(), QStringLiteral("Edit"));
        QCOMPARE(view->findChild<QToolButton *>("deleteButton")->toolTip(), QStringLiteral("Delete"));
        // Waits, because the tab does its own read after the record has arrived. The fixture holds
        // no posts, so the result is the empty state, whose text has to carry the customer's name.
        QTRY_COMPARE(view->tab(Tab::Social)->shown(), AsyncTab::Shown::Empty);
        QCOMPARE(view->tab(Tab::Social)->noticeView()->text(), QStringLiteral("No social posts for ") + title);
    }

    // Each tab lists the customer's rows in the order of its query, and its
    // cards lead to their pages.
    void tabsListTheirRowsAndCardsLeadOn()
    {
        // The rows are laid out so that a wrong filter or order shows: for each of conversations,
        // posts and mail there is one row that must be left out, and the newest entry is mostly
        // not the first inserted.
        BackendFixture f;
        BackendFixture::User &user = f.user();
        BackendClient &client = *user.client;
        const QString id = addCustomer(user, {{"name", "Ann"}, {"email", "ann@x.com"}});
        const QString other = addCustomer(user, {{"name", "Bo"}});
        QStringList conversationIds;
        // Inserted oldest first and expected newest first, so the order has to come from the
        // query. It also means that conversationIds.first() is the older one, which is card 1 and
        // not card 0.
        for (const auto &[subject, created] : {std::pair{"older", "2026-01-01T09:00:00.000Z"}, {"newer", "2026-01-03T09:00:00.000Z"}})
            conversationIds << idOf(insert(client, "conversations",
                                           {{"user_id", user.id}, {"customer_id", id}, {"subject", subject}, {"created_at", created}}));
        // Belongs to the other customer of the same user, so it may be left out only because of
        // its customer_id.
        insert(client, "conversations", {{"user_id", user.id}, {"customer_id", other}, {"subject", "Bo's"}});
        // This invoice has the later issue date, so it is card 0, and its id is kept for the click
        // on that card. The next insert is the older one.
        const QString invoice = idOf(insert(client, "invoices", {{"user_id", user.id}, {"customer_id", id},
                                                                  {"invoice_number", "INV-002"}, {"issue_date", "2026-02-01"}}));
        insert(client, "invoices", {{"user_id", user.id}, {"customer_id", id}, {"invoice_number", "INV-001"}, {"issue_date", "2026-01-01"}});
        for (const auto &[title, start] : {std::pair{"first", "2026-01-05T09:00:00.000Z"}, {"later", "2026-01-09T09:00:00.000Z"}})
            insert(client, "appointments", {{"user_id", user.id}, {"customer_id", id}, {"title", title}, {"start_time", start}});
        // The posts carry no customer: they are matched by the name appearing in the topic, in any
        // case and inside a word. For "Ann", "Our ANNUAL sale" matches through ANNUAL and "Meet
        // Ann" directly, while "Bob's roof" is left out although it is the newest.
        for (const auto &[topic, created] : {std::pair{"Our ANNUAL sale", "2026-01-02T09:00:00.000Z"},
                                             {"Meet Ann", "2026-01-04T09:00:00.000Z"}, {"Bob's roof", "2026-01-05T09:00:00.000Z"}})
            insert(client, "social_posts", {{"user_id", user.id}, {"topic", topic}, {"created_at", created}});
        for (const auto &[subject, from, received] :
             {std::tuple{"Quote", "ANN@x.com", "2026-01-02T09:00:00.000Z"}, {"Re: Quote", "me@x.com", "2026-01-06T09:00:00.000Z"},
              {"Other", "bo@x.com", "2026-01-07T09:00:00.000Z"}})
            insert(client, "gmail_threads", {{"user_id", user.id}, {"subject", subject}, {"from_email", from},
                                             {"to_email", qstrcmp(from, "me@x.com") == 0 ? "joann@x.com" : "me@x.com"},
                                             {"received_at", received}});

        // Opened after the inserts, so that the first read of each tab already finds its rows.
        Page page(&client, f.clock());
        CustomerDetailView *view = page.open(id);
        QVERIFY(view);
        // No tab is selected before this loop, so it also shows that the tabs load without being
        // looked at. After it the titles can be compared without waiting.
        for (Tab tab : {Tab::Conversations, Tab::Invoices, Tab::Appointments, Tab::Social, Tab::Emails})
            QTRY_COMPARE(view->tab(tab)->shown(), AsyncTab::Shown::List);
        QCOMPARE(cardTitles(view->tab(Tab::Conversations)), (QStringList{"newer", "older"}));
        QCOMPARE(cardTitles(view->tab(Tab::Invoices)), (QStringList{"Invoice #INV-002", "Invoice #INV-001"}));
        QCOMPARE(cardTitles(view->tab(Tab::Appointments)), (QStringList{"later", "first"}));
        QCOMPARE(cardTitles(view->tab(Tab::Social)), (QStringList{"Meet Ann", "Our ANNUAL sale"}));
        QCOMPARE(cardTitles(view->tab(Tab::Emails)), (QStringList{"Re: Quote", "Quote"}));

        const std::shared_ptr<Router> router = page.router();
        clickCard(view, Tab::Conversations, 1);
        QCOMPARE(router->currentLocation(), QStringLiteral("/conversation/") + conversationIds.first());
        router->pop();
        clickCard(view, Tab::Invoices, 0);
        QCOMPARE(router->currentLocation(), QStringLiteral("/invoices/") + invoice);
        router->pop();
        // Two entries are left, the dashboard and the customer page: the conversation and the
        // invoice were each pushed on top and taken off again by the pop.
        QCOMPARE(router->stack().size(), 2);

        // An appointment has no page of its own: its card opens a popup inside the screen, and the
        // location has to be the customer's still once the popup is closed.
        clickCard(view, Tab::Appointments, 0);
        QTRY_VERIFY(page.screen->findChild<AppointmentDetailPopup *>());
        auto *popup = page.screen->findChild<AppointmentDetailPopup *>();
        QCOMPARE(popup->card()->findChild<QLabel *>("title")->text(), QStringLiteral("later"));
        popup->findChild<QPushButton *>("closeButton")->click();
        // The popup counts as closed when the object itself is gone, which may take another turn
        // of the event loop, so this polls.
        QTRY_VERIFY(!page.screen->findChild<AppointmentDetailPopup *>());
        QCOMPARE(router->currentLocation(), QStringLiteral("/customers/") + id);

        // A post and a thread replace the location with their lists.
        clickCard(view, Tab::Social, 0);
        QCOMPARE(router->currentLocation(), QStringLiteral("/social"));
        QCOMPARE(router->stack().size(), 1);
        // The click on the post left a stack of one entry. Pushing the customer again makes it
        // two, so that the size of one after the next click shows that the thread's card replaced
        // the stack too.
        router->push(QStringLiteral("/customers/") + id);
        clickCard(view, Tab::Emails, 1);
        QCOMPARE(router->currentLocation(), QStringLiteral("/gmail"));
        QCOMPARE(router->stack().size(), 1);
    }

    // The failure is put into one provider by an override, so that a single tab fails while the
    // other four read the real, empty tables. This shows that a tab's error stays inside that tab.
    void emptyAndFailedTabs()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const QString id = addCustomer(user, {{"name", "Ann"}, {"email", "ann@x.com"}});
        Page page(user.client.get(), f.clock(),
                  {overrideWith(customerInvoicesProvider(id), [](Ref &) -> QCoro::Task<QList<Row>> {
                      // The co_return after the throw is never reached but must stay: it is what
                      // makes the lambda a coroutine. The exception is then stored in the task and
                      // comes out where the provider awaits it, instead of being thrown by the
                      // call itself.
                      throw AppException(QStringLiteral("no invoices today"));
                      co_return QList<Row>();
                  })});
        CustomerDetailView *view = page.open(id);
        QVERIFY(view);
        QTRY_COMPARE(view->tab(Tab::Invoices)->shown(), AsyncTab::Shown::Error);
        // The text has two prefixes: "Exception: " comes with the exception's own description and
        // "Error: " is put before it for display.
        QCOMPARE(view->tab(Tab::Invoices)->errorText(), QStringLiteral("Error: Exception: no invoices today"));
        const std::pair<Tab, QString> empty[] = {{Tab::Conversations, "No conversations yet"},
                                                 {Tab::Appointments, "No appointments yet"},
                                                 {Tab::Social, "No social posts for Ann"},
                                                 {Tab::Emails, "No emails found for ann@x.com"}};
        for (const auto &[tab, text] : empty) {
            QTRY_COMPARE(view->tab(tab)->shown(), AsyncTab::Shown::Empty);
            QCOMPARE(view->tab(tab)->noticeView()->text(), text);
        }
        QCOMPARE(titleOf(view), QStringLiteral("Ann")); // the rest of the page is untouched

        // Without an address the mail tab asks for one.
        const QString plain = addCustomer(user, {{"name", "Bo"}});
        // A second page with its own container, so the override for the first customer's invoices
        // does not reach it.
        Page second(user.client.get(), f.clock());
        CustomerDetailView *bo = second.open(plain);
        QVERIFY(bo);
        // Checked without waiting: with no address there is nothing to search for, so the notice
        // stands as soon as the view exists. It is a state of its own, apart from Empty, which
        // means a search that found nothing.
        QCOMPARE(bo->tab(Tab::Emails)->shown(), AsyncTab::Shown::Notice);
        QCOMPARE(bo->tab(Tab::Emails)->noticeView()->text(), QStringLiteral("No email address on file"));
        QCOMPARE(bo->tab(Tab::Emails)->noticeView()->hint(), QStringLiteral("Add an email to track correspondence"));
    }

    void emailAndCallOpenOnlyWhatTheLauncherCan()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        // The address carries text that would become a query, with a further recipient, if the
        // link were put together as a plain string. The number has blanks, which a link cannot
        // contain as they are.
        const QString id = addCustomer(user, {{"name", "Ann"}, {"email", "ann@x.com?cc=eve@x.com"}, {"phone", "+32 9 123"}});
        Page page(user.client.get(), f.clock());
        CustomerDetailView *view = page.open(id);
        QVERIFY(view);
        view->findChild<QPushButton *>("emailCustomerButton")->click();
        view->findChild<QPushButton *>("callButton")->click();
        QCOMPARE(page.launcher.opened().size(), 2);
        // The stored values are the links' paths: no parameters can be added.
        QCOMPARE(page.launcher.opened().at(0).scheme(), QStringLiteral("mailto"));
        // path() gives the decoded path, so the question mark being part of it, with no query
        // beside it, means that it was encoded in the link. In the same way "+32 9 123" becomes
        // +32%209%20123 in the next check.
        QCOMPARE(page.launcher.opened().at(0).path(), QStringLiteral("ann@x.com?cc=eve@x.com"));
        QVERIFY(!page.launcher.opened().at(0).hasQuery());
        QCOMPARE(page.launcher.opened().at(1).toString(QUrl::FullyEncoded), QStringLiteral("tel:+32%209%20123"));

        // From here the launcher reports that it cannot open links. Both clicks must then do
        // nothing: the count stays at the two links opened before, and no message is shown.
        page.launcher.setOpensLinks(false);
        view->findChild<QPushButton *>("emailCustomerButton")->click();
        view->findChild<QPushButton *>("callButton")->click();
        QCOMPARE(page.launcher.opened().size(), 2);
        QVERIFY(!MessageBar::current(view));
    }

    // The form is filled from the record as it is each time; a saved edit
    // fetches the record again, and the header, the keyed tabs and the tab
    // frame follow it.
    void editFromThePage()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        // Starts without an address, so that the edit below moves the Emails tab from its notice
        // to a search, and with a birthday, to check what the form does with the extra details.
        const QString id = addCustomer(user, {{"name", "Ann"}, {"birthday", "1990-05-03"}});
        Page page(user.client.get(), f.clock());
        CustomerDetailView *view = page.open(id);
        QVERIFY(view);
        QCOMPARE(view->tab(Tab::Emails)->shown(), AsyncTab::Shown::Notice);
        // Selected before the edit so that the check after it can tell whether the current tab
        // survives the Team tab being added.
        view->tabBar()->setCurrentIndex(Tab::Emails);

        view->findChild<QToolButton *>("editButton")->click();
        QTRY_VERIFY(view->findChild<CustomerFormDialog *>());
        auto *form = view->findChild<CustomerFormDialog *>();
        QCOMPARE(form->findChild<QLabel *>("title")->text(), QStringLiteral("Edit Customer"));
        QVERIFY(!form->isExtraDetailsOpen()); // a birthday alone keeps the details closed
        form->findChild<LabeledTextField *>("name")->lineEdit()->setText(QStringLiteral("Ann Lee"));
        form->findChild<LabeledTextField *>("email")->lineEdit()->setText(QStringLiteral("ann@x.com"));
        form->findChild<QCheckBox *>("companySwitch")->setChecked(true);
        form->findChild<QPushButton *>("saveButton")->click();
        QTRY_VERIFY(!view->findChild<CustomerFormDialog *>());

        QTRY_COMPARE(titleOf(view), QStringLiteral("Ann Lee"));
        // The same object has to stay after the record is fetched again. The rest of this test
        // depends on it, as it keeps using the pointer taken when the page opened.
        QVERIFY(page.screen->view() == view); // updated in place
        QTRY_COMPARE(view->tab(Tab::Emails)->shown(), AsyncTab::Shown::Empty);
        QCOMPARE(view->tab(Tab::Emails)->noticeView()->text(), QStringLiteral("No emails found for ann@x.com"));
        // Each tab reads on its own: their answers may come in any order.
        QTRY_COMPARE(view->tab(Tab::Social)->noticeView()->text(), QStringLiteral("No social posts for Ann Lee"));
        QCOMPARE(view->tabBar()->count(), 6);
        QVERIFY(view->findChild<CompanyBadge *>());
        QCOMPARE(view->tabBar()->currentIndex(), int(Tab::Emails));

        // A company turned back into a person loses the Team tab; the selection stays on a tab.
        view->tabBar()->setCurrentIndex(Tab::Team);
        view->findChild<QToolButton *>("editButton")->click();
        QTRY_VERIFY(view->findChild<CustomerFormDialog *>());
        // Looked up again, since the first form was destroyed when it closed and the old pointer
        // must not be used.
        form = view->findChild<CustomerFormDialog *>();
        // The address typed in the first edit is there, so the form was filled from the record
        // fetched after that edit and not from the one the page opened with.
        QCOMPARE(form->findChild<LabeledTextField *>("email")->lineEdit()->text(), QStringLiteral("ann@x.com"));
        form->findChild<QCheckBox *>("companySwitch")->setChecked(false);
        form->findChild<QPushButton *>("saveButton")->click();
        QTRY_COMPARE(view->tabBar()->count(), 5);
        // Team had index 5, which no longer exists with five tabs. Which tab takes over is left
        // open; it has to be one from 0 to 4, and the next check asks that the stack below the bar
        // shows the same one.
        QVERIFY(view->tabBar()->currentIndex() >= 0 && view->tabBar()->currentIndex() < 5);
        QCOMPARE(view->findChild<QStackedWidget *>()->currentIndex(), view->tabBar()->currentIndex());
        QTRY_VERIFY(!view->findChild<CompanyBadge *>());
    }

    // ---- Company members

    void membersTabListsAndAddsMembers()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const CustomerRepository repository(*user.client, f.clock());
        const QString company = idOf(runTask(repository.createCustomer({.name = "Acme", .isCompany = true})));
        // Zoe is created before Bob but listed after him, so the order is by name and not by
        // creation.
        runTask(repository.createCustomer({.name = "Zoe", .email = "zoe@acme.com", .notes = "Director", .companyId = company}));
        const QString bob = idOf(runTask(repository.createCustomer({.name = "Bob", .companyId = company})));
        Page page(user.client.get(), f.clock());
        CustomerDetailView *view = page.open(company);
        QVERIFY(view);
        TeamMembersTab *team = view->teamTab();
        QTRY_COMPARE(team->body()->shown(), AsyncTab::Shown::List);
        QCOMPARE(cardTitles(team->body()), (QStringList{"Bob", "Zoe"}));
        // Card 1 is Zoe's. Her address comes first as a secondary line and her notes after it as a
        // note; she has no number, and no empty line stands in for it.
        QCOMPARE(team->body()->list()->cards()->card(1).lines,
                 (QList<customercards::CardLine>{{"zoe@acme.com", customercards::CardLine::Look::Secondary},
                                                 {"Director", customercards::CardLine::Look::Note}}));
        // Asks isHidden() and not isVisible(): the Team tab is not the current one here, so the
        // button is not visible on the screen even when it is meant to be available.
        QVERIFY(!team->addButton()->isHidden());

        team->addButton()->click();
        QTRY_VERIFY(team->findChild<AddMemberDialog *>());
        auto *dialog = team->findChild<AddMemberDialog *>();
        QCOMPARE(dialog->findChild<QLabel *>("title")->text(), QStringLiteral("Add Team Member to Acme"));
        const auto field = [dialog](const char *name) { return dialog->findChild<LabeledTextField *>(name); };
        // Blanks alone count as no name. The save must stop in the form with the field marked, and
        // the backend must still hold the two members from the setup.
        field("name")->lineEdit()->setText(QStringLiteral("   "));
        dialog->findChild<QPushButton *>("saveButton")->click();
        QCOMPARE(field("name")->error(), QStringLiteral("Required"));
        QCOMPARE(rows(*user.client, "customers", "company_id", company).size(), 2);

        // The entries are trimmed before they are sent: " Amy " is stored as "Amy" and " 555 " as
        // "555". An address of blanks, like the notes left untouched, is stored as null and not as
        // an empty string.
        field("name")->lineEdit()->setText(QStringLiteral(" Amy "));
        field("email")->lineEdit()->setText(QStringLiteral("  "));
        field("phone")->lineEdit()->setText(QStringLiteral(" 555 "));
        dialog->findChild<QPushButton *>("saveButton")->click();
        QTRY_VERIFY(!team->findChild<AddMemberDialog *>());
        // The list has to be read again after the add without any action from the user. Amy then
        // comes first by name, which moves Bob to card 1.
        QTRY_COMPARE(cardTitles(team->body()), (QStringList{"Amy", "Bob", "Zoe"}));
        // The search is for the exact name, so finding the row already shows that the blanks were
        // trimmed. Were it not found, value(0) would give an empty row and the company check below
        // would fail.
        const Row amy = rows(*user.client, "customers", "name", "Amy").value(0);
        QCOMPARE(amy.value("company_id").toString(), company);
        QCOMPARE(amy.value("is_company").toBool(), false);
        QCOMPARE(amy.value("phone").toString(), QStringLiteral("555"));
        QVERIFY(amy.value("email").isNull());
        QVERIFY(amy.value("notes").isNull());

        // A member's card opens the member's own page.
        view->tabBar()->setCurrentIndex(Tab::Team);
        // The card has no usable place until the tab has been shown, so the click waits for the
        // list to be visible.
        QTRY_VERIFY(team->body()->list()->isVisible());
        QTest::mouseClick(team->body()->list()->viewport(), Qt::LeftButton, {}, team->body()->list()->cardRect(1).center());
        QCOMPARE(page.router()->currentLocation(), QStringLiteral("/customers/") + bob);
    }

    void membersTabWhenEmptyOrFailed()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const CustomerRepository repository(*user.client, f.clock());
        // A company without a name, so the title of the add dialog ends after "to " with nothing
        // following. This page also has no members, which gives the empty state.
        const QString empty = idOf(runTask(repository.createCustomer({.name = "", .isCompany = true})));
        const QString failing = idOf(runTask(repository.createCustomer({.name = "Acme", .isCompany = true})));
        Page page(user.client.get(), f.clock());
        CustomerDetailView *view = page.open(empty);
        QVERIFY(view);
        TeamMembersTab *team = view->teamTab();
        QTRY_COMPARE(team->body()->shown(), AsyncTab::Shown::Empty);
        QCOMPARE(team->body()->noticeView()->text(), QStringLiteral("No team members yet"));
        QCOMPARE(team->body()->noticeView()->hint(), QStringLiteral("Tap + to add a team member"));
        QVERIFY(!team->addButton()->isHidden());
        team->addButton()->click();
        QTRY_VERIFY(team->findChild<AddMemberDialog *>());
        QCOMPARE(team->findChild<AddMemberDialog *>()->findChild<QLabel *>("title")->text(),
                 QStringLiteral("Add Team Member to "));
        team->findChild<AddMemberDialog *>()->findChild<QPushButton *>("cancelButton")->click();
        QTRY_VERIFY(!team->findChild<AddMemberDialog *>());

        // Only the members of the second company are made to fail. The co_return again serves to
        // make the lambda a coroutine, so that the exception arrives through the task.
        Page second(user.client.get(), f.clock(),
                    {overrideWith(companyMembersProvider(failing), [](Ref &) -> QCoro::Task<QList<Row>> {
                        throw AppException(QStringLiteral("members unavailable"));
                        co_return QList<Row>();
                    })});
        // The variable now points to the second page's view, while team still belongs to the
        // first. From here the tab is therefore reached through view.
        view = second.open(failing);
        QVERIFY(view);
        QTRY_COMPARE(view->teamTab()->body()->shown(), AsyncTab::Shown::Error);
        QCOMPARE(view->teamTab()->body()->errorText(), QStringLiteral("Error: Exception: members unavailable"));
        // With a failed list no member can be added, whereas the empty list above keeps its
        // button.
        QVERIFY(view->teamTab()->addButton()->isHidden());
    }

    // While the add runs nothing closes the dialog; a refusal keeps the entries
    // and shows the server's text; the next try closes it as added.
    void addMemberBusyThenRefusedThenAdded()
    {
        WireFixture w;
        w.signIn();
        // The route below tells the first add from the second by the number of recorded requests,
        // so whatever signing in left there has to be removed first.
        w.server.clearRequests();
        w.route([&w](const RecordedRequest &) {
            // The request being answered is already in the list, so the size is 1 for the first.
            // That one is refused with a 409 and held until released; later ones get a 201 at
            // once.
            const bool first = w.server.requests().size() == 1;
            CannedReply reply = first ? CannedReply::json(409, R"({"code":"23505","message":"already a member"})")
                                      : CannedReply::json(201, R"({"id":"m-1"})");
            reply.hold = first;
            return reply;
        });
        ProviderContainer container({override(backendClientProvider, w.client.get()), override(clockProvider, static_cast<Clock *>(&w.clock))});
        QWidget window;
        window.resize(800, 700);
        window.show();
        // Empty until the dialog's task has finished, which keeps "still open" apart from "closed
        // without adding", a finished task that gives false.
        std::optional<bool> added;
        // The task and the result are handed over as parameters and not captured: the lambda
        // object is gone after this statement, while parameters live on in the coroutine's frame.
        // The result is a reference, so it has to be declared before and outlive the task.
        auto task = [](QCoro::Task<bool> t, std::optional<bool> &out) -> QCoro::Task<> { out = co_await std::move(t); }(
            showAddMemberDialog(&window, container, QStringLiteral("co-1"), QStringLiteral("Acme")), added);
        // Found without waiting, so showAddMemberDialog() has to create the dialog before it first
        // suspends.
        auto *dialog = window.findChild<AddMemberDialog *>();
        QVERIFY(dialog);
        dialog->findChild<LabeledTextField *>("name")->lineEdit()->setText(QStringLiteral("Amy"));
        dialog->findChild<LabeledTextField *>("notes")->lineEdit()->setText(QStringLiteral(" Project Manager "));
        dialog->findChild<QPushButton *>("saveButton")->click();
        // The request has reached the server and its reply is being held, so the dialog stays in
        // its saving state for as long as the checks below need.
        QTRY_COMPARE(w.server.heldCount(), 1);

        QVERIFY(dialog->isSaving());
        QVERIFY(dialog->findChild<BusyButton *>("saveButton")->isBusy());
        QVERIFY(!dialog->findChild<QPushButton *>("cancelButton")->isEnabled());
        // Three ways to close a dialog are tried: rejecting it from code, the Escape key and
        // closing the window. While saving, none may succeed, or the outcome of the add would have
        // no place to be shown.
        dialog->reject();
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close();
        QVERIFY(dialog->isVisible());

        w.server.releaseHeld();
        QTRY_VERIFY(!dialog->isSaving());
        QCOMPARE(dialog->findChild<ErrorBox *>()->text(), QStringLiteral("already a member"));
        QCOMPARE(dialog->findChild<LabeledTextField *>("name")->lineEdit()->text(), QStringLiteral("Amy"));
        const QVariantMap sent = w.server.requests().first().json();
        // A JSON null reads back as a QVariant holding nullptr, which is not equal to an invalid
        // QVariant, so the expected body needs this value.
        const QVariant null = QVariant::fromValue(nullptr);
        // The whole body is compared, so a column added or dropped shows up here. Fields left
        // blank are sent as explicit nulls, and the user_id is that of the signed-in user.
        QCOMPARE(sent, (QVariantMap{{"user_id", "user-1"}, {"name", "Amy"}, {"email", null}, {"phone", null},
                                    {"notes", "Project Manager"}, {"is_company", false}, {"company_id", "co-1"}}));
        // The refusal must not finish the task: the dialog is still open and a further try has to
        // be possible.
        QVERIFY(!added);

        // Nothing is typed again: the second try sends the entries the dialog has kept, and the
        // route now answers with a 201.
        dialog->findChild<QPushButton *>("saveButton")->click();
        QTRY_VERIFY(added.has_value());
        QVERIFY(*added);
    }

    // ---- Deletion

    void confirmationNamesTheCustomerAndCancelDeletesNothing_data()
    {
        QTest::addColumn<QVariantMap>("columns");
        QTest::addColumn<QString>("question");
        // The name holds markup of its own, which has to be shown as text. Its "<b>&</b>" is
        // escaped to "&lt;b&gt;&amp;&lt;/b&gt;", and the one bold pair left is the question's own
        // around the name.
        QTest::newRow("named") << QVariantMap{{"name", "Ann <b>&</b>"}}
                               << "Permanently delete <b>Ann &lt;b&gt;&amp;&lt;/b&gt;</b> and all their data?";
        QTest::newRow("no name") << QVariantMap{} << "Permanently delete <b>this customer</b> and all their data?";
    }

    void confirmationNamesTheCustomerAndCancelDeletesNothing()
    {
        QFETCH(QVariantMap, columns);
        QFETCH(QString, question);
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const QString id = addCustomer(user, columns);
        Page page(user.client.get(), f.clock());
        CustomerDetailView *view = page.open(id);
        QVERIFY(view);
        view->findChild<QToolButton *>("deleteButton")->click();
        QTRY_VERIFY(view->findChild<CustomerDeleteDialog *>());
        auto *dialog = view->findChild<CustomerDeleteDialog *>();
        QCOMPARE(dialog->findChild<QLabel *>("title")->text(), QStringLiteral("Delete Customer"));
        QCOMPARE(dialog->findChild<QLabel *>("question")->text(), question);
        QStringList lines;
        // The items are collected in the order they stand in the dialog. The muted property marks
        // the line about something that is kept, so it is added to the text and compared along
        // with it.
        for (const QWidget *item : dialog->findChildren<QWidget *>("deleteItem"))
            lines << item->findChild<QLabel *>("text")->text() + (item->property("muted").toBool() ? " (muted)" : "");
        QCOMPARE(lines, (QStringList{"All conversations & messages", "All appointments", "Invoices kept but unlinked (muted)",
                                     "Customer profile"}));
        QCOMPARE(dialog->findChild<QLabel *>("undoWarning")->text(), QStringLiteral("This cannot be undone."));
        QCOMPARE(dialog->deleteButton()->text(), QStringLiteral("Delete Everything"));

        dialog->cancelButton()->click();
        QTRY_VERIFY(!view->findChild<CustomerDeleteDialog *>());
        // Polling cannot show that something does not happen. This short wait gives a deletion
        // started by mistake the time to show its notice or remove the row before the checks that
        // follow.
        QTest::qWait(20);
        QVERIFY(!page.screen->findChild<DeletingNotice *>());
        QCOMPARE(rows(*user.client, "customers", "id", id).size(), 1);
        QCOMPARE(page.router()->currentLocation(), QStringLiteral("/customers/") + id);
    }

    // A company with a member, a conversation with its message, an entry and an
    // invoice: the member and the invoice stay, unlinked; the rest goes, and the
    // list of customers takes the page's place.
    void deletionRemovesTheCustomerAndLeavesThePage()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        BackendClient &client = *user.client;
        const CustomerRepository repository(client, f.clock());
        const QString company = idOf(runTask(repository.createCustomer({.name = "Acme", .isCompany = true})));
        const QString member = idOf(runTask(repository.createCustomer({.name = "Ann", .companyId = company})));
        const QString conversation = idOf(insert(client, "conversations", {{"user_id", user.id}, {"customer_id", company}}));
        // The message refers to the conversation and not to the customer, so the deletion has to
        // find it through the conversation's id.
        insert(client, "messages", {{"conversation_id", conversation}, {"sender", "user"}, {"content", "hi"}});
        insert(client, "appointments", {{"user_id", user.id}, {"customer_id", company}});
        // The invoice carries the customer's name as a column of its own, which is what can still
        // name the customer once the link is removed.
        const QString invoice = idOf(insert(client, "invoices", {{"user_id", user.id}, {"customer_id", company}, {"customer_name", "Acme"}}));

        Page page(&client, f.clock());
        CustomerDetailView *view = page.open(company);
        QVERIFY(view);
        // Taken before the deletion, so that the message can be looked up afterwards without going
        // through the view.
        QWidget *window = view->window();
        view->findChild<QToolButton *>("deleteButton")->click();
        QTRY_VERIFY(view->findChild<CustomerDeleteDialog *>());
        view->findChild<CustomerDeleteDialog *>()->deleteButton()->click();

        QTRY_COMPARE(page.router()->currentLocation(), QStringLiteral("/customers"));
        // A single entry means that the list replaced the stack: going back cannot lead to the
        // page of a customer that no longer exists.
        QCOMPARE(page.router()->stack().size(), 1);
        QVERIFY(MessageBar::current(window));
        QCOMPARE(MessageBar::current(window)->text(), QStringLiteral("Acme deleted"));
        QVERIFY(!page.screen->findChild<DeletingNotice *>());

        QVERIFY(rows(client, "customers", "id", company).isEmpty());
        QVERIFY(rows(client, "customers", "id", member).value(0).value("company_id").isNull());
        QVERIFY(rows(client, "conversations", "id", conversation).isEmpty());
        QVERIFY(rows(client, "messages", "conversation_id", conversation).isEmpty());
        QVERIFY(rows(client, "appointments", "customer_id", company).isEmpty());
        // The name checked below also shows that the invoice is still there, since an empty row
        // would give an empty name.
        const Row kept = rows(client, "invoices", "id", invoice).value(0);
        QVERIFY(kept.value("customer_id").isNull());
        QCOMPARE(kept.value("customer_name").toString(), QStringLiteral("Acme"));
    }

    // The notice holds everything while the steps run; a refused step ends the
    // deletion there, the page stays with what it shows, and deleting again
    // starts over from the first step.
    void refusedStepKeepsThePage()
    {
        WireFixture w;
        w.signIn();
        // Separates the page's own reads from the deletion. Until it is set, requests are answered
        // for the page and not recorded, so that steps holds nothing but the deletion.
        bool deleting = false;
        // Counted from 1, as the comparison is made after the request has been added to the list.
        // A value of 0 therefore refuses nothing, which the second run uses.
        int refused = 6; // the entries' delete, after the conversations went
        QList<QByteArray> steps;
        w.route([&](const RecordedRequest &request) {
            if (!deleting) {
                // This Accept header is how PostgREST is asked for a single object instead of an
                // array, so it tells the read of the record from the reads of the tabs' lists.
                if (request.header("Accept") == "application/vnd.pgrst.object+json")
                    return CannedReply::json(200, R"({"id":"c-1","name":"Ann","email":"ann@x.com"})");
                return CannedReply::json(200, "[]");
            }
            // Method and last part of the path: a PATCH to a path ending in /customers is recorded
            // as "PATCH customers". Filters are not part of it.
            steps << request.method + ' ' + request.path().section('/', -1).toLatin1();
            // A read during the deletion finds one conversation, v-1, so that the steps that
            // depend on conversations have something to delete. The other steps get an empty list
            // as a plain success.
            CannedReply reply = int(steps.size()) == refused
                                    ? CannedReply::json(409, R"({"code":"23503","message":"still referenced"})")
                                    : CannedReply::json(200, request.method == "GET" ? R"([{"id":"v-1"}])" : "[]");
            // Holds the first step of a run, so that the notice stays up while it is examined.
            // Clearing the list before the second run makes this apply again there.
            reply.hold = steps.size() == 1;
            return reply;
        });
        Page page(w.client.get(), w.clock);
        CustomerDetailView *view = page.open(QStringLiteral("c-1"));
        QVERIFY(view);
        // The tabs have to be done before the flag is set. A read still on its way would otherwise
        // be recorded as a step and shift the count that decides which step is refused.
        for (Tab tab : {Tab::Conversations, Tab::Invoices, Tab::Appointments, Tab::Social, Tab::Emails})
            QTRY_VERIFY(view->tab(tab)->shown() != AsyncTab::Shown::Loading);
        const auto confirmDeletion = [view] {
            view->findChild<QToolButton *>("deleteButton")->click();
            QTRY_VERIFY(view->findChild<CustomerDeleteDialog *>());
            view->findChild<CustomerDeleteDialog *>()->deleteButton()->click();
        };
        // Set before the click, because the first request of the deletion may go out as soon as it
        // is confirmed.
        deleting = true;
        confirmDeletion();
        QTRY_COMPARE(w.server.heldCount(), 1);
        auto *notice = page.screen->findChild<DeletingNotice *>();
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(notice->findChild<QLabel *>("text")->text(), QStringLiteral("Deleting customer data…"));
        // The same three ways of closing as for the add dialog: from code, by key and by closing
        // the window. The notice has to outlast them, as it is what keeps the page from being used
        // during the steps.
        notice->reject();
        QTest::keyClick(notice, Qt::Key_Escape);
        notice->close();
        QVERIFY(notice->isVisible());

        w.server.releaseHeld();
        QTRY_VERIFY(!page.screen->findChild<DeletingNotice *>());
        QTRY_VERIFY(MessageBar::current(view));
        QCOMPARE(MessageBar::current(view)->text(), QStringLiteral("Failed: still referenced"));
        QCOMPARE(MessageBar::current(view)->kind(), MessageKind::Error);
        // Six steps and no seventh: the run stops at the refused one. The order matters too, as
        // the drafts and messages go before the conversations they belong to.
        QCOMPARE(steps, (QList<QByteArray>{"PATCH customers", "GET conversations", "DELETE ai_drafts", "DELETE messages",
                                           "DELETE conversations", "DELETE appointments"}));
        QCOMPARE(page.router()->currentLocation(), QStringLiteral("/customers/c-1"));
        // The same view with the same title: the failed deletion neither rebuilt the page nor left
        // it.
        QCOMPARE(page.screen->view(), view);
        QCOMPARE(titleOf(view), QStringLiteral("Ann"));

        // Emptying the list restarts the count, so the first step of the new run is held again and
        // the check on the first step refers to this run.
        steps.clear();
        refused = 0;
        confirmDeletion();
        QTRY_COMPARE(w.server.heldCount(), 1);
        w.server.releaseHeld();
        QTRY_COMPARE(page.router()->currentLocation(), QStringLiteral("/customers"));
        // Eight steps against the six before, starting again with the PATCH and not at the step
        // that was refused. The customer's own row goes last, when the rows that refer to it have
        // been dealt with.
        QCOMPARE(steps.size(), 8);
        QCOMPARE(steps.first(), QByteArray("PATCH customers"));
        QCOMPARE(steps.last(), QByteArray("DELETE customers"));
    }
};

// The include after this line is needed because the class with Q_OBJECT is declared in a source
// file: the generated code has to be compiled where the class is visible.
VORMELD_TEST_MAIN(TestCustomerPage)
#include "tst_customer_page.moc"
