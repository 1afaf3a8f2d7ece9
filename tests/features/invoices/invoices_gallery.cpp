// Renders the invoice list (five statuses, and empty), the invoice form (new,
// edit, with errors) and the search page (prompt, results, none) to PNG files,
// the invoice page (status sheet, send dialog, design card) to look at them:
//   xvfb-run vormeld-invoices-gallery [output folder, default /tmp/invoices-shots]
// Runs against an in-process local backend with fresh signed-in users.

#include "support/gallery.h"
#include "data/core_providers.h"
#include "data/repositories/customer_repository.h"
#include "data/repositories/invoice_repository.h"
#include "features/application_screens.h"
#include "features/invoices/invoice_detail_screen.h"
#include "features/invoices/invoice_form_screen.h"
#include "features/search/global_search.h"
#include "platform/backend/backend_client.h"
#include "platform/files/share_service.h"
#include "platform/launcher/url_launcher.h"
#include "platform/navigation/router.h"
#include "platform/notify/desktop_notifier.h"
#include "platform/prefs/preference_store.h"
#include "router/router_view.h"
#include "router/shell_frame.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/vormeld_background.h"
#include "update/update_providers.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Gives every shot in this program the same last argument to saveScreenShot.
void save(QWidget &window, const QString &out, const QString &name)
{
    saveScreenShot(window, out, name, 600);
}

// Finds the first widget of type T below the window that is actually shown. findChildren also
// returns hidden widgets, so a plain findChild could pick one that is not on screen. Returns null
// when none is visible.
template<typename T>
T *visible(QWidget &window)
{
    for (T *w : window.findChildren<T *>())
        if (w->isVisible())
            return w;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/invoices-shots");
    QDir().mkpath(out);

    // The backend, its clock and its users live until main() returns, longer than the windows and
    // containers that point to them.
    BackendFixture backend;
    BackendFixture::User &user = backend.user();
    BackendClient &client = *user.client;
    const CustomerRepository customers(client, backend.clock());
    // The id is kept because one invoice below is linked to this customer.
    const QString ann = runTask(customers.createCustomer({.name = "Ann Lee", .email = "ann@example.com"})).value("id").toString();
    runTask(customers.createCustomer({.name = "Andrew Stone"}));
    runTask(customers.createCustomer({.name = "Bob Park", .email = "bob@example.com"}));
    // A conversation and an appointment join the customers and invoices, so the search for "an"
    // further down has records of several kinds to look through.
    runTask(client.from("conversations").insert({{"user_id", user.id}, {"customer_name", "Ann Lee"},
                                                 {"subject", "Roof repair quote"}, {"status", "active"}}).execute());
    runTask(client.from("appointments").insert({{"user_id", user.id}, {"customer_name", "Ann Lee"}, {"title", "Roof inspection"},
                                                {"start_time", "2026-01-07T09:00:00.000Z"}}).execute());

    const InvoiceRepository invoices(client, backend.clock());
    QString editId;
    // Number, status, customer name and due date. An empty string stands for a value left out:
    // INV-003 has no due date and INV-004 no customer name.
    const std::tuple<const char *, const char *, const char *, const char *> rows[] = {
        {"INV-001", "paid", "Ann Lee", "2025-12-01"},  {"INV-002", "sent", "Bob Park", "2025-12-10"},
        {"INV-003", "overdue", "Ann Lee", ""},         {"INV-004", "cancelled", "", "2026-01-31"},
        {"INV-005", "draft", "Andrew Stone", "2026-02-15"}};
    for (const auto &[number, status, name, due] : rows) {
        InvoiceValues values;
        values.customerName = QString::fromUtf8(name);
        values.status = QString::fromLatin1(status);
        values.issueDate = QDate(2025, 11, 20);
        // Tests the first character, so "" leaves dueDate unset instead of storing an invalid
        // date.
        if (*due)
            values.dueDate = QDate::fromString(QString::fromLatin1(due), Qt::ISODate);
        values.taxRate = *Decimal::fromDouble(8.5);
        // 10 * 100 cents is a discount of 10.00.
        values.discount = Money::fromCents(10 * 100);
        // Only this invoice gets a customer link, an email and notes, so the edit form and the
        // detail page have more fields filled in.
        if (QLatin1String(number) == QLatin1String("INV-002")) {
            values.customerId = ann;
            values.customerEmail = QStringLiteral("bob@example.com");
            values.notes = QStringLiteral("Payment within 30 days. Thank you!");
        }
        // Moves the fixture's clock on by a second so that each invoice is written at a time of
        // its own.
        backend.clock().advance(std::chrono::seconds(1));
        // Every invoice has the same two items: 1 × 120 + 24 × 4.75 = 234.00 before discount and
        // tax.
        const Row row = runTask(invoices.createInvoice(values, QString::fromLatin1(number),
                                                       {{{"description", "Roof inspection"}, {"quantity", 1}, {"unit_price", 120}},
                                                        {{"description", "Tiles"}, {"quantity", 24}, {"unit_price", 4.75}}}));
        // customerId is set for INV-002 alone, so editId ends up as the id of that invoice.
        if (values.customerId)
            editId = row.value("id").toString();
    }
    // A second account for which nothing is written, used for the empty list.
    BackendFixture::User &newcomer = backend.signUpUser();

    InMemoryPreferenceStore preferences;
    RecordingUrlLauncher launcher;
    InMemoryDesktopNotifier notifier;
    RecordingShareService share;
    // Applied before the first window is built, so every shot has the same colours and text size.
    applyTheme(app, AppThemeConfig::fromId(QStringLiteral("green_ice")), textScaleFor(QStringLiteral("medium")));
    // The user with data comes first and the newcomer last. The newcomer's pass leaves the loop
    // after one shot, so a client added after it would never be shown.
    for (BackendClient *shown : {&client, newcomer.client.get()}) {
        // Each pass gets a new container, so no provider state carries over from one user to the
        // other.
        ProviderContainer container({override(backendClientProvider, shown),
                                     override(clockProvider, static_cast<Clock *>(&backend.clock())),
                                     override(preferenceStoreProvider, &preferences),
                                     override(urlLauncherProvider, static_cast<UrlLauncher *>(&launcher)),
                                     override(desktopNotifierProvider, &notifier),
                                     override(shareServiceProvider, static_cast<ShareService *>(&share)),
                                     override(currentVersionProvider, QStringLiteral("2.0.0.0")),
                                     override(latestVersionProvider, std::optional<QString>()),
                                     override(downloadUrlProvider, std::optional<QString>())});
        auto *view = new RouterView(container, applicationScreens());
        // Declared after the container, so the window is destroyed first at the end of a pass,
        // while the container is still there.
        VormeldAppWrapper window(view);
        window.move(0, 0);
        window.resize(1000, 860);
        window.show();
        galleryPause(300);
        view->router().go(QStringLiteral("/invoices"));
        // The empty list is the only page that differs without data, so the newcomer's pass ends
        // here.
        if (shown != &client) {
            save(window, out, QStringLiteral("list-empty"));
            break;
        }
        save(window, out, QStringLiteral("list"));

        // Pushed on top of the list, so the pop() after the form shots leads back to it.
        view->router().push(QStringLiteral("/invoices/new"));
        save(window, out, QStringLiteral("form-new"));
        InvoiceFormScreen *form = visible<InvoiceFormScreen>(window);
        form->findChild<QPushButton *>("linkCustomerButton")->click();
        save(window, out, QStringLiteral("form-new-picker"));
        // Empties the fields so that saving fails and the messages appear. The fields are
        // collected before the item below is added, so the new item row keeps its starting values.
        for (QLineEdit *field : form->findChildren<QLineEdit *>("field"))
            field->clear();
        form->findChild<QPushButton *>("addItemButton")->click();
        form->findChild<QPushButton *>("saveButton")->click();
        save(window, out, QStringLiteral("form-errors"));
        view->router().pop();

        // Opens INV-002, the invoice with the linked customer, email and notes.
        view->router().push(QStringLiteral("/invoices/") + editId + QStringLiteral("/edit"));
        save(window, out, QStringLiteral("form-edit"));
        view->router().pop();
        galleryPause(200);

        // More than one page in the window can hold a button of this name, so only those on screen
        // are clicked.
        for (QToolButton *button : window.findChildren<QToolButton *>("searchButton"))
            if (button->isVisible())
                button->click();
        save(window, out, QStringLiteral("search-prompt"));
        GlobalSearchPage *search = window.findChild<GlobalSearchPage *>();
        // "an" occurs in the names of two customers, Ann Lee and Andrew Stone, while "zzz" below
        // occurs in none of the records written above.
        search->searchField()->setText(QStringLiteral("an"));
        save(window, out, QStringLiteral("search-results"));
        search->searchField()->setText(QStringLiteral("zzz"));
        save(window, out, QStringLiteral("search-none"));
        // The search page has to go before the detail page is pushed, or it could still be in the
        // next shots.
        search->dismiss();
        galleryPause(200);

        view->router().push(QStringLiteral("/invoices/") + editId);
        save(window, out, QStringLiteral("detail"));
        InvoiceDetailScreen *page = visible<InvoiceDetailScreen>(window);
        QWidget *banner = page->findChild<QWidget *>("statusBanner");
        // A left-button release at (10, 10) inside the banner, sent to it directly. The button
        // list is empty because no button is held any more once it is released. sendEvent does not
        // take ownership, so the event can live on the stack.
        QMouseEvent press(QEvent::MouseButtonRelease, QPointF(10, 10), banner->mapToGlobal(QPointF(10, 10)),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(banner, &press);
        save(window, out, QStringLiteral("detail-status-sheet"));
        // Closes the sheet with the dismissed result instead of a status, and the pause after it
        // lets it go before the send button is clicked.
        if (BottomSheet *sheet = window.findChild<BottomSheet *>())
            sheet->done(BottomSheet::kDismissed);
        galleryPause(300);
        page->findChild<QToolButton *>("sendButton")->click();
        save(window, out, QStringLiteral("detail-send-dialog"));
        // Confirms the send dialog so that the next shot shows the page after sending.
        if (ConfirmDialog *dialog = window.findChild<ConfirmDialog *>())
            dialog->confirmButton()->click();
        save(window, out, QStringLiteral("detail-sent-locally"));
        // Scrolls to the end of the invoice before the export button is clicked, so the shot shows
        // the bottom of the page.
        QScrollBar *scroll = page->findChild<QScrollArea *>("invoiceBody")->verticalScrollBar();
        scroll->setValue(scroll->maximum());
        page->findChild<QToolButton *>("exportButton")->click();
        save(window, out, QStringLiteral("detail-design-card"));
    }
    return 0;
}
