// Renders every tab of the main shell, the date picker of a new invoice's
// "Due Date" and the file dialog of "Export PDF", in a light and a dark preset,
// to PNG files to look at:
//   xvfb-run -a -s '-screen 0 1400x900x24' vormeld-tab-preview [output folder, default /tmp/tab-shots] [preset ...]
// VORMELD_PREVIEW_TEXT (small, medium, large) and VORMELD_PREVIEW_SIZE (e.g.
// 900x600) pick the text size and the window's size.
// Runs against an in-process local backend with a fresh signed-in user who has
// a customer, a conversation, an appointment, an invoice and a posted post.
#include "support/gallery.h"
#include "data/core_providers.h"
#include "features/application_screens.h"
#include "features/mail/gmail_connection.h"
#include "features/shell/main_shell.h"
#include "platform/backend/backend_client.h"
#include "platform/launcher/url_launcher.h"
#include "platform/notify/desktop_notifier.h"
#include "platform/prefs/preference_store.h"
#include "router/router_provider.h"
#include "router/router_view.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"
#include "ui/widgets/desktop_share_service.h"
#include "ui/widgets/vormeld_background.h"
#include "update/update_providers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>

using namespace vormeld;
using vormeld::test::runTask;

namespace {

// Inserts one row, waits for the reply and returns the id the backend gave the row. Later rows
// need that id to point to this one; where no id is needed, main() runs the insert with execute()
// instead.
QString insert(BackendClient &client, const QString &table, const Row &row)
{
    return runTask(client.from(table).insert(row).select().single()).value(QStringLiteral("id")).toString();
}

// Closes the dialogs a shot left open.
void closeDialogs()
{
    // Only windows of their own are in this list, so a dialog embedded in a page is not reached.
    // reject() ends a dialog as Cancel does, so a form left open is dropped and not accepted.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            dialog->reject();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/tab-shots");
    // Every argument after the folder is a preset id, so naming presets means naming the folder
    // too: "/tmp/x green_ice" renders green_ice alone into /tmp/x. With no ids, one light and one
    // dark preset are used.
    QStringList presets;
    for (int i = 2; i < argc; ++i)
        presets << QString::fromLocal8Bit(argv[i]);
    if (presets.isEmpty())
        presets = {QStringLiteral("plain_light"), QStringLiteral("plain_dark")};
    QDir().mkpath(out);

    test::BackendFixture backend;
    test::BackendFixture::User &user = backend.user();
    BackendClient &client = *user.client;
    const QString uid = user.id;
    // The customer comes first, since the conversation, the appointment and the invoice below
    // carry its id.
    const QString customer = insert(client, QStringLiteral("customers"),
                                    {{"user_id", uid}, {"name", "Ann Example"}, {"email", "ann@example.com"},
                                     {"phone", "+1 555 0100"}});
    const QString conversation = insert(client, QStringLiteral("conversations"),
                                        {{"user_id", uid}, {"customer_id", customer}, {"customer_name", "Ann Example"}});
    runTask(client.from(QStringLiteral("messages"))
                .insert(Row{{"conversation_id", conversation}, {"sender", "customer"},
                            {"content", "Do you have a table for four on Friday evening?"}})
                .execute());
    // Taken from the clock at each run, so the appointment still lies ahead when the pages are
    // drawn: a run at 10:00 UTC books 11:00 to 12:00.
    const QDateTime soon = QDateTime::currentDateTimeUtc().addSecs(3600);
    insert(client, QStringLiteral("appointments"),
           {{"user_id", uid}, {"customer_id", customer}, {"customer_name", "Ann Example"},
            {"title", "Tasting menu for the anniversary dinner"},
            {"start_time", soon.toString(Qt::ISODateWithMs)},
            {"end_time", soon.addSecs(3600).toString(Qt::ISODateWithMs)}});
    // Issued today and due in 14 days, so the invoice is sent but not yet overdue on the day of
    // the run. Its id is kept for the invoice page at the end of each pass.
    const QString invoice = insert(client, QStringLiteral("invoices"),
                                   {{"user_id", uid}, {"customer_id", customer}, {"customer_name", "Ann Example"},
                                    {"customer_email", "ann@example.com"}, {"invoice_number", "INV-001"},
                                    {"status", "sent"},
                                    {"issue_date", QDate::currentDate().toString(Qt::ISODate)},
                                    {"due_date", QDate::currentDate().addDays(14).toString(Qt::ISODate)}});
    // One line of 2 x 1.25, which makes 2.50, so the invoice page and its export have an amount to
    // show.
    runTask(client.from(QStringLiteral("invoice_items"))
                .insert(Row{{"invoice_id", invoice}, {"description", "Catering"}, {"quantity", 2}, {"unit_price", 1.25}})
                .execute());
    insert(client, QStringLiteral("social_posts"),
           {{"user_id", uid}, {"platform", "facebook"}, {"topic", "Fresh bread at seven"},
            {"content", "Our sourdough comes out of the oven at seven every morning."},
            {"hashtags", "#bakery #sourdough #morning"}, {"status", "posted"}, {"fb_post_id", "7_1"}});

    // A connected Gmail account with two threads, one of them long.
    QString error;
    // This row is put in on the backend's side, not through the user's client like the rows above.
    backend.backend().insertRowAsService(QStringLiteral("gmail_tokens"),
                                         {{"user_id", uid}, {"email_address", "me@example.com"}}, &error);
    // The second thread leaves out "unread" and "messageCount", so the list also shows a tile
    // built without them, next to one that has both.
    const QJsonObject inbox{
        {"threads",
         QJsonArray{QJsonObject{{"id", "t1"}, {"from", "Ann Example <ann@example.com>"}, {"subject", "Table for four"},
                                {"snippet", "Do you have a table for four on Friday evening? We would like the window."},
                                {"unread", true}, {"messageCount", 3}},
                    QJsonObject{{"id", "t2"}, {"from", "A supplier with a very long name indeed <orders@supplier.example>"},
                                {"subject", "Your order of flour, sugar, yeast, salt and forty other things has shipped"},
                                {"snippet", "Tracking number and delivery window inside."}}}}};
    const QByteArray inboxBody = QJsonDocument(inbox).toJson(QJsonDocument::Compact);
    // The handler holds its own copy of the body and ignores the call, so each fetch of the inbox,
    // in every preset, gets the same two threads.
    backend.backend().setFunctionHandler(QStringLiteral("gmail_fetch_inbox"),
                                         [inboxBody](const localbackend::FunctionCall &, localbackend::FunctionContext &) {
                                             return localbackend::FunctionReply{200, inboxBody, "application/json", {}};
                                         });

    // These objects are handed to the containers as plain pointers and so must outlive them, which
    // is why they stand outside the loop. What one preset stores in the preferences is still there
    // for the next.
    InMemoryPreferenceStore preferences;
    RecordingUrlLauncher launcher;
    InMemoryDesktopNotifier notifier;
    DesktopShareService share;

    // The first string goes into the file name, the second to the router. They are not always
    // alike: "mail" is found at /gmail.
    const QList<std::pair<QString, QString>> tabs{
        {"dashboard", "/dashboard"}, {"conversations", "/conversations"}, {"schedule", "/schedule"},
        {"customers", "/customers"}, {"invoices", "/invoices"},          {"social", "/social"},
        {"analytics", "/analytics"}, {"mail", "/gmail"},                  {"settings", "/settings"}};
    for (const QString &preset : presets) {
        const QString textSize = qEnvironmentVariable("VORMELD_PREVIEW_TEXT", QStringLiteral("medium"));
        // The theme is set on the application before this pass builds its widgets, so they are
        // measured and laid out with the right text size from the start.
        applyTheme(app, AppThemeConfig::fromId(preset), textScaleFor(textSize));
        // The latest version is empty, so there is no update to offer and no update dialog over
        // the shots. The cast on the share service gives the override the interface type in place
        // of the concrete class.
        ProviderContainer container({override(backendClientProvider, user.client.get()),
                                     override(preferenceStoreProvider, &preferences),
                                     override(urlLauncherProvider, &launcher),
                                     override(desktopNotifierProvider, &notifier),
                                     override(gmailOAuthSettingsProvider, GmailOAuthSettings::forBackend(backend.backend().url())),
                                     override(shareServiceProvider, static_cast<ShareService *>(&share)),
                                     override(currentVersionProvider, QStringLiteral("2.0.0.0")),
                                     override(latestVersionProvider, std::optional<QString>()),
                                     override(downloadUrlProvider, std::optional<QString>())});
        auto *view = new RouterView(container, applicationScreens());
        VormeldAppWrapper window(view);
        window.move(0, 0);
        // "1100x860" splits into 1100 and 860. The separator is a small x, and a part that is
        // missing or not a number reads as 0.
        const QStringList size = qEnvironmentVariable("VORMELD_PREVIEW_SIZE", QStringLiteral("1100x860")).split(u'x');
        window.resize(size.value(0).toInt(), size.value(1).toInt());
        window.show();
        test::galleryPause(600);
        for (const auto &[name, location] : tabs) {
            view->router().go(location);
            test::saveScreenShot(window, out, preset + QStringLiteral("-tab-") + name, 900);
            // Tells which tab needs the most room: where the shown size is larger than the one
            // asked for, a page holds the window open.
            qInfo().noquote() << preset << name << "smallest window" << window.minimumSizeHint() << "shown" << window.size();
            // The rest of a long page, and the focus mark of its first painted control.
            if (auto *scroll = view->currentPage()->findChild<QScrollArea *>(); scroll && scroll->verticalScrollBar()->maximum() > 0) {
                // A maximum above 0 means that the page is longer than its viewport; a page that
                // fits gets no "-end" shot. The bar goes back to 0 afterwards, so the focus shot
                // starts from the top.
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                test::saveScreenShot(window, out, preset + QStringLiteral("-tab-") + name + QStringLiteral("-end"), 300);
                scroll->verticalScrollBar()->setValue(0);
            }
            // The names are tried in this order and the loop stops at the first one shown on the
            // page, so a tab gets one focus shot at most and its file is not written twice.
            for (const char *control : {"statCard", "conversationRow", "threadTile", "sectionHeader", "fbPostRow"})
                if (auto *widget = view->currentPage()->findChild<QWidget *>(QLatin1String(control)); widget && widget->isVisible()) {
                    window.activateWindow(); // no window manager under Xvfb gives it the focus
                    test::galleryPause(100);
                    // The focus is given as if by the Tab key, since a control may paint its mark
                    // for keyboard focus only. The control can lie below the visible part, so the
                    // page is scrolled to it before the shot.
                    widget->setFocus(Qt::TabFocusReason);
                    if (auto *scroll = view->currentPage()->findChild<QScrollArea *>())
                        scroll->ensureWidgetVisible(widget);
                    test::saveScreenShot(window, out, preset + QStringLiteral("-tab-") + name + QStringLiteral("-focus"), 300);
                    break;
                }
        }

        // Compose over the inbox: nothing of the inbox shows through it.
        view->router().go(QStringLiteral("/gmail"));
        test::galleryPause(600);
        // Controls are looked up by object name, here and below. One that is not found skips its
        // shots and the run goes on, so a missing file in the output points to a renamed or absent
        // control.
        if (auto *compose = window.findChild<QAbstractButton *>(QStringLiteral("composeButton"))) {
            // The shot after click() needs a dialog that is opened without blocking. One run with
            // exec() would keep click() from returning until somebody closed it.
            compose->click();
            test::saveScreenShot(window, out, preset + QStringLiteral("-compose"), 800);
            closeDialogs();
        }
        // A page pushed over a tab's page, the tab still lit.
        view->router().go(QStringLiteral("/social"));
        view->router().push(QStringLiteral("/ai-image"));
        test::saveScreenShot(window, out, preset + QStringLiteral("-ai-image"), 600);
        // The new-customer form as it opens, on its first field.
        view->router().go(QStringLiteral("/customers"));
        test::galleryPause(400);
        if (auto *add = window.findChild<QAbstractButton *>(QStringLiteral("newCustomerButton"))) {
            // The form's first field can show its focus only in an active window, and Xvfb has no
            // window manager to activate it.
            window.activateWindow();
            add->click();
            test::saveScreenShot(window, out, preset + QStringLiteral("-new-customer"), 600);
            closeDialogs();
        }

        // The form is pushed over the invoices tab, not opened in its place. The pause lets it
        // build before its controls are looked up, since findChild() does not wait.
        view->router().go(QStringLiteral("/invoices"));
        view->router().push(QStringLiteral("/invoices/new"));
        test::galleryPause(600);
        if (auto *status = window.findChild<QComboBox *>(QStringLiteral("status"))) {
            if (auto *scroll = view->currentPage()->findChild<QScrollArea *>())
                scroll->ensureWidgetVisible(status);
            test::saveScreenShot(window, out, preset + QStringLiteral("-invoice-form"), 300);
            // The list of a combo box is a window of its own but no QDialog, so closeDialogs()
            // would not find it. hidePopup() has to close it before the due date is clicked.
            status->showPopup();
            test::saveScreenShot(window, out, preset + QStringLiteral("-status-combo"), 500);
            status->hidePopup();
        }
        if (auto *due = window.findChild<QAbstractButton *>(QStringLiteral("dueDate"))) {
            due->click();
            test::saveScreenShot(window, out, preset + QStringLiteral("-date-picker"), 600);
            closeDialogs();
        }
        // go() drops the form pushed above before the seeded invoice's own page is pushed.
        view->router().go(QStringLiteral("/invoices"));
        view->router().push(QStringLiteral("/invoices/") + invoice);
        test::saveScreenShot(window, out, preset + QStringLiteral("-invoice"), 900);
        if (auto *exportButton = window.findChild<QAbstractButton *>(QStringLiteral("exportButton"))) {
            exportButton->click();
            // The longest wait of the program: the click has to lead as far as an open file dialog
            // before the shot is taken.
            test::saveScreenShot(window, out, preset + QStringLiteral("-export-dialog"), 1500);
            closeDialogs();
        }
        test::galleryPause(300);
    }
    return 0;
}
