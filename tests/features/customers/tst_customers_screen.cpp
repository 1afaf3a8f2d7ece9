// The Customers tab offscreen: the live list against the local backend (a second
// client's insert, rename and delete), the search as it is typed, the empty and
// failed states, the tile's two click targets, and the info sheet's contents and
// links.

#include "data/core_providers.h"
#include "data/repositories/customer_repository.h"
#include "features/customers/customer_form_dialog.h"
#include "features/customers/customer_info.h"
#include "features/customers/customer_info_sheet.h"
#include "features/customers/customer_list_view.h"
#include "features/customers/customer_providers.h"
#include "features/customers/customers_screen.h"
#include "features/customers/customer_widgets.h"
#include "platform/backend/backend_client.h"
#include "platform/launcher/url_launcher.h"
#include "router/router_provider.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"
#include "support/single_click_style.h"
#include "support/test_main.h"
#include "ui/widgets/content_state.h"
#include "ui/widgets/labeled_text_field.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// The name is a QVariant rather than a QString so that a test can pass an invalid variant, a null
// string or plain text through the same helper. Other columns come in through more.
Row customer(const QString &id, const QVariant &name, const QVariantMap &more = {})
{
    Row row{{"id", id}, {"name", name}};
    row.insert(more);
    return row;
}

// A stream that gives one list at once, or fails at once.
Stream<QList<Row>> fixedStream(const QList<Row> &rows, const QString &failure = {})
{
    // Both texts are captured by value, because the stream runs this function on subscription,
    // after the arguments of fixedStream may be gone. An empty failure means success, so
    // fixedStream({}) delivers an empty list, not an error.
    return Stream<QList<Row>>([rows, failure](Stream<QList<Row>>::DataFn onData, Stream<QList<Row>>::ErrorFn onError) {
        if (failure.isEmpty())
            onData(rows);
        else
            onError(std::make_exception_ptr(AppException(failure)));
        // The callback has already run by now, so there is nothing left to cancel and an empty
        // Subscription is enough.
        return Subscription();
    });
}

// Reads the display text of the model's rows from top to bottom, so a comparison with the result
// checks both the filter and the order.
QStringList shownNames(const CustomersScreen &screen)
{
    QStringList names;
    const CustomerListModel *model = screen.model();
    for (int i = 0; i < model->rowCount(); ++i)
        names << model->index(i).data().toString();
    return names;
}

// The screen swaps its states as pages of a stacked widget. Callers tell the pages apart by object
// name, by type or, for the list, by comparing with its parent widget.
QWidget *shownPage(const CustomersScreen &screen)
{
    return screen.findChild<QStackedWidget *>()->currentWidget();
}

// A screen over a container whose customer list is a fixed stream (or, with
// `client`, the real one of that client), with a recording launcher.
struct ScreenHarness
{
    // The order of these members matters. They are destroyed in reverse, so the screen goes first,
    // then the container it reads from, and last the launcher and clock whose addresses the
    // container was given.
    RecordingUrlLauncher launcher;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC)};
    ProviderContainer container;
    std::unique_ptr<CustomersScreen> screen;

    // The lambda adds the two test doubles to the caller's overrides before the container is built
    // from them. It may take their addresses here because launcher and clock are declared, and so
    // constructed, before container.
    explicit ScreenHarness(std::vector<ProviderOverride> overrides)
        : container([&] {
              overrides.push_back(override(urlLauncherProvider, static_cast<UrlLauncher *>(&launcher)));
              overrides.push_back(override(clockProvider, static_cast<Clock *>(&clock)));
              return overrides;
          }())
    {
        open();
    }

    static ScreenHarness withRows(const QList<Row> &rows, const QString &failure = {})
    {
        // The container holds pointers to the launcher and clock inside this object, so the
        // harness must not be moved. Returning the temporary directly builds it in the caller's
        // variable, and the addresses stay right.
        return ScreenHarness({overrideWith(customersProvider, [rows, failure](Ref &) { return fixedStream(rows, failure); })});
    }

    // Can be called again on the same container to show a second page. Reset screen before that,
    // since the assignment below would otherwise build the new page while the old one still
    // exists.
    void open()
    {
        screen = std::make_unique<CustomersScreen>(container);
        screen->resize(700, 800);
        screen->show();
        // A failure here returns from open() alone. The test that built the harness carries on,
        // with the failure already recorded.
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
    }

    QLineEdit *search() const { return screen->findChild<QLineEdit *>("searchField"); }
    CustomerListView *list() const { return screen->findChild<CustomerListView *>("customerList"); }
    // Null while no sheet exists, which is how the tests check that it has been closed and
    // deleted.
    CustomerInfoSheet *sheet() const { return screen->findChild<CustomerInfoSheet *>(); }
    // The rectangle is in the coordinates of the list's viewport, so clicks computed from it must
    // be sent to the viewport and not to the list itself.
    QRect tile(int row) const { return list()->visualRect(screen->model()->index(row)); }
};

} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data fills the table for the slot
// of the same name. Each test builds its own objects, so none depends on what an earlier one left
// behind.
class TestCustomersScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listFollowsAnotherClientsChanges()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const CustomerRepository mine(*user.client, f.clock());
        // Mia is stored before the screen opens, so the first comparison covers the initial load
        // and the later ones cover changes that arrive while the list is shown.
        runTask(mine.createCustomer({.name = QStringLiteral("Mia")}));

        ScreenHarness h({override(backendClientProvider, user.client.get())});
        QTRY_COMPARE(shownNames(*h.screen), QStringList{"Mia"});

        // The second client gets its own secret store and signs in to the same account by
        // password, which makes it a separate session of the same user. The store is declared
        // first so that it is destroyed after the client.
        InMemorySecretStore secrets;
        const std::unique_ptr<BackendClient> other = f.newClient(secrets);
        runTask(other->auth().signInWithPassword(user.email, user.password));
        const CustomerRepository theirs(*other, f.clock());
        const QString id = runTask(theirs.createCustomer({.name = QStringLiteral("Ann")})).value("id").toString();
        // Changes arrive through the event loop, hence the retrying comparison. Ann is inserted
        // after Mia but appears before her, and the rename to Zoe below moves the same row behind
        // Mia, so the live list is kept in name order. The extra parentheses stop the macro from
        // splitting its arguments at the comma in the list.
        QTRY_COMPARE(shownNames(*h.screen), (QStringList{"Ann", "Mia"}));
        runTask(theirs.updateCustomer(id, {.name = QStringLiteral("Zoe")}));
        QTRY_COMPARE(shownNames(*h.screen), (QStringList{"Mia", "Zoe"}));
        runTask(theirs.deleteCustomerAndRelatedData(id));
        QTRY_COMPARE(shownNames(*h.screen), QStringList{"Mia"});
    }

    void searchFiltersByNameAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        // Expected names are in the order the stream gives them, with the unnamed customer first.
        // The filter drops rows and does not sort them again.
        QTest::newRow("nothing typed") << QString() << QStringList{"", "Ann Lee", "Anna", "bob", "JOANNE", "Mr  Bob"};
        QTest::newRow("case never matters") << "aNN" << QStringList{"Ann Lee", "Anna", "JOANNE"};
        // One blank matches the single blank in "Ann Lee" and either of the two in "Mr  Bob". With
        // trimming it would count as no search and show all six rows.
        QTest::newRow("blanks are not trimmed") << " " << QStringList{"Ann Lee", "Mr  Bob"};
        QTest::newRow("two blanks") << "  " << QStringList{"Mr  Bob"};
        // The word occurs in the email address of Ann Lee and in no name, so a match here would
        // mean that other columns are searched too.
        QTest::newRow("only the name is searched") << "example" << QStringList{};
        // The typed text must occur as one run: "nna" is found in "Anna", while "JOANNE" has the
        // same letters but reads "nne".
        QTest::newRow("letters in order only") << "nna" << QStringList{"Anna"};
    }

    void searchFiltersByNameAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        const QVariantMap mail{{"email", "ann@example.com"}, {"phone", "555"}};
        ScreenHarness h = ScreenHarness::withRows({customer("0", QString()), customer("1", "Ann Lee", mail), customer("2", "Anna"),
                                       customer("3", "bob"), customer("4", "JOANNE"), customer("5", "Mr  Bob")});
        QTest::keyClicks(h.search(), typed);
        // Read straight after the key clicks without waiting, so the text has to reach the
        // provider, and the list its filter, with no delay after typing.
        QCOMPARE(h.container.read(customerSearchProvider), typed);
        QCOMPARE(shownNames(*h.screen), shown);
        QCOMPARE(h.search()->findChild<QAction *>("clearSearch")->isVisible(), !typed.isEmpty());
        if (shown.isEmpty()) {
            QCOMPARE(shownPage(*h.screen)->objectName(), QStringLiteral("emptyState"));
            // The title repeats the text exactly as typed, for example No results for "example".
            QCOMPARE(h.screen->findChild<QLabel *>("emptyTitle")->text(), QStringLiteral("No results for \"") + typed + '"');
            // The hint about adding a first customer belongs to an empty account, so it stays
            // hidden when a search merely finds nothing.
            QVERIFY(!h.screen->findChild<QLabel *>("emptyHint")->isVisible());
        } else {
            // The list is not a page of the stack itself but sits inside one, so the current page
            // is compared with the list's parent.
            QCOMPARE(shownPage(*h.screen), h.list()->parentWidget());
        }
    }

    void clearButtonAndReturningStartWithTheFullList()
    {
        ScreenHarness h = ScreenHarness::withRows({customer("1", "Ann"), customer("2", "Bo")});
        QTest::keyClicks(h.search(), "an");
        QCOMPARE(shownNames(*h.screen), QStringList{"Ann"});
        // Triggering the action must reset the field, the provider and the list together. They are
        // compared without a wait, so all three have to follow within this call.
        h.search()->findChild<QAction *>("clearSearch")->trigger();
        QCOMPARE(h.search()->text(), QString());
        QCOMPARE(h.container.read(customerSearchProvider), QString());
        QCOMPARE(shownNames(*h.screen), (QStringList{"Ann", "Bo"}));

        // Leaving the page drops the search text; the next page starts empty.
        QTest::keyClicks(h.search(), "bo");
        h.screen.reset();
        // Lets the event loop run once, so that work queued by the destruction of the old page is
        // done before the next one opens.
        QTest::qWait(0);
        // The container is still the same one, so "bo" would show up again here if its search
        // provider had kept the text.
        h.open();
        QCOMPARE(h.search()->text(), QString());
        QCOMPARE(shownNames(*h.screen), (QStringList{"Ann", "Bo"}));
    }

    void emptyAndFailedStates()
    {
        {
            ScreenHarness h = ScreenHarness::withRows({});
            QCOMPARE(shownPage(*h.screen)->objectName(), QStringLiteral("emptyState"));
            QCOMPARE(h.screen->findChild<QLabel *>("emptyTitle")->text(), QStringLiteral("No customers yet"));
            QVERIFY(h.screen->findChild<QLabel *>("emptyHint")->isVisible());
            QCOMPARE(h.screen->findChild<QLabel *>("emptyHint")->text(), QStringLiteral("Tap + to add your first customer"));
        }
        {
            ScreenHarness h = ScreenHarness::withRows({}, QStringLiteral("Not signed in"));
            // The cast gives null when another page is shown, so the check after it also proves
            // that the failure replaced the list and the empty state.
            auto *error = qobject_cast<ErrorText *>(shownPage(*h.screen));
            QVERIFY(error);
            QCOMPARE(error->text(), QStringLiteral("Error: Exception: Not signed in"));
            // A failed list must not lock the rest of the page: the search field and the button
            // for a new customer remain usable.
            QVERIFY(h.search()->isEnabled());
            QVERIFY(h.screen->findChild<QToolButton *>("newCustomerButton")->isVisible());
        }
    }

    // How a row reads on its tile: a company only when is_company is exactly
    // true; the initial of the name, "?" without one.
    void tileReadsItsRow_data()
    {
        QTest::addColumn<QVariantMap>("more");
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<bool>("company");
        QTest::addColumn<QString>("initial");
        QTest::newRow("company") << QVariantMap{{"is_company", true}} << QVariant("acme") << true << "A";
        QTest::newRow("false") << QVariantMap{{"is_company", false}} << QVariant("bo") << false << "B";
        QTest::newRow("missing") << QVariantMap{} << QVariant("émile") << false << "É";
        // This is a valid variant holding a null pointer, as opposed to a key that is missing
        // altogether. Both must read as not a company.
        QTest::newRow("null") << QVariantMap{{"is_company", QVariant::fromValue(nullptr)}} << QVariant("x") << false << "X";
        // QVariant would convert the text "true" to the boolean true, so this row fails if the
        // model calls toBool() without checking the type first.
        QTest::newRow("text true") << QVariantMap{{"is_company", "true"}} << QVariant("y") << false << "Y";
        QTest::newRow("no name") << QVariantMap{} << QVariant() << false << "?";
        QTest::newRow("empty name") << QVariantMap{} << QVariant("") << false << "?";
        // QString stores this one character as two UTF-16 units, and the initial must keep both,
        // since half a pair is not a character. The literal is split before "bc" because b and c
        // are hex digits and would be read as part of the last escape.
        QTest::newRow("surrogate pair") << QVariantMap{} << QVariant(QString::fromUtf8("\xF0\x9D\x92\x9C" "bc")) << false
                                        << QString::fromUtf8("\xF0\x9D\x92\x9C");
    }

    void tileReadsItsRow()
    {
        QFETCH(QVariantMap, more);
        QFETCH(QVariant, name);
        QFETCH(bool, company);
        QFETCH(QString, initial);
        // The model is used without a view or a screen, so the roles are checked apart from how
        // the tile paints them.
        CustomerListModel model;
        model.setRows({customer("1", name, more)});
        QCOMPARE(model.index(0).data(CustomerListModel::CompanyRole).toBool(), company);
        QCOMPARE(model.index(0).data(CustomerListModel::InitialRole).toString(), initial);
        model.setSearch(QStringLiteral("a"));
        // The expectation is worked out from the name: "acme" contains an a and stays, "bo" is
        // dropped. A missing name becomes empty text and must be filtered out as well.
        QCOMPARE(model.rowCount() == 1, name.toString().toLower().contains('a'));
    }

    void editButtonOpensTheFormAndTheRestOfTheTileTheSheet()
    {
        ScreenHarness h = ScreenHarness::withRows({customer("1", "Ann", {{"email", "ann@x.com"}}), customer("2", "Bo")});
        QWidget *viewport = h.list()->viewport();

        // The delegate computes the button's place from the tile's rectangle, so the click follows
        // the layout without fixed numbers. Row 1 is used so that the form must show Bo and not
        // simply the first customer.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, CustomerTileDelegate::editButtonRect(h.tile(1)).center());
        QTRY_VERIFY(h.screen->findChild<CustomerFormDialog *>());
        auto *form = h.screen->findChild<CustomerFormDialog *>();
        QVERIFY(form->isEdit());
        QCOMPARE(form->findChild<LabeledTextField *>("name")->lineEdit()->text(), QStringLiteral("Bo"));
        QVERIFY(!h.sheet());
        form->reject();
        // A closed dialog can still be found as a child until it is deleted, so wait for that.
        // Otherwise the last check of this test could find the old form.
        QTRY_VERIFY(!h.screen->findChild<CustomerFormDialog *>());

        // A point near the left edge of the tile, away from the edit button's rectangle.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, h.tile(0).topLeft() + QPoint(30, 20));
        QTRY_VERIFY(h.sheet());
        QVERIFY(h.sheet()->isVisible());
        QCOMPARE(h.sheet()->findChild<QLabel *>("name")->text(), QStringLiteral("Ann"));
        QVERIFY(!h.screen->findChild<CustomerFormDialog *>());
    }

    // A Qt style can make views activate an item on a single click, and a click may then emit both
    // clicked and activated. The four gestures therefore run under both styles, eight rows in all,
    // and must lead to one action each time.
    void oneGestureOneAction_data()
    {
        QTest::addColumn<bool>("singleClickStyle");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("opens");
        QTest::addColumn<int>("edits");
        for (const bool single : {false, true}) {
            const char *style = single ? "single-click style" : "default style";
            QTest::addRow("%s: click on a tile", style) << single << "tile" << 1 << 0;
            QTest::addRow("%s: click on its edit button", style) << single << "edit" << 0 << 1;
            QTest::addRow("%s: Enter", style) << single << "enter" << 1 << 0;
            QTest::addRow("%s: Space", style) << single << "space" << 1 << 0;
        }
    }
    void oneGestureOneAction()
    {
        QFETCH(bool, singleClickStyle);
        QFETCH(QString, gesture);
        QFETCH(int, opens);
        QFETCH(int, edits);
        SingleClickStyle style; // outlives the list that uses it
        ScreenHarness h = ScreenHarness::withRows({customer("1", "Ann"), customer("2", "Bo")});
        // Set before the spies are created and the gesture is made, so that the whole gesture runs
        // under the chosen style. setStyle() does not take ownership.
        if (singleClickStyle)
            h.list()->setStyle(&style);
        QSignalSpy opened(h.list(), &CustomerListView::openRequested);
        QSignalSpy edited(h.list(), &CustomerListView::editRequested);
        QWidget *viewport = h.list()->viewport();
        if (gesture == "tile") {
            QTest::mouseClick(viewport, Qt::LeftButton, {}, h.tile(1).topLeft() + QPoint(30, 20));
        } else if (gesture == "edit") {
            QTest::mouseClick(viewport, Qt::LeftButton, {}, CustomerTileDelegate::editButtonRect(h.tile(1)).center());
        } else {
            h.list()->setFocus();
            // Keys act on the current item, which has to be set by hand because no mouse click has
            // chosen one.
            h.list()->setCurrentIndex(h.screen->model()->index(1));
            QTest::keyClick(h.list(), gesture == "space" ? Qt::Key_Space : Qt::Key_Return);
        }
        QCOMPARE(opened.size(), opens);
        QCOMPARE(edited.size(), edits);
        // The signal carries the whole row, so its name shows that the gesture reached the second
        // tile.
        if (opens)
            QCOMPARE(opened.at(0).at(0).value<Row>().value("name").toString(), QStringLiteral("Bo"));
        // The screen acts once: one sheet, or the form and no sheet.
        QTRY_COMPARE(h.screen->findChildren<CustomerInfoSheet *>().size(), opens);
        QTRY_COMPARE(h.screen->findChildren<CustomerFormDialog *>().size(), edits);
        // The retrying comparisons pass as soon as the count is right once. Waiting a little and
        // counting again catches a second sheet or form that opens late.
        QTest::qWait(50);
        QCOMPARE(h.screen->findChildren<CustomerInfoSheet *>().size(), opens);
        QCOMPARE(h.screen->findChildren<CustomerFormDialog *>().size(), edits);
        for (CustomerFormDialog *form : h.screen->findChildren<CustomerFormDialog *>())
            form->reject();
    }

    void floatingButtonOpensAnEmptyForm()
    {
        ScreenHarness h = ScreenHarness::withRows({customer("1", "Ann")});
        auto *button = h.screen->findChild<QToolButton *>("newCustomerButton");
        QCOMPARE(button->toolTip(), QStringLiteral("New Customer"));
        button->click();
        QTRY_VERIFY(h.screen->findChild<CustomerFormDialog *>());
        auto *form = h.screen->findChild<CustomerFormDialog *>();
        QVERIFY(!form->isEdit());
        QCOMPARE(form->findChild<QLabel *>("title")->text(), QStringLiteral("New Customer"));
        form->reject();
    }

    void sheetEditAndProfileCloseTheSheetFirst()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        // The rows are fixed, but the form and the profile page get a real signed-in client to
        // work with.
        ScreenHarness h({override(backendClientProvider, user.client.get()),
                   overrideWith(customersProvider, [](Ref &) {
                       return fixedStream({customer("c-1", "Ann", {{"is_company", true}})});
                   })});
        QWidget *viewport = h.list()->viewport();
        // A failed check inside the lambda leaves only the lambda, so the steps after openSheet()
        // still run.
        const auto openSheet = [&] {
            QTest::mouseClick(viewport, Qt::LeftButton, {}, h.tile(0).topLeft() + QPoint(30, 20));
            QTRY_VERIFY(h.sheet());
        };

        openSheet();
        h.sheet()->findChild<QToolButton *>("editButton")->click();
        QTRY_VERIFY(h.screen->findChild<CustomerFormDialog *>());
        // The form must come up and the sheet must be gone, so the two do not stay stacked.
        QTRY_VERIFY(!h.sheet());
        auto *form = h.screen->findChild<CustomerFormDialog *>();
        // The row has is_company set to true, and the form opened from the sheet must take that
        // over and label the name field for a company.
        QCOMPARE(form->findChild<LabeledTextField *>("name")->label(), QStringLiteral("Company Name *"));
        form->reject();
        QTRY_VERIFY(!h.screen->findChild<CustomerFormDialog *>());

        // The router comes from the same container as the screen, so it sees the navigation that
        // the sheet starts.
        const std::shared_ptr<Router> router = h.container.read(routerProvider);
        const QString before = router->currentLocation();
        openSheet();
        h.sheet()->findChild<QPushButton *>("viewProfileButton")->click();
        // The last part of the path is the id of the row, here "c-1".
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/customers/c-1"));
        QTRY_VERIFY(!h.sheet());
        router->pop();
        // Popping returns to the location noted before the sheet was opened, so the profile was
        // pushed on top of it and did not replace it.
        QCOMPARE(router->currentLocation(), before);

        openSheet();
        h.sheet()->findChild<QToolButton *>("closeButton")->click();
        QTRY_VERIFY(!h.sheet());
        QVERIFY(!h.screen->findChild<CustomerFormDialog *>());
    }

    // Which rows and sections the sheet shows, in order, with their values as stored.
    void sheetShowsWhatIsPresent_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QStringList>("shown"); // "Section" and "Label=value", in order
        QTest::addColumn<QStringList>("buttons");
        // The CONTACT heading appears even when there is nothing to list under it, while the other
        // sections need at least one value.
        QTest::newRow("nothing but a name") << QVariantMap{{"name", "Ann"}} << QStringList{"CONTACT"} << QStringList{};
        // The order is the sheet's own: a QVariantMap sorts its keys, which would put phone before
        // secondary_email, yet both addresses come first here.
        QTest::newRow("contact in its order")
            << QVariantMap{{"name", "Ann"}, {"website", "ann.example"}, {"phone", "555"}, {"secondary_phone", "556"},
                           {"email", "a@x.com"}, {"secondary_email", "b@x.com"}}
            << QStringList{"CONTACT", "Email=a@x.com", "Alt Email=b@x.com", "Phone=555", "Alt Phone=556",
                           "Website=ann.example"}
            << QStringList{"emailButton", "callButton"};
        // An empty part is left out together with its separator, so city and country give "Gent,
        // Belgium" with no leading comma.
        QTest::newRow("present address parts only")
            << QVariantMap{{"name", "Ann"}, {"city", "Gent"}, {"country", "Belgium"}, {"address_line1", ""}}
            << QStringList{"CONTACT", "ADDRESS", "Address=Gent, Belgium"} << QStringList{};
        QTest::newRow("only a source")
            << QVariantMap{{"name", "Ann"}, {"source", "referral"}} << QStringList{"CONTACT", "OTHER", "Source=referral"}
            << QStringList{};
        // Only an empty text counts as absent. Two blanks in phone still give a row and a call
        // button, and the birthday is shown as stored, without formatting.
        QTest::newRow("blanks count as present")
            << QVariantMap{{"name", "Ann"}, {"phone", "  "}, {"tags", " "}, {"birthday", "1990-05-03"}, {"notes", " hi "}}
            << QStringList{"CONTACT", "Phone=  ", "OTHER", "Birthday=1990-05-03", "Tags= ", "NOTES"}
            << QStringList{"callButton"};
        // The number 5 could be converted to text, but values of another type are treated as
        // missing, so it gives neither a row nor a button.
        QTest::newRow("non-text values are absent")
            << QVariantMap{{"name", "Ann"}, {"email", QVariant::fromValue(nullptr)}, {"phone", 5}}
            << QStringList{"CONTACT"} << QStringList{};
    }

    void sheetShowsWhatIsPresent()
    {
        QFETCH(QVariantMap, row);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, buttons);
        QWidget window;
        window.resize(600, 900);
        window.show();
        RecordingUrlLauncher launcher;
        auto *sheet = new CustomerInfoSheet(row, launcher, &window);
        sheet->open();
        QStringList seen;
        for (QWidget *w : sheet->findChildren<QWidget *>()) {
            if (w->objectName().startsWith("section:"))
                seen << static_cast<QLabel *>(w)->text();
            else if (w->objectName().startsWith("row:"))
                seen << w->objectName().mid(4) + '=' + w->findChild<QLabel *>("value")->text();
        }
        QCOMPARE(seen, shown);
        QStringList present;
        for (const char *name : {"emailButton", "callButton"})
            if (sheet->findChild<QPushButton *>(name))
                present << QLatin1String(name);
        QCOMPARE(present, buttons);
        // The text of the notes is not in a "row:" widget, so the loop above sees just its heading
        // and the body is compared here, blanks included.
        if (row.contains("notes"))
            QCOMPARE(sheet->findChild<QLabel *>("notes")->text(), row.value("notes").toString());
        QVERIFY(sheet->findChild<QPushButton *>("viewProfileButton"));
    }

    // The links the sheet opens: the stored value is the link's path, so it can
    // add no parameters; a website only when it ends up an http(s) address.
    void sheetLinks_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("opened"); // empty: nothing is opened
        QTest::newRow("mail") << "email" << "ann@x.com" << "mailto:ann@x.com";
        // The question mark is encoded as %3F, so the text after it stays part of the address and
        // cannot add a cc. The & and = may stand unencoded in a path.
        QTest::newRow("mail with query characters") << "email" << "a?cc=b@x.com&body=hi" << "mailto:a%3Fcc=b@x.com&body=hi";
        QTest::newRow("phone") << "phone" << "+32 9 123 45 67" << "tel:+32%209%20123%2045%2067";
        QTest::newRow("phone with query characters") << "phone" << "555?x=1#y" << "tel:555%3Fx=1%23y";
        QTest::newRow("website with scheme") << "website" << "http://ann.example/a?b=1" << "http://ann.example/a?b=1";
        QTest::newRow("website without scheme") << "website" << "ann.example" << "https://ann.example";
        QTest::newRow("upper-case scheme gets https in front") << "website" << "HTTP://ann.example"
                                                               << "https://http//ann.example";
        QTest::newRow("script link") << "website" << "javascript:alert(1)" << "";
        // The text passes a check for a leading "http" but has no host, so the finished address
        // has to be checked as well.
        QTest::newRow("begins with http but is no web address") << "website" << "http:ann" << "";
        // The same prefix turns "file" into a host name, so the link points to the web and no
        // local file is opened.
        QTest::newRow("a file link becomes a web address") << "website" << "file:///etc/passwd" << "https://file///etc/passwd";
    }

    void sheetLinks()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, opened);
        QWidget window;
        window.resize(600, 900);
        window.show();
        RecordingUrlLauncher launcher;
        auto *sheet = new CustomerInfoSheet({{"name", "Ann"}, {column, value}}, launcher, &window);
        sheet->open();
        if (column == "email")
            sheet->findChild<QPushButton *>("emailButton")->click();
        else if (column == "phone")
            sheet->findChild<QPushButton *>("callButton")->click();
        else
            QTest::mouseClick(sheet->findChild<QWidget *>("row:Website")->findChild<QLabel *>("value"), Qt::LeftButton);
        if (opened.isEmpty()) {
            QVERIFY(launcher.opened().isEmpty());
            return;
        }
        QCOMPARE(launcher.opened().size(), 1);
        const QUrl url = launcher.opened().first();
        // Compared in encoded form, because the default form of toString() could hide whether a
        // character was escaped.
        QCOMPARE(url.toString(QUrl::FullyEncoded), opened);
        if (column != "website") {
            // path() decodes the escapes, so it must give back the stored value unchanged:
            // "tel:555%3Fx=1%23y" has the path "555?x=1#y", with no query and no fragment.
            QCOMPARE(url.path(), value);
            QVERIFY(!url.hasQuery() && !url.hasFragment());
        }
    }
};

// Q_OBJECT is used in a class defined in this source file, so the moc output has to be included
// here, after the class.
VORMELD_TEST_MAIN(TestCustomersScreen)
#include "tst_customers_screen.moc"
