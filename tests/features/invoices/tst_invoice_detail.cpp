// The invoice page against the local backend: what it shows, the status sheet
// and the reminder, sending by e-mail, deletion, the PDF export through the
// share service, and the PDF design card.

#include "features/invoices/invoice_detail_screen.h"
#include "features/invoices/invoice_providers.h"
#include "invoice_rows.h"
#include "invoices_harness.h"
#include "pdf_reading.h"
#include "support/invoice_figures.h"
#include "platform/files/share_service.h"
#include "platform/format/string_utils.h"
#include "platform/prefs/preference_store.h"
#include "services/settings/settings_providers.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/content_state.h"
#include "ui/widgets/message_bar.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Fills the optional parts that the page shows only when present: e-mail, due date, tax, discount
// and notes. Tests that need one missing clear it afterwards. The discount is given in cents, 5 *
// 100 being $5.00.
InvoiceValues fullValues(const QString &status = QStringLiteral("sent"))
{
    InvoiceValues values = invoiceValues(QStringLiteral("Ann Example"), status);
    values.customerEmail = QStringLiteral("ann@example.com");
    values.dueDate = QDate(2026, 3, 20);
    values.taxRate = *Decimal::fromDouble(8.5);
    values.discount = Money::fromCents(5 * 100);
    values.notes = QStringLiteral("Thanks!");
    return values;
}

// The page of one invoice, pushed over the list, with the settings, the share
// service and reminders of its own.
struct Page
{
    // Declaration order matters in this struct. The container is given plain pointers to the
    // client, the preferences and the share service, and its notification service refers to the
    // notifier and the reminder clock. Members are destroyed in reverse order, so these must stay
    // above the container to outlive it.
    ProxiedClient client;
    InMemoryDesktopNotifier notifier;
    // A clock of its own, apart from the backend's, so that pendingCount() counts reminders alone.
    // It stands at 10 March, ten days before the due date of 20 March used below, so a reminder
    // set for that date still lies ahead.
    ManualClock reminderClock{QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::LocalTime)};
    InMemoryPreferenceStore preferences;
    RecordingShareService share;
    // Starts on the list, so that a page that leaves has somewhere to go back to and the tests can
    // recognise the location.
    std::shared_ptr<Router> router = std::make_shared<Router>(appRouteTable(), QStringLiteral("/invoices"));
    ProviderContainer container;
    // Declared after the container so that it is destroyed first, and the page, its child, goes
    // with it while the container that the page uses still exists.
    QWidget window;
    // Owned by the window. A test that deletes the page itself must set this to null, and must not
    // call the helpers that reach through it afterwards.
    InvoiceDetailScreen *page = nullptr;
    QString id;

    Page(BackendFixture &f, QString invoiceId, const QString &design = QStringLiteral("classic"))
        : client(f, &f.user()),
          container(std::vector<ProviderOverride>{
              override(backendClientProvider, client.client.get()),
              override(clockProvider, static_cast<Clock *>(&f.clock())),
              override(routerProvider, router),
              override(preferenceStoreProvider, static_cast<PreferenceStore *>(&preferences)),
              override(shareServiceProvider, static_cast<ShareService *>(&share)),
              overrideWith(notificationServiceProvider,
                           [this](Ref &) { return std::make_shared<NotificationService>(notifier, reminderClock); }),
          }),
          id(std::move(invoiceId))
    {
        // The design is stored before the page is built, so the design card starts with it.
        runTask(container.notifier(settingsProvider).setInvoiceTheme(design));
        // The screen is built by hand on the next line. Pushing its location as well lets the
        // tests see where the page leads when it edits, deletes or closes.
        router->push(QStringLiteral("/invoices/") + id);
        page = new InvoiceDetailScreen(container, id, &window);
        window.resize(700, 1400);
        page->resize(700, 1400);
        window.show();
    }

    // Loading ends in one of two ways, the details or an error text, and either one ends the wait.
    // A test that expects a particular outcome has to check which one came.
    void waitLoaded() const { QTRY_VERIFY(page->findChild<QWidget *>("invoiceDetails") || error()); }
    QWidget *error() const { return page->findChild<ErrorText *>(); }
    QString text(const char *name) const
    {
        const auto *label = page->findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Tells whether the widget exists, not whether it is visible: the page is expected not to
    // create the parts an invoice lacks.
    bool has(const char *name) const { return page->findChild<QWidget *>(QLatin1String(name)) != nullptr; }
    QToolButton *action(const char *name) const { return page->findChild<QToolButton *>(QLatin1String(name)); }
    // Gives an empty text both when there is no bar and when it is hidden, so a test can expect ""
    // for no message.
    QString message() const
    {
        const MessageBar *bar = MessageBar::current(page);
        return bar && bar->isVisible() ? bar->text() : QString();
    }
    // Counts only writes that went through this page's own client. What a test does through the
    // fixture's client passes by another way and does not disturb the count.
    QList<ProxiedRequest> patches() const { return client.requests("PATCH", "invoices"); }
    int sendRequests() const { return client.proxy->requests("POST /functions/v1/send_invoice_email").size(); }

    void tapBanner() const
    {
        QWidget *banner = page->findChild<QWidget *>("statusBanner");
        QTest::mouseClick(banner, Qt::LeftButton, {}, banner->rect().center());
    }
    // Opens the status sheet and taps `status`; waits until the page is idle.
    void chooseStatus(const QString &status)
    {
        tapBanner();
        BottomSheet *sheet = nullptr;
        // The sheet is looked up again on each try, because it may not exist yet just after the
        // tap. Its rows are used only once it is open.
        QTRY_VERIFY((sheet = window.findChild<BottomSheet *>()) && sheet->isOpen());
        sheet->findChild<QPushButton *>(QStringLiteral("statusOption_") + status)->click();
        // First the sheet has to be gone, then the write, if there is one, has to end. After that
        // the number of writes is final and can be compared without waiting.
        QTRY_VERIFY(!window.findChild<BottomSheet *>());
        QTRY_VERIFY(!page->isBusy());
    }
    // Answers the open confirmation dialog.
    void answer(bool confirm)
    {
        ConfirmDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window.findChild<ConfirmDialog *>()) && dialog->isVisible());
        (confirm ? dialog->confirmButton() : dialog->cancelButton())->click();
    }
    // Reads through the fixture's client, not the page's. The answer is therefore what the backend
    // holds, not what the page believes, and the read is neither held nor counted by the page's
    // proxy.
    QString storedStatus(BackendFixture &f) const
    {
        const InvoiceRepository repository(*f.user().client, f.clock());
        return runTask(repository.fetchInvoice(id)).value("status").toString();
    }
    void setReminder()
    {
        // Uses the service from the page's own container, so that the page can cancel this very
        // reminder. Without the check below, a later count of zero could simply mean that none was
        // ever set.
        runTask(container.read(notificationServiceProvider)
                    ->scheduleInvoiceDueReminder(id, QStringLiteral("INV-001"), QStringLiteral("Ann"),
                                                 QDate(2026, 3, 20)));
        QCOMPARE(reminderClock.pendingCount(), 1);
    }
};

// Builds an answer of the e-mail function: the HTTP status and a JSON body, from which the page
// has to make its message.
localbackend::FunctionReply reply(int status, const QJsonObject &body)
{
    return {status, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", {}};
}

} // namespace

// QTest keeps test data as variants, so the type must be registered before it can be a column in
// exporting_data(). The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(RecordingShareService::Answer)

class TestInvoiceDetail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheInvoice()
    {
        // Every test of this class starts a backend of its own, so what one writes cannot reach
        // another. It is declared before the page, which uses its clock and its client's server,
        // and so it outlives the page.
        BackendFixture f;
        // Hosting has no quantity and counts as one: 2 × $50.00 + $10.00 = $110.00. The tax is 8.5
        // % of that, $9.35, taken before the discount. The total is 110.00 + 9.35 − 5.00 =
        // $114.35.
        const QString id = createInvoice(f, QStringLiteral("INV-001"), fullValues(),
                                         {item("Design", 2, 50), item("Hosting", QVariant(), 10)});
        Page p(f, id);
        p.waitLoaded();
        QCOMPARE(p.page->title(), QStringLiteral("INV-001"));
        QCOMPARE(p.text("statusText"), QStringLiteral("Sent"));
        QCOMPARE(p.text("number"), QStringLiteral("INV-001"));
        QCOMPARE(p.text("issueDate"), QStringLiteral("2026-03-01"));
        QCOMPARE(p.text("dueDate"), QStringLiteral("2026-03-20"));
        QCOMPARE(p.text("customerName"), QStringLiteral("Ann Example"));
        QCOMPARE(p.text("customerEmail"), QStringLiteral("ann@example.com"));
        const QList<QLabel *> lines = p.page->findChildren<QLabel *>("quantityLine");
        // The item without a quantity gets its line too.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0]->text(), QStringLiteral("2 × $50.00"));
        QCOMPARE(p.text("subtotal"), QStringLiteral("$110.00"));
        QCOMPARE(p.text("tax"), QStringLiteral("$9.35"));
        // The sign is the typographic minus U+2212 followed by a blank, not a hyphen.
        QCOMPARE(p.text("discount"), QStringLiteral("\u2212 $5.00"));
        QCOMPARE(p.text("total"), QStringLiteral("$114.35"));
        QCOMPARE(p.text("notes"), QStringLiteral("Thanks!"));
        for (const char *name : {"exportButton", "sendButton", "editButton", "deleteButton"})
            QVERIFY2(p.action(name)->isVisible(), name);

        p.action("editButton")->click();
        QCOMPARE(p.router->currentLocation(), QStringLiteral("/invoices/") + id + QStringLiteral("/edit"));
    }

    void leavesOutWhatTheInvoiceLacks()
    {
        BackendFixture f;
        InvoiceValues values = invoiceValues(QString());
        // A rate and a discount of zero are treated as absent: neither row appears, rather than
        // one showing $0.00.
        values.taxRate = *Decimal::fromDouble(0);
        values.discount = Money::fromCents(0 * 100);
        Page p(f, createInvoice(f, QString(), values));
        p.waitLoaded();
        // Without a number the title falls back to a plain word.
        QCOMPARE(p.page->title(), QStringLiteral("Invoice"));
        for (const char *name : {"dueDate", "customerCard", "tax", "discount", "notesCard"})
            QVERIFY2(!p.has(name), name);
        QVERIFY(p.has("noItems"));
        QCOMPARE(p.text("total"), QStringLiteral("$0.00"));
    }

    void aDeletedInvoiceOffersOnlyDelete()
    {
        BackendFixture f;
        // No invoice was created, so this id finds nothing, just as if the invoice had been
        // deleted elsewhere.
        Page p(f, QStringLiteral("00000000-0000-0000-0000-000000000000"));
        p.waitLoaded();
        QVERIFY(p.error());
        QCOMPARE(p.page->title(), QStringLiteral("Invoice"));
        for (const char *name : {"exportButton", "sendButton", "editButton"})
            QVERIFY2(!p.action(name)->isVisible(), name);
        // Delete stays available so that the user can still get off this page, as
        // deletingAMissingInvoiceStillEndsOnTheList() shows.
        QVERIFY(p.action("deleteButton")->isVisible());
    }

    // "writes" is the number of PATCH requests and "remindersLeft" what is still pending
    // afterwards. Choosing the current status writes nothing. Paid and cancelled drop the
    // reminder, as nothing is due any more, while overdue keeps it. Going from paid back to sent
    // creates no new one.
    void statusSheet_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("writes");
        QTest::addColumn<int>("remindersLeft");
        QTest::newRow("same status") << "sent" << "sent" << 0 << 1;
        QTest::newRow("sent to paid") << "sent" << "paid" << 1 << 0;
        QTest::newRow("sent to cancelled") << "sent" << "cancelled" << 1 << 0;
        QTest::newRow("sent to overdue") << "sent" << "overdue" << 1 << 1;
        QTest::newRow("paid to sent") << "paid" << "sent" << 1 << 0;
    }
    void statusSheet()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, writes);
        QFETCH(int, remindersLeft);
        BackendFixture f;
        Page p(f, createInvoice(f, QStringLiteral("INV-001"), fullValues(from)));
        p.waitLoaded();
        // A paid invoice starts without a reminder, so the zero expected for "paid to sent" means
        // that none was added.
        if (from != QLatin1String("paid"))
            p.setReminder();
        p.chooseStatus(to);
        QCOMPARE(p.patches().size(), writes);
        // Awaited, because the reminder may be cancelled only after the write has ended.
        QTRY_COMPARE(p.reminderClock.pendingCount(), remindersLeft);
        QCOMPARE(p.storedStatus(f), to);
        // The page shows what is stored now.
        QTRY_COMPARE(p.text("statusText"), StringUtils::capitalized(to));
    }

    // One change at a time: while the write runs the banner takes no tap. The
    // page left before the reply: the reminder still follows what is stored.
    void aStatusChangeRunsAloneAndOutlivesThePage_data()
    {
        QTest::addColumn<QString>("to");
        QTest::newRow("paid") << "paid";
        QTest::newRow("cancelled") << "cancelled";
    }
    void aStatusChangeRunsAloneAndOutlivesThePage()
    {
        QFETCH(QString, to);
        BackendFixture f;
        Page p(f, createInvoice(f, QStringLiteral("INV-001"), fullValues("sent")));
        p.waitLoaded();
        p.setReminder();
        // The held write keeps the page busy for as long as the test needs. chooseStatus() cannot
        // be used here, since it waits for the page to become idle, which would not happen before
        // the release.
        p.client.proxy->holdIf = [](const ProxiedRequest &r) { return r.line() == "PATCH /rest/v1/invoices"; };
        p.tapBanner();
        BottomSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = p.window.findChild<BottomSheet *>()) && sheet->isOpen());
        sheet->findChild<QPushButton *>(QStringLiteral("statusOption_") + to)->click();
        QTRY_COMPARE(p.client.proxy->heldCount(), 1);
        // The sheet closes without waiting for the reply, so the banner could be tapped again
        // during the write. Disabling it is what prevents a second change.
        QTRY_VERIFY(!p.window.findChild<BottomSheet *>());
        QVERIFY(p.page->isBusy());
        QVERIFY(!p.page->findChild<QWidget *>("statusBanner")->isEnabled());
        // The tap goes to the disabled banner and must open nothing, even after pending events
        // have run.
        p.tapBanner();
        settle();
        QVERIFY(!p.window.findChild<BottomSheet *>());

        // The page is destroyed while its request is still under way. The code that continues
        // after the reply must not touch the page, yet it still has to cancel the reminder.
        delete p.page;
        p.page = nullptr;
        // The rule is lifted before the release, so that no later PATCH is caught by it.
        p.client.proxy->holdIf = {};
        p.client.proxy->releaseAll();
        QTRY_COMPARE(p.reminderClock.pendingCount(), 0);
        QCOMPARE(p.storedStatus(f), to);
        // The tap on the disabled banner caused no second write.
        QCOMPARE(p.patches().size(), 1);
    }

    void sheetMarksTheCurrentStatus()
    {
        BackendFixture f;
        Page p(f, createInvoice(f, QStringLiteral("INV-001"), fullValues("overdue")));
        p.waitLoaded();
        p.tapBanner();
        BottomSheet *sheet = nullptr;
        // Existing is enough here, as no row is tapped, so the sheet need not have finished
        // opening.
        QTRY_VERIFY((sheet = p.window.findChild<BottomSheet *>()));
        const QStringList order{"draft", "sent", "paid", "overdue", "cancelled"};
        // findChildren() follows the order in which the rows were added, which is why the list can
        // be compared by position. The count also shows that the sheet has no other push buttons.
        const QList<QPushButton *> rows = sheet->findChildren<QPushButton *>();
        QCOMPARE(rows.size(), order.size());
        for (int i = 0; i < order.size(); ++i) {
            QCOMPARE(rows[i]->objectName(), QStringLiteral("statusOption_") + order[i]);
            QCOMPARE(rows[i]->findChild<QLabel *>("currentMark") != nullptr, order[i] == QLatin1String("overdue"));
        }
        // Closing the sheet without a choice must write nothing.
        sheet->done(BottomSheet::kDismissed);
        QTRY_VERIFY(!p.window.findChild<BottomSheet *>());
        QCOMPARE(p.patches().size(), 0);
    }

    void sendingWithoutAddressAsksForOne()
    {
        BackendFixture f;
        InvoiceValues values = fullValues("draft");
        values.customerEmail = QString();
        Page p(f, createInvoice(f, QStringLiteral("INV-001"), values));
        p.waitLoaded();
        p.action("sendButton")->click();
        QTRY_COMPARE(p.message(), QStringLiteral("No customer email on this invoice. Add one before sending."));
        // The address is checked before the user is asked to confirm, so neither a dialog nor a
        // request follows.
        QVERIFY(!p.window.findChild<ConfirmDialog *>());
        QCOMPARE(p.sendRequests(), 0);
    }

    // Of the replies listed, only the 200 counts as sent. A 202 is reported as a failure even
    // without an error in its body, and then reads "Unknown error". The 202 texts carry an
    // "Exception: " prefix, whereas the 500 shows the server's own error alone. With "handled"
    // false the status and body are unused.
    void sending_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("message");
        QTest::newRow("200") << 200 << QJsonObject{{"success", true}} << true << "Invoice sent successfully!";
        QTest::newRow("202 with error") << 202 << QJsonObject{{"error", "Queue full"}} << true
                                        << "Failed to send: Exception: Queue full";
        QTest::newRow("202 without error") << 202 << QJsonObject{} << true << "Failed to send: Exception: Unknown error";
        QTest::newRow("500") << 500 << QJsonObject{{"error", "SMTP down"}} << true << "Failed to send: SMTP down";
        QTest::newRow("the local backend") << 0 << QJsonObject{} << false
                                           << "Failed to send: The local backend sends no e-mail";
    }
    void sending()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(bool, handled);
        QFETCH(QString, message);
        BackendFixture f;
        QStringList sentIds;
        // Without a handler the local backend answers by itself, and its refusal is the message
        // expected in the last data row.
        if (handled)
            f.backend().setFunctionHandler("send_invoice_email",
                                           [&](const localbackend::FunctionCall &call, localbackend::FunctionContext &) {
                                               // The id is taken from the request body, so the test
                                               // can check that the page asked for this invoice and
                                               // not just that it asked.
                                               sentIds << QJsonDocument::fromJson(call.body)
                                                              .object()
                                                              .value("invoiceId")
                                                              .toString();
                                               return reply(status, body);
                                           });
        const QString id = createInvoice(f, QStringLiteral("INV-001"), fullValues("draft"));
        Page p(f, id);
        p.waitLoaded();

        // Cancelling sends nothing.
        p.action("sendButton")->click();
        p.answer(false);
        QTRY_VERIFY(!p.window.findChild<ConfirmDialog *>());
        QCOMPARE(p.sendRequests(), 0);

        p.action("sendButton")->click();
        ConfirmDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = p.window.findChild<ConfirmDialog *>()));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Send Invoice"));
        QVERIFY(dialog->findChildren<QLabel *>().size() > 0);
        // The text is searched for in all labels of the dialog, so the test does not depend on
        // which one carries it.
        bool textFound = false;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            textFound |= label->text()
                         == QStringLiteral("This will email the invoice to ann@example.com.\n\nIf the invoice is a "
                                           "draft it will be marked as Sent.");
        QVERIFY(textFound);
        p.answer(true);
        QTRY_COMPARE(p.message(), message);
        QTRY_VERIFY(!p.page->isBusy());
        // After a failure as after a success, the button can be used again.
        QVERIFY(p.action("sendButton")->isEnabled());
        // One request in all: the cancelled attempt before it added none.
        QCOMPARE(p.sendRequests(), 1);
        if (handled)
            QCOMPARE(sentIds, QStringList{id});
        // The page never marks the invoice sent itself.
        QCOMPARE(p.patches().size(), 0);
        // The handler used here changes no row, so the invoice is still a draft even after the
        // reply that reports success.
        QCOMPARE(p.storedStatus(f), QStringLiteral("draft"));
    }

    void deletion()
    {
        BackendFixture f;
        const QString id = createInvoice(f, QStringLiteral("INV-001"), fullValues(), {item("Design", 1, 10)});
        Page p(f, id);
        p.waitLoaded();
        // Set so that the deletion has something to cancel. A reminder for an invoice that no
        // longer exists would lead nowhere.
        p.setReminder();

        p.action("deleteButton")->click();
        p.answer(false);
        QTRY_VERIFY(!p.window.findChild<ConfirmDialog *>());
        // Declining the dialog must send no DELETE at all.
        QCOMPARE(p.client.requests("DELETE", "invoices").size(), 0);

        p.action("deleteButton")->click();
        p.answer(true);
        QTRY_COMPARE(p.router->currentLocation(), QStringLiteral("/invoices"));
        QTRY_COMPARE(p.reminderClock.pendingCount(), 0);
        // The items went with their invoice.
        QueryBuilder items = f.user().client->from(QStringLiteral("invoice_items"));
        // Asks the backend directly, through the fixture's client, for items that still carry the
        // deleted invoice's id.
        items.select().eq(QStringLiteral("invoice_id"), id);
        QCOMPARE(runTask(items.execute()).size(), 0);
    }

    void deletingAMissingInvoiceStillEndsOnTheList()
    {
        BackendFixture f;
        Page p(f, QStringLiteral("00000000-0000-0000-0000-000000000000"));
        p.waitLoaded();
        p.action("deleteButton")->click();
        p.answer(true);
        // There is nothing to delete, yet the user ends up on the list as after a real deletion,
        // not on an error.
        QTRY_COMPARE(p.router->currentLocation(), QStringLiteral("/invoices"));
    }

    // An answer is a path and an error text. A path means saved; no path and no error means the
    // user cancelled, which shows no message; no path with an error means failure. QTest pairs
    // this function with exporting() by its name, so the tests in between do not matter.
    void exporting_data()
    {
        QTest::addColumn<RecordingShareService::Answer>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("saved") << RecordingShareService::Answer{QStringLiteral("/home/u/Invoice_INV_1.pdf"), {}}
                               << "PDF saved to /home/u/Invoice_INV_1.pdf";
        QTest::newRow("cancelled") << RecordingShareService::Answer{std::nullopt, {}} << "";
        QTest::newRow("failed") << RecordingShareService::Answer{std::nullopt, QStringLiteral("No space left on device")}
                                << "Failed to export PDF: No space left on device";
    }
    // The page and its exported PDF print the same figures: each line rounded
    // once from its exact quantity and unit price, the tax on the shown
    // subtotal, and the rate as charged.
    void pageAndPdfShowTheSameCents_data()
    {
        // Only the position of a case is passed. Both functions call printedInvoices(), so it has
        // to return the same cases in the same order each time.
        QTest::addColumn<int>("index");
        const QList<PrintedInvoice> cases = printedInvoices();
        for (qsizetype i = 0; i < cases.size(); ++i)
            QTest::newRow(cases.at(i).name) << int(i);
    }
    void pageAndPdfShowTheSameCents()
    {
        QFETCH(int, index);
        const PrintedInvoice c = printedInvoices().at(index);
        BackendFixture f;
        InvoiceValues values = fullValues();
        // value() throws when the stored text does not parse, so a malformed case stops the test
        // instead of being taken as zero.
        values.taxRate = Decimal::fromStored(c.taxRate).value();
        values.discount = Money::fromStored(c.discount).value();
        QList<Row> items;
        for (const QVariant &entry : c.items)
            items << entry.toMap();
        Page p(f, createInvoice(f, QStringLiteral("INV-1"), values, items));
        p.waitLoaded();
        QStringList shownLines;
        const QList<QLabel *> quantities = p.page->findChildren<QLabel *>("quantityLine");
        const QList<QLabel *> amounts = p.page->findChildren<QLabel *>("lineAmount");
        // The counts are checked first, because the loop below reads both lists by the position of
        // the expected lines.
        QCOMPARE(quantities.size(), c.lines.size());
        QCOMPARE(amounts.size(), c.lines.size());
        for (qsizetype i = 0; i < c.lines.size(); ++i) {
            QCOMPARE(quantities.at(i)->text(), c.lines.at(i).quantity + QStringLiteral(" × ") + c.lines.at(i).unitPrice);
            QCOMPARE(amounts.at(i)->text(), c.lines.at(i).amount);
        }
        QCOMPARE(p.text("subtotal"), c.subtotal);
        // An empty tax label in a case means that no tax is charged, and then the row must be
        // missing altogether. The discount below follows the same rule.
        QCOMPARE(p.has("tax"), !c.taxLabel.isEmpty());
        if (!c.taxLabel.isEmpty()) {
            QCOMPARE(p.text("tax"), c.tax);
            QStringList labels;
            for (const QLabel *label : p.page->findChildren<QLabel *>())
                labels << label->text();
            // The label with the rate is looked for among all the page's labels. If it is missing,
            // the failure lists every text that was found.
            QVERIFY2(labels.contains(c.taxLabel), qPrintable(labels.join(u'|')));
        }
        QCOMPARE(p.has("discount"), !c.discountAmount.isEmpty());
        if (!c.discountAmount.isEmpty())
            QCOMPARE(p.text("discount"), QStringLiteral("\u2212 ") + c.discountAmount);
        QCOMPARE(p.text("total"), c.total);

        // Queued before the click, so the share service has its answer ready when the export
        // reaches it. It records the bytes it was handed, and these are read back below.
        p.share.queue(RecordingShareService::Answer{QStringLiteral("/tmp/Invoice_INV-1.pdf"), {}});
        p.action("exportButton")->click();
        QTRY_COMPARE(p.share.shared().size(), 1);
        // pdftotext -layout pads the columns with blanks and breaks lines. simplified() turns each
        // run of them into a single blank, so a label and its figure can be found as one text.
        const QString printed = PdfFile(p.share.shared()[0].bytes).text().simplified();
        for (const QString &figure : pdfTexts(c))
            QVERIFY2(printed.contains(figure), qPrintable(figure + QStringLiteral(" missing in: ") + printed));
    }

    void exporting()
    {
        QFETCH(RecordingShareService::Answer, answer);
        QFETCH(QString, message);
        BackendFixture f;
        // The slash in the number would act as a folder separator in a file name. It becomes an
        // underscore, so "INV/1" is offered as "Invoice_INV_1.pdf".
        Page p(f, createInvoice(f, QStringLiteral("INV/1"), fullValues(), {item("Design", 2, 50)}));
        p.waitLoaded();
        p.share.queue(answer);
        p.action("exportButton")->click();
        QTRY_COMPARE(p.share.shared().size(), 1);
        QCOMPARE(p.share.shared()[0].fileName, QStringLiteral("Invoice_INV_1.pdf"));
        // A PDF begins with this mark, so the export handed over a document and not an error text.
        QVERIFY(p.share.shared()[0].bytes.startsWith("%PDF"));
        if (message.isEmpty())
            QTest::qWait(20); // a bar that should not come would come now
        QTRY_COMPARE(p.message(), message);
    }

    void designCard()
    {
        BackendFixture f;
        Page p(f, createInvoice(f, QStringLiteral("INV-001"), fullValues()), QStringLiteral("modern"));
        p.waitLoaded();
        const auto tile = [&](const char *id) {
            return p.page->findChild<QAbstractButton *>(QStringLiteral("pdfTheme_") + QLatin1String(id));
        };
        // Collects every selected tile rather than the first, so two selected at once, or none,
        // would show up in the comparison.
        const auto selected = [&] {
            QStringList ids;
            for (const char *id : {"classic", "modern", "minimal", "bold"})
                if (tile(id)->property("selected").toBool())
                    ids << QLatin1String(id);
            return ids;
        };
        QCOMPARE(selected(), QStringList{"modern"});

        tile("minimal")->click();
        QTRY_COMPARE(selected(), QStringList{"minimal"});
        // The preference is stored under the user's id, so each user keeps a design of their own.
        const QString key = f.user().id + QStringLiteral("_settings_invoice_theme");
        QTRY_VERIFY(p.preferences.value(key) == PreferenceStore::Value(QStringLiteral("minimal")));
        // No answer is queued for the share service in this test: what counts is the document it
        // was handed, not the message afterwards.
        p.action("exportButton")->click();
        QTRY_COMPARE(p.share.shared().size(), 1);
        // The design is read from the printed page itself, which shows that the tapped design
        // reaches the PDF and not just the card.
        QCOMPARE(pdfDesign(PdfFile(p.share.shared()[0].bytes)), QStringLiteral("minimal"));

        // A stored design that matches none selects no tile, and prints classic.
        runTask(p.container.notifier(settingsProvider).setInvoiceTheme(QStringLiteral("foo")));
        // The page is not reopened: the card has to follow a change of the setting made elsewhere.
        QTRY_COMPARE(selected(), QStringList{});
        p.action("exportButton")->click();
        // The service keeps its earlier record, so the second export is found at position 1.
        QTRY_COMPARE(p.share.shared().size(), 2);
        QCOMPARE(pdfDesign(PdfFile(p.share.shared()[1].bytes)), QStringLiteral("classic"));
    }
};

VORMELD_TEST_MAIN(TestInvoiceDetail)
#include "tst_invoice_detail.moc"
