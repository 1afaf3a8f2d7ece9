// The invoice form against the local backend: its defaults and the loading of
// a stored invoice, the customer link, totals that follow the keys, what a save
// sends and which reminder it leaves, and what a failing save keeps.

#include "data/repositories/customer_repository.h"
#include "features/conversations/customer_picker.h"
#include "features/invoices/invoice_form_parts.h"
#include "features/invoices/invoice_form_screen.h"
#include "invoice_rows.h"
#include "invoices_harness.h"
#include "platform/backend/json.h"
#include "platform/format/date_format.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/date_picker.h"
#include "ui/widgets/error_box.h"
#include "ui/widgets/labeled_text_field.h"
#include "support/test_main.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Reads the date and time in the machine's own zone, so an expected reminder such as nine o'clock
// on 19 March means nine o'clock wherever the test runs.
QDateTime local(QDate date, QTime time)
{
    return QDateTime(date, time, Qt::LocalTime);
}

// The JSON body of a request as one row (the first of a list).
Row bodyOf(const ProxiedRequest &request)
{
    // An empty list yields an empty row instead of an out-of-range access. A key that is absent
    // from the row reads as null, so where absence and null must differ, test contains() as well.
    const QVariant parsed = json::parse(request.body);
    return parsed.typeId() == QMetaType::QVariantList ? parsed.toList().value(0).toMap() : parsed.toMap();
}

// All the rows of a request body. A body that is one object comes back as a list of one, so a test
// can count rows whichever shape was sent.
QVariantList bodyList(const ProxiedRequest &request)
{
    const QVariant parsed = json::parse(request.body);
    return parsed.typeId() == QMetaType::QVariantList ? parsed.toList() : QVariantList{parsed};
}

// A form page over a proxied client of the fixture's first user, pushed over
// the invoice list so that leaving pops back to it.
struct Form
{
    // The order of these members matters. The app is built from the client, and the form from the
    // app's container with the window as its parent. On the way out the window goes first and
    // deletes the form while the container and the client still exist.
    ProxiedClient client;
    InvoicesApp app;
    QWidget window;
    InvoiceFormScreen *form;

    Form(BackendFixture &f, std::optional<QString> id)
        : client(f, &f.user()), app(f, *client.client), form(new InvoiceFormScreen(app.container, id, &window))
    {
        // The form is constructed directly above, so its route is pushed separately. The tests
        // tell that the page has left by currentLocation() going back from this route to
        // /invoices.
        app.router->push(id ? QStringLiteral("/invoices/") + *id + QStringLiteral("/edit")
                            : QStringLiteral("/invoices/new"));
        // isVisible() is true only if the parents are shown too, so the visibility checks need the
        // window on screen. The window is given no layout here, which is why the form gets its
        // size explicitly.
        window.resize(700, 1400);
        form->resize(700, 1400);
        window.show();
    }

    // Turns the event loop until the form has its data. Call it before reading or typing into
    // fields, but not where the load is meant to fail, because the form then goes on reporting
    // that it is loading.
    void waitLoaded() const { QTRY_VERIFY(!form->isLoading()); }
    // The accessors here look widgets up by object name and type at each call and use the result
    // directly, so each name must match one the form sets.
    QLineEdit *field(const char *name) const { return form->findChild<LabeledTextField *>(name)->lineEdit(); }
    QString error(const char *name) const { return form->findChild<LabeledTextField *>(name)->error(); }
    QLineEdit *amount(const char *name) const { return form->findChild<QLineEdit *>(name); }
    QString text(const char *name) const { return form->findChild<QLabel *>(name)->text(); }
    QPushButton *button(const char *name) const { return form->findChild<QPushButton *>(name); }
    QComboBox *status() const { return form->findChild<QComboBox *>("status"); }
    QString errorBox() const { return form->findChild<ErrorBox *>("errorBox")->text(); }
    CustomerLinkBar *link() const { return form->findChild<CustomerLinkBar *>("customerLink"); }
    // Fetched anew at each call, so after a row is removed an index means the row now at that
    // place. The index must be within lines().
    LineItemRow *line(int i) const { return form->lines().at(i); }
    void setLine(int i, const QString &description, const QString &quantity, const QString &price) const
    {
        // setText() emits textChanged but not textEdited. The tests read the totals straight after
        // this call, so they hold only while the form recalculates on textChanged and without
        // delay.
        line(i)->description()->lineEdit()->setText(description);
        line(i)->quantity()->lineEdit()->setText(quantity);
        line(i)->unitPrice()->lineEdit()->setText(price);
    }
    void pickDate(const char *button, QDate date) const
    {
        // The parameter hides the method of the same name, hence this->.
        this->button(button)->click();
        DatePicker *picker = nullptr;
        // The picker is found as a child of the form once the click has opened it. The inner
        // parentheses mark the assignment inside the condition as intended.
        QTRY_VERIFY((picker = form->findChild<DatePicker *>()));
        picker->calendar()->setSelectedDate(date);
        picker->accept();
        // Waits until the picker is no longer a child of the form, so a second pick cannot find
        // the old one.
        QTRY_VERIFY(!form->findChild<DatePicker *>());
    }
    // Saves and waits until the page left or the save failed.
    void save() const
    {
        // Noted before the click so that a change can be seen afterwards. A form that fails its
        // own checks never starts saving, so the wait ends at once; a save that succeeds may end
        // it by leaving the page. The form itself belongs to the window and can still be read
        // then.
        const QString location = app.router->currentLocation();
        button("saveButton")->click();
        QTRY_VERIFY(!form->isSaving() || app.router->currentLocation() != location);
    }
    QList<ProxiedRequest> requests(const char *method, const char *table) const
    {
        return client.requests(method, table);
    }
};

} // namespace

// Every test but the date picker one starts its own BackendFixture, so stored invoices, numbers
// and counts never carry over from one test to the next. A slot ending in _data supplies the rows
// for the slot of the same name, which runs once for each row.
class TestInvoiceForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newFormStartsAfterTheNewestNumber()
    {
        BackendFixture f;
        createInvoice(f, QStringLiteral("INV-009"));
        Form p(f, std::nullopt);
        // Checked before the event loop has turned, so no answer can have arrived: the form has to
        // report loading, and hide its save button, from construction on.
        QVERIFY(p.form->isLoading());
        QVERIFY(!p.button("saveButton")->isVisible());
        p.waitLoaded();
        // The proposal is the stored number plus one with its zero padding kept: INV-009 gives
        // INV-010.
        QCOMPARE(p.field("invoiceNumber")->text(), QStringLiteral("INV-010"));
        QCOMPARE(p.form->lines().size(), 1);
        QCOMPARE(p.line(0)->description()->lineEdit()->text(), QString());
        QCOMPARE(p.line(0)->quantity()->lineEdit()->text(), QStringLiteral("1"));
        QCOMPARE(p.line(0)->unitPrice()->lineEdit()->text(), QStringLiteral("0"));
        QCOMPARE(p.status()->currentText(), QStringLiteral("Draft"));
        // Today comes from the fixture's clock and is turned into local time before the date is
        // taken, because near midnight the UTC date and the local date differ.
        QCOMPARE(p.button("issueDate")->text(), formatDate(f.clock().now().toLocalTime().date(), u"MMM d, yyyy"));
        QCOMPARE(p.button("dueDate")->text(), QStringLiteral("Tap to set"));
        QCOMPARE(p.button("saveButton")->text(), QStringLiteral("Create"));
        QCOMPARE(p.text("totalValue"), QStringLiteral("$0.00"));

        p.form->findChild<QToolButton *>("backButton")->click();
        QCOMPARE(p.app.router->currentLocation(), QStringLiteral("/invoices"));
    }

    void editLoadsTheStoredInvoiceAndSavesWhatItShows()
    {
        BackendFixture f;
        // The customer is named Ann while the invoice below says Ann Lee. The link text is later
        // expected to read "Linked: Ann Lee", which shows that it takes the name from the invoice
        // and not from the customer record.
        const QString customerId =
            runTask(CustomerRepository(*f.user().client, f.clock()).createCustomer({.name = QStringLiteral("Ann")}))
                .value("id")
                .toString();
        InvoiceValues values = invoiceValues("Ann Lee", "on hold");
        values.customerEmail = QStringLiteral("ann@example.com");
        values.customerId = customerId;
        values.taxRate = *Decimal::fromDouble(8.5);
        values.dueDate = QDate(2026, 3, 20);
        values.notes = QStringLiteral("Net 30");
        // The second item has neither quantity nor price. The form is expected to show these as 1
        // and 0, and to save the 1 it showed.
        const QString id = createInvoice(f, QStringLiteral("INV-004"), values,
                                         {item("Tile", 2, 19.99), item("Felt", QVariant(), QVariant())});
        // Puts a null discount straight into the table, so that the form has to open it as 0.
        runTask(f.user().client->from("invoices").update({{"discount", QVariant()}}).eq("id", id).execute());

        Form p(f, id);
        p.waitLoaded();
        QCOMPARE(p.button("saveButton")->text(), QStringLiteral("Save"));
        QCOMPARE(p.field("customerName")->text(), QStringLiteral("Ann Lee"));
        QCOMPARE(p.field("customerEmail")->text(), QStringLiteral("ann@example.com"));
        QCOMPARE(p.field("invoiceNumber")->text(), QStringLiteral("INV-004"));
        QCOMPARE(p.amount("taxRate")->text(), QStringLiteral("8.5"));
        QCOMPARE(p.amount("discount")->text(), QStringLiteral("0"));
        QCOMPARE(p.form->findChild<QPlainTextEdit *>("notes")->toPlainText(), QStringLiteral("Net 30"));
        QCOMPARE(p.button("issueDate")->text(), QStringLiteral("Mar 1, 2026"));
        QCOMPARE(p.button("dueDate")->text(), QStringLiteral("Mar 20, 2026"));
        // A status another program wrote is one more entry, capitalised and chosen.
        QCOMPARE(p.status()->currentText(), QStringLiteral("On hold"));
        // Five statuses are always offered, and the stored "on hold" makes the sixth.
        QCOMPARE(p.status()->count(), 6);
        QCOMPARE(p.form->lines().size(), 2);
        QCOMPARE(p.line(0)->quantity()->lineEdit()->text(), QStringLiteral("2"));
        QCOMPARE(p.line(0)->unitPrice()->lineEdit()->text(), QStringLiteral("19.99"));
        QCOMPARE(p.line(1)->quantity()->lineEdit()->text(), QStringLiteral("1"));
        QCOMPARE(p.line(1)->unitPrice()->lineEdit()->text(), QStringLiteral("0"));
        QCOMPARE(p.text("linkedText"), QStringLiteral("Linked: Ann Lee"));

        // Unlinking keeps the typed name and address.
        p.form->findChild<QToolButton *>("unlinkButton")->click();
        QVERIFY(p.button("linkCustomerButton")->isVisible());
        QCOMPARE(p.form->linkedCustomerId(), std::nullopt);
        QCOMPARE(p.field("customerName")->text(), QStringLiteral("Ann Lee"));
        QCOMPARE(p.field("customerEmail")->text(), QStringLiteral("ann@example.com"));

        // Three kinds of input that saving tidies up: an emptied address and notes of blanks both
        // become null, and the padded number is trimmed to INV-100.
        p.field("customerEmail")->clear();
        p.form->findChild<QPlainTextEdit *>("notes")->setPlainText(QStringLiteral("  "));
        p.field("invoiceNumber")->setText(QStringLiteral(" INV-100 "));
        p.save();
        QCOMPARE(p.app.router->currentLocation(), QStringLiteral("/invoices"));

        const Row patch = bodyOf(p.requests("PATCH", "invoices").last());
        QCOMPARE(patch.value("invoice_number").toString(), QStringLiteral("INV-100"));
        // The entry reads "On hold", but the value sent back is the stored spelling, so opening
        // and saving an invoice does not alter a status the form does not know.
        QCOMPARE(patch.value("status").toString(), QStringLiteral("on hold"));
        // A PATCH leaves columns it does not mention as they were, so clearing one takes an
        // explicit null. A missing key would also read as null here, which is why contains() is
        // tested too.
        for (const char *cleared : {"customer_email", "customer_id", "notes"}) {
            QVERIFY2(patch.contains(cleared) && patch.value(cleared).isNull(), cleared);
        }
        const Row stored = runTask(InvoiceRepository(*f.user().client, f.clock()).fetchInvoice(id));
        QCOMPARE(stored.value("invoice_number").toString(), QStringLiteral("INV-100"));
        QCOMPARE(stored.value("items").toList().size(), 2);
        QCOMPARE(stored.value("items").toList().at(1).toMap().value("quantity").toDouble(), 1.0);
        // Not paid or cancelled, with a due date: reminded at nine the day before.
        QTRY_COMPARE(p.app.reminderClock.nextDue(), local(QDate(2026, 3, 19), QTime(9, 0)));
    }

    void loadFailureShowsTheErrorAndKeepsTheWayBack()
    {
        BackendFixture f;
        // A well-formed id that no stored invoice has, so it is the load that fails and not the
        // parsing of the id.
        Form p(f, QStringLiteral("00000000-0000-4000-8000-000000000000"));
        QTRY_VERIFY(p.form->findChild<QLabel *>("errorText"));
        QVERIFY(p.text("errorText").startsWith(QStringLiteral("Error: ")));
        // A failed load leaves the form in its loading state, and that keeps the save button
        // hidden: an invoice that was never read cannot be overwritten with blank fields.
        QVERIFY(p.form->isLoading());
        QVERIFY(!p.button("saveButton")->isVisible());
        p.form->findChild<QToolButton *>("backButton")->click();
        QCOMPARE(p.app.router->currentLocation(), QStringLiteral("/invoices"));
    }

    void customerPickerMatchesAndFills()
    {
        BackendFixture f;
        const CustomerRepository customers(*f.user().client, f.clock());
        runTask(customers.createCustomer({.name = QStringLiteral("Anna")}));
        runTask(customers.createCustomer({.name = QStringLiteral("Bob")}));
        runTask(customers.createCustomer({.name = QStringLiteral("Dan"), .email = QStringLiteral("dan@example.com")}));
        Form p(f, std::nullopt);
        p.waitLoaded();
        p.button("linkCustomerButton")->click();
        CustomerPicker *picker = p.link()->picker();
        QVERIFY(picker->isVisible());
        // The customers come from the backend, so the full list is waited for before typing. The
        // narrowed list below is read without waiting, so filtering has to work on what is already
        // loaded.
        QTRY_COMPARE(p.link()->matches().size(), 3);
        // Matching ignores case and looks inside the name: "AN" finds Anna and Dan but not Bob.
        QTest::keyClicks(picker->searchField(), "AN");
        QStringList names;
        for (const Row &row : p.link()->matches())
            names << row.value("name").toString();
        QCOMPARE(names, (QStringList{"Anna", "Dan"}));
        QVERIFY(picker->list()->height() <= 130);

        // Dan was stored with an address; the one typed before is replaced.
        p.field("customerEmail")->setText(QStringLiteral("old@example.com"));
        QListView *list = picker->list();
        // An item view takes its mouse events on the viewport, and visualRect() is in viewport
        // coordinates, so the click has to go there. Row 1 is Dan, the second of the two matches.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
        QCOMPARE(p.field("customerName")->text(), QStringLiteral("Dan"));
        QCOMPARE(p.field("customerEmail")->text(), QStringLiteral("dan@example.com"));
        QCOMPARE(p.text("linkedText"), QStringLiteral("Linked: Dan"));
        QVERIFY(!picker->isVisible());
        QCOMPARE(picker->searchField()->text(), QString());
        QVERIFY(p.form->linkedCustomerId().has_value());
    }

    void pickingACustomerWithoutAddressEmptiesTheEmail()
    {
        BackendFixture f;
        runTask(CustomerRepository(*f.user().client, f.clock()).createCustomer({.name = QStringLiteral("Zoe")}));
        Form p(f, std::nullopt);
        p.waitLoaded();
        p.field("customerEmail")->setText(QStringLiteral("old@example.com"));
        p.button("linkCustomerButton")->click();
        QTRY_COMPARE(p.link()->matches().size(), 1);
        // Emits the picker's signal in place of a click, so this test covers only how the form
        // responds. The old address has to go, or Zoe's invoice would carry someone else's.
        emit p.link()->picker()->customerPicked(p.link()->matches().first());
        QCOMPARE(p.field("customerEmail")->text(), QString());
        QCOMPARE(p.field("customerName")->text(), QStringLiteral("Zoe"));
    }

    // Each shown figure is rounded once, half away from zero, and the totals add
    // the shown figures: 1.5 × $0.15 is $0.225, shown and counted as $0.23.
    void totalsAreTheShownCents()
    {
        BackendFixture f;
        Form p(f, std::nullopt);
        p.waitLoaded();
        p.setLine(0, QStringLiteral("Stamps"), QStringLiteral("1.5"), QStringLiteral("0.15"));
        // Tax is taken from the rounded subtotal: 12.5% of $0.23 is $0.02875, shown as $0.03, and
        // the total is 0.23 + 0.03 = $0.26. Carrying the unrounded $0.225 through would give
        // $0.253125, or $0.25, which would not match the figures above it.
        p.amount("taxRate")->setText(QStringLiteral("12.5"));
        QCOMPARE(p.line(0)->findChild<QLabel *>("lineTotal")->text(), QStringLiteral("$0.23"));
        QCOMPARE(p.text("subtotalValue"), QStringLiteral("$0.23"));
        QCOMPARE(p.text("taxValue"), QStringLiteral("$0.03"));
        QCOMPARE(p.text("totalValue"), QStringLiteral("$0.26"));

        // The 12.5% rate still applies. 5 × 183.32 is 916.60, and its tax of 114.575 is an exact
        // half cent that must go up to 114.58. The discount comes off after tax: 916.60 + 114.58 -
        // 2.65 = 1,028.53. Taxing the discounted amount would give 114.24 instead.
        p.setLine(0, QStringLiteral("Parts"), QStringLiteral("5"), QStringLiteral("183.32"));
        p.amount("discount")->setText(QStringLiteral("2.65"));
        QCOMPARE(p.text("subtotalValue"), QStringLiteral("$916.60"));
        QCOMPARE(p.text("taxValue"), QStringLiteral("$114.58"));
        QCOMPARE(p.text("totalValue"), QStringLiteral("$1,028.53"));
    }

    // Stored items as another program may have left them open as the invoice
    // page counts them, and save so: an unreadable quantity is 1, never 0, and a
    // unit price keeps its decimals (1000 × $0.155 is $155.00).
    void storedItemsOpenAsThePageCountsThem_data()
    {
        // The raw values are QVariant so that a row can hold a number, a text or nothing, just as
        // the JSON reply may.
        QTest::addColumn<QVariant>("quantity");
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QString>("quantityShown");
        QTest::addColumn<QString>("priceShown");
        QTest::addColumn<QString>("lineTotal");
        QTest::addColumn<double>("savedQuantity");
        QTest::addColumn<double>("savedPrice");
        // Only the line total is rounded. Rounding the price to $0.16 first would make this line
        // $160.00.
        QTest::newRow("sub-cent price") << QVariant(1000) << QVariant(0.155) << "1000" << "0.155" << "$155.00"
                                        << 1000.0 << 0.155;
        // Numbers held as text are read as numbers: 2.5 × 19.99 is 49.975, which rounds to $49.98.
        QTest::newRow("text of a number") << QVariant("2.5") << QVariant("19.99") << "2.5" << "19.99" << "$49.98" << 2.5
                                          << 19.99;
        QTest::newRow("unreadable quantity") << QVariant("two") << QVariant(5) << "1" << "5" << "$5.00" << 1.0 << 5.0;
        QTest::newRow("missing quantity") << QVariant() << QVariant(5) << "1" << "5" << "$5.00" << 1.0 << 5.0;
        // A price that cannot be read falls back to 0, unlike a quantity, which falls back to 1: 3
        // × 0 is $0.00.
        QTest::newRow("unreadable price") << QVariant(3) << QVariant("n/a") << "3" << "0" << "$0.00" << 3.0 << 0.0;
    }
    void storedItemsOpenAsThePageCountsThem()
    {
        QFETCH(QVariant, quantity);
        QFETCH(QVariant, price);
        QFETCH(QString, quantityShown);
        QFETCH(QString, priceShown);
        QFETCH(QString, lineTotal);
        QFETCH(double, savedQuantity);
        QFETCH(double, savedPrice);
        BackendFixture f;
        // The row in the database is an ordinary one. The odd values exist only in the reply
        // substituted below, until the form saves them.
        const QString id = createInvoice(f, QStringLiteral("INV-004"), invoiceValues("Ann"), {item("Bolts", 1, 1)});
        Form p(f, id);
        QVariantMap row = item("Bolts", quantity, price);
        row.insert("id", "00000000-0000-4000-8000-000000000001");
        row.insert("invoice_id", id);
        row.insert("created_at", "2026-03-01T09:00:00Z");
        const QByteArray stored = QJsonDocument(QJsonArray{QJsonObject::fromVariantMap(row)}).toJson();
        // Has to be in place before waitLoaded(), which is when the form receives its items. Only
        // the reading of items is answered here; nullopt lets every other request go on to the
        // backend.
        p.client.proxy->answerIf = [stored](const ProxiedRequest &r) -> std::optional<QByteArray> {
            if (r.line() == "GET /rest/v1/invoice_items")
                return HoldingProxy::jsonReply(200, stored);
            return std::nullopt;
        };
        p.waitLoaded();
        // Removes the substitute reply, so that the save works against the real backend.
        p.client.proxy->answerIf = {};
        QCOMPARE(p.line(0)->quantity()->lineEdit()->text(), quantityShown);
        QCOMPARE(p.line(0)->unitPrice()->lineEdit()->text(), priceShown);
        QCOMPARE(p.line(0)->findChild<QLabel *>("lineTotal")->text(), lineTotal);
        QCOMPARE(p.text("subtotalValue"), lineTotal);
        p.save();
        const Row saved = runTask(InvoiceRepository(*f.user().client, f.clock()).fetchInvoice(id))
                              .value("items")
                              .toList()
                              .value(0)
                              .toMap();
        QCOMPARE(saved.value("quantity").toDouble(), savedQuantity);
        QCOMPARE(saved.value("unit_price").toDouble(), savedPrice);
    }

    void totalsFollowEveryKeystroke()
    {
        BackendFixture f;
        Form p(f, std::nullopt);
        p.waitLoaded();
        p.setLine(0, QStringLiteral("Work"), QStringLiteral("2"), QStringLiteral("19.99"));
        QCOMPARE(p.line(0)->findChild<QLabel *>("lineTotal")->text(), QStringLiteral("$39.98"));
        // With no tax rate the tax line is hidden; it appears once a rate is typed. isVisibleTo()
        // asks about the label relative to the form, whatever the state of the window.
        QVERIFY(!p.form->findChild<QWidget *>("taxLabel")->isVisibleTo(p.form));
        // 10% of $39.98 is $3.998, shown as $4.00, so the total is 39.98 + 4.00 - 5.00 = $38.98.
        p.amount("taxRate")->setText(QStringLiteral("10"));
        p.amount("discount")->setText(QStringLiteral("5"));
        QCOMPARE(p.text("subtotalValue"), QStringLiteral("$39.98"));
        QCOMPARE(p.text("taxLabel"), QStringLiteral("Tax (10%)"));
        QCOMPARE(p.text("taxValue"), QStringLiteral("$4.00"));
        QCOMPARE(p.text("discountValue"), QStringLiteral("- $5.00"));
        QCOMPARE(p.text("totalValue"), QStringLiteral("$38.98"));
        QVERIFY(p.form->findChild<QWidget *>("taxLabel")->isVisibleTo(p.form));

        // A cleared quantity counts 0 here but is saved as 1.
        p.line(0)->quantity()->lineEdit()->clear();
        QCOMPARE(p.line(0)->findChild<QLabel *>("lineTotal")->text(), QStringLiteral("$0.00"));
        QCOMPARE(p.form->subtotal(), Money());
        QCOMPARE(p.form->itemMaps().first().value("quantity").toDouble(), 1.0);

        // A line of blanks counts in the totals but is not among the items.
        p.button("addItemButton")->click();
        p.setLine(1, QStringLiteral("   "), QStringLiteral("1"), QStringLiteral("5"));
        // The first line still counts 0 because its quantity is empty, so the whole subtotal is
        // the blank line's 1 × $5.00. itemMaps() holds what a save would send, and there only the
        // first line remains.
        QCOMPARE(p.form->subtotal(), Money::fromCents(500));
        QCOMPARE(p.form->itemMaps().size(), 1);
        QCOMPARE(p.line(1)->findChild<QLabel *>("itemTitle")->text(), QStringLiteral("Item 2"));
        // Removing the first row renumbers the rest: the former Item 2 becomes Item 1.
        p.line(0)->findChild<QToolButton *>("removeItemButton")->click();
        QCOMPARE(p.form->lines().size(), 1);
        QCOMPARE(p.line(0)->findChild<QLabel *>("itemTitle")->text(), QStringLiteral("Item 1"));
    }

    void invalidFormsSendNothing()
    {
        BackendFixture f;
        Form p(f, std::nullopt);
        p.waitLoaded();
        p.field("invoiceNumber")->setText(QStringLiteral("  "));
        // A described line with an empty quantity is stopped by the form's check, even though
        // itemMaps() would fill in 1 for it.
        p.setLine(0, QStringLiteral("Work"), QString(), QStringLiteral("5"));
        p.button("addItemButton")->click();
        // Without a description but worth 2 × 3 = 6, this line cannot be dropped silently as an
        // empty one, so it is marked instead.
        p.setLine(1, QString(), QStringLiteral("2"), QStringLiteral("3"));
        p.button("addItemButton")->click(); // blank with amount 0: dropped, not an error
        p.save();
        QCOMPARE(p.error("customerName"), QStringLiteral("Required"));
        QCOMPARE(p.error("invoiceNumber"), QStringLiteral("Required"));
        QCOMPARE(p.line(0)->quantity()->error(), QStringLiteral("Required"));
        QCOMPARE(p.line(1)->description()->error(), QStringLiteral("Required"));
        QCOMPARE(p.line(2)->description()->error(), QString());
        QCOMPARE(p.line(2)->quantity()->error(), QString());

        p.field("customerName")->setText(QStringLiteral("Ann"));
        p.field("invoiceNumber")->setText(QStringLiteral("INV-001"));
        // Each click takes the row out of lines() at once, which is what ends this loop. The next
        // row is then found at index 0.
        while (!p.form->lines().isEmpty())
            p.line(0)->findChild<QToolButton *>("removeItemButton")->click();
        p.save();
        // With no row left there is no field to mark, so this error goes into the form's error
        // box.
        QCOMPARE(p.errorBox(), QStringLiteral("Add at least one line item."));
        QVERIFY(p.requests("POST", "invoices").isEmpty());
        QCOMPARE(p.app.router->currentLocation(), QStringLiteral("/invoices/new"));
    }

    void createSendsTheInvoiceItsItemsAndSetsTheReminder_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("reminded");
        // The rows share one due date and differ only in status, so the status alone decides
        // whether a reminder is left.
        QTest::newRow("sent") << "sent" << true;
        QTest::newRow("paid") << "paid" << false;
        QTest::newRow("cancelled") << "cancelled" << false;
    }

    void createSendsTheInvoiceItsItemsAndSetsTheReminder()
    {
        QFETCH(QString, status);
        QFETCH(bool, reminded);
        BackendFixture f;
        Form p(f, std::nullopt);
        p.waitLoaded();
        p.field("customerName")->setText(QStringLiteral(" Ann "));
        p.field("customerEmail")->setText(QStringLiteral("  "));
        p.setLine(0, QStringLiteral(" Work "), QStringLiteral("2"), QStringLiteral("19.99"));
        // Adds an untouched row, which must not reach the backend: only one item is expected in
        // the request below.
        p.button("addItemButton")->click();
        p.amount("taxRate")->setText(QStringLiteral("10"));
        p.amount("discount")->setText(QStringLiteral("5"));
        // The entries carry the stored status as their data, so the lookup does not depend on the
        // capitalised text on display.
        p.status()->setCurrentIndex(p.status()->findData(status));
        p.pickDate("dueDate", QDate(2026, 3, 20));
        QCOMPARE(p.button("dueDate")->text(), QStringLiteral("Mar 20, 2026"));
        p.save();
        QCOMPARE(p.errorBox(), QString());
        QCOMPARE(p.app.router->currentLocation(), QStringLiteral("/invoices"));

        const Row sent = bodyOf(p.requests("POST", "invoices").first());
        QCOMPARE(sent.value("customer_name").toString(), QStringLiteral("Ann"));
        QVERIFY(sent.value("customer_email").isNull());
        QVERIFY(sent.value("customer_id").isNull());
        QVERIFY(sent.value("notes").isNull());
        // The proposed number, sent as it stood: with no invoice stored, numbering begins at
        // INV-001.
        QCOMPARE(sent.value("invoice_number").toString(), QStringLiteral("INV-001"));
        QCOMPARE(sent.value("status").toString(), status);
        QCOMPARE(sent.value("issue_date").toString(), toIsoDate(f.clock().now().toLocalTime().date()));
        QCOMPARE(sent.value("due_date").toString(), QStringLiteral("2026-03-20"));
        QCOMPARE(sent.value("tax_rate").toDouble(), 10.0);
        QCOMPARE(sent.value("discount").toDouble(), 5.0);
        const QVariantList items = bodyList(p.requests("POST", "invoice_items").first());
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().toMap().value("description").toString(), QStringLiteral("Work"));
        QCOMPARE(items.first().toMap().value("quantity").toDouble(), 2.0);
        QCOMPARE(items.first().toMap().value("unit_price").toDouble(), 19.99);

        // The reminder may be set after the page has left, so the count is waited for. Due on 20
        // March means a reminder on the 19th.
        QTRY_COMPARE(p.app.reminderClock.pendingCount(), reminded ? 1 : 0);
        if (reminded)
            QCOMPARE(p.app.reminderClock.nextDue(), local(QDate(2026, 3, 19), QTime(9, 0)));
    }

    void aPaidEditCancelsTheEarlierReminder()
    {
        BackendFixture f;
        InvoiceValues values = invoiceValues("Ann", "sent");
        values.dueDate = QDate(2026, 3, 20);
        const QString id = createInvoice(f, QStringLiteral("INV-001"), values, {item("Work", 1, 10)});
        Form p(f, id);
        p.waitLoaded();
        // createInvoice() only stores the invoice, so its reminder is scheduled by hand here. It
        // goes through the service in the app's own container and under the invoice's id, so that
        // the form's save can find and cancel it.
        runTask(p.app.container.read(notificationServiceProvider)
                    ->scheduleInvoiceDueReminder(id, QStringLiteral("INV-001"), QStringLiteral("Ann"), QDate(2026, 3, 20)));
        QCOMPARE(p.app.reminderClock.pendingCount(), 1);
        // The due date stays as it is, so only the change to paid can remove the reminder.
        p.status()->setCurrentIndex(p.status()->findData(QStringLiteral("paid")));
        p.save();
        QCOMPARE(p.app.router->currentLocation(), QStringLiteral("/invoices"));
        QTRY_COMPARE(p.app.reminderClock.pendingCount(), 0);
    }

    void failedSavesKeepEverythingTyped()
    {
        BackendFixture f;
        createInvoice(f, QStringLiteral("INV-009"));
        Form p(f, std::nullopt);
        p.waitLoaded();
        p.field("customerName")->setText(QStringLiteral("Ann"));
        // Replaces the proposed INV-010 with the number already stored, so that the first save
        // collides.
        p.field("invoiceNumber")->setText(QStringLiteral("INV-009"));
        p.setLine(0, QStringLiteral("Work"), QStringLiteral("2"), QStringLiteral("3"));
        p.form->findChild<QPlainTextEdit *>("notes")->setPlainText(QStringLiteral("Thanks"));
        // Run after each failed save: the typed values are still there, the save button is no
        // longer busy and the page has not left, so the user can correct and retry.
        const auto kept = [&p] {
            QCOMPARE(p.field("customerName")->text(), QStringLiteral("Ann"));
            QCOMPARE(p.line(0)->description()->lineEdit()->text(), QStringLiteral("Work"));
            QCOMPARE(p.form->findChild<QPlainTextEdit *>("notes")->toPlainText(), QStringLiteral("Thanks"));
            QVERIFY(!p.form->findChild<BusyButton *>("saveButton")->isBusy());
            QCOMPARE(p.app.router->currentLocation(), QStringLiteral("/invoices/new"));
        };

        // A number already used, said in plain words.
        p.save();
        QCOMPARE(p.errorBox(), QStringLiteral("Invoice number INV-009 is already used."));
        kept();

        // A failing items request: the error's text, and no invoice left behind.
        p.field("invoiceNumber")->setText(QStringLiteral("INV-010"));
        // The invoice itself is accepted and only its items fail, so the save breaks off halfway.
        // The error box is expected to show the message field of the reply.
        p.client.proxy->answerIf = [](const ProxiedRequest &r) -> std::optional<QByteArray> {
            if (r.line() == "POST /rest/v1/invoice_items")
                return HoldingProxy::jsonReply(500, R"({"message":"database is locked"})");
            return std::nullopt;
        };
        p.save();
        QCOMPARE(p.errorBox(), QStringLiteral("database is locked"));
        kept();
        // Read through the fixture's own client. Only INV-009 may be left, so the form has to have
        // taken back the invoice it had just created.
        const auto numbers = runTask(f.user().client->from("invoices").select("invoice_number").execute());
        QCOMPARE(numbers.size(), 1);

        // Trying again succeeds, once.
        p.client.proxy->answerIf = {};
        // Nothing is typed again. Had the half-saved INV-010 remained, this attempt would collide
        // with it; instead the table ends with two invoices, INV-009 and INV-010.
        p.save();
        QCOMPARE(p.app.router->currentLocation(), QStringLiteral("/invoices"));
        QCOMPARE(runTask(f.user().client->from("invoices").select("invoice_number").execute()).size(), 2);
    }

    void datePickerOpensOnItsDateWithinItsRange()
    {
        DatePicker inside(QDate(2026, 3, 20), QDate(2020, 1, 1), QDate(2030, 1, 1));
        QCOMPARE(inside.calendar()->minimumDate(), QDate(2020, 1, 1));
        QCOMPARE(inside.calendar()->maximumDate(), QDate(2030, 1, 1));
        QCOMPARE(inside.selectedDate(), QDate(2026, 3, 20));
        // A date outside the range widens the range instead of being moved into it: the minimum
        // drops to 1 May 2019, so an old stored date stays selected and is not changed just by
        // opening the picker.
        DatePicker before(QDate(2019, 5, 1), QDate(2020, 1, 1), QDate(2030, 1, 1));
        QCOMPARE(before.calendar()->minimumDate(), QDate(2019, 5, 1));
        QCOMPARE(before.selectedDate(), QDate(2019, 5, 1));
        // The same at the upper end: the maximum rises to 1 February 2031 to take in the date.
        DatePicker after(QDate(2031, 2, 1), QDate(2020, 1, 1), QDate(2030, 1, 1));
        QCOMPARE(after.calendar()->maximumDate(), QDate(2031, 2, 1));
        QCOMPARE(after.selectedDate(), QDate(2031, 2, 1));
    }
};

// Supplies main() for this test program. The include after it brings in the meta-object code,
// which a Q_OBJECT class defined in a .cpp file needs in the same file.
VORMELD_TEST_MAIN(TestInvoiceForm)
#include "tst_invoice_form.moc"
