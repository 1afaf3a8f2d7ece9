/*
 * Builds the column of dashboard sections and redraws parts of it as data arrives. The constructor
 * lays out the empty sections in reading order, then subscribes to the providers: watch hands back
 * the present value for a first drawing, and the callback passes later values to the same
 * function. The statistics come from outside through setStats. A rebuild empties the section's
 * layout, makes new tiles from the value and the current time, and queues a new Tab order. Taps
 * lead to the router or to a dialog, and at midnight the dated tiles are drawn again from the
 * values already loaded.
 */
#include "features/dashboard/dashboard_sections.h"

#include "data/core_providers.h"
#include "features/conversations/new_conversation_dialog.h"
#include "features/customers/customer_form_dialog.h"
#include "features/dashboard/dashboard_texts.h"
#include "features/dashboard/dashboard_views.h"
#include "features/dashboard/unread_mail_section.h"
#include "features/mail/mailboxes.h"
#include "features/schedule/appointment_form_dialog.h"
#include "platform/async/clock.h"
#include "platform/async/midnight_timer.h"
#include "router/router_provider.h"
#include "ui/widgets/tappable.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vormeld {

using dashboard::SectionHeader;
using dashboard::clearLayout;
using dashboard::transparentWidget;
using icons::AppIcon;

namespace {

// The cast is unchecked: `widget` must have been made with a QVBoxLayout, as addSection and
// addHeadedSection do. A widget without a layout gives null.
QVBoxLayout *columnOf(QWidget *widget)
{
    return static_cast<QVBoxLayout *>(widget->layout());
}

// A horizontally scrolling row `height` high of `cards`, `spacing` apart.
QScrollArea *horizontalRow(const QList<QWidget *> &cards, int height, int spacing)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(spacing);
    for (QWidget *card : cards) {
        // The row sets the height; the cards bring their own width, a fixed 200 for posts.
        card->setFixedHeight(height);
        row->addWidget(card);
    }
    // Takes the spare width, so that a few cards stay together at the left.
    row->addStretch(1);
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("horizontalRow"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The style sheet rule names only the scroll area. The viewport is a widget of its own and
    // would still fill its background.
    area->viewport()->setAutoFillBackground(false);
    QWidget *content = transparentWidget(row);
    area->setWidget(content);
    // Room for the cards, their shadows and a scroll bar below them.
    area->setFixedHeight(height + area->horizontalScrollBar()->sizeHint().height() + 4);
    // While no scroll bar shows, the viewport is taller than the cards, and cards of fixed height
    // would be centred in it; this holds them at the top. For posts, 110 high, the spare height is
    // that of the scroll bar plus 4.
    row->setAlignment(Qt::AlignTop);
    return area;
}

} // namespace

DashboardSections::DashboardSections(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("dashboardSections"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Must exist before the first addSection, which adds to layout().
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The order of these calls is the order on screen. These four are emptied whole, header
    // included, whereas the invoice and mail sections keep their header outside the body.
    m_posts = addSection("scheduledPostsSection");
    m_overview = addSection("appointmentOverviewSection");
    m_upcoming = addSection("upcomingAppointmentsSection");
    m_recent = addSection("recentConversationsSection");

    m_invoiceBody = addHeadedSection("invoiceOverview", "invoiceOverviewBody",
                                     viewAllHeader(QStringLiteral("Invoice Overview"), AppIcon::Receipt,
                                                   QStringLiteral("/invoices")),
                                     30);
    QWidget *mailBody = addHeadedSection("unreadMailSection", "unreadMailBody",
                                         viewAllHeader(QStringLiteral("Unread Mail"), AppIcon::MailUnread,
                                                       QStringLiteral("/gmail")),
                                         24);
    // Adding the body to the section's layout made the section its parent. The section is what
    // gets kept, so that header and tiles hide together.
    m_mail = mailBody->parentWidget();
    m_mailTiles = new dashboard::UnreadMailSection(m_container, [this] { go(QStringLiteral("/gmail")); }, mailBody);
    mailBody->layout()->addWidget(m_mailTiles);

    buildQuickActions();
    root->addStretch(1);

    // From here on the drawing functions run, so the sections they fill must exist by now. The
    // first drawing uses default statistics until setStats brings others.
    showStats();
    showPosts(m_container.watch(upcomingScheduledPostsProvider, this,
                                [this](const AsyncValue<QList<QVariantMap>> &posts) { showPosts(posts); }));
    showInvoices(m_container.watch(invoiceDashboardProvider, this,
                                   [this](const AsyncValue<InvoiceDashboardData> &data) { showInvoices(data); }));
    // The header stands by the unread count of both inboxes, the tiles by the
    // threads listed; the two can differ.
    m_mail->setVisible(m_container.watch(totalUnreadMailProvider, this, [this](int total) {
        m_mail->setVisible(total > 0);
    }) > 0);
    m_mailTiles->setGmailConnection(m_container.watch(
        gmailConnectionProvider, this,
        [this](const GmailConnectionState &gmail) { m_mailTiles->setGmailConnection(gmail); }));
    // Comes last because its callback reaches into the sections and the mail tiles.
    scheduleDayChange();
}

// Defined here, where MidnightTimer is a complete type: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
DashboardSections::~DashboardSections() = default;

void DashboardSections::setStats(const DashboardStats &stats)
{
    // Equal statistics leave the tiles in place, and with them the keyboard focus. The constructor
    // has already drawn the default values, so a first call with those changes nothing.
    if (m_statsShown && stats == m_stats)
        return;
    m_stats = stats;
    showStats();
}

// The new section goes below those added before it, empty and with no spacing of its own; gaps are
// added by hand so that they vanish with a hidden section.
QWidget *DashboardSections::addSection(const char *name)
{
    auto *section = transparentWidget(new QVBoxLayout);
    section->setObjectName(QLatin1String(name));
    columnOf(section)->setSpacing(0);
    layout()->addWidget(section);
    return section;
}

// The header goes into the section's own column and only the body is returned, so clearing the
// body's layout leaves the header and both gaps standing.
QWidget *DashboardSections::addHeadedSection(const char *name, const char *bodyName, QWidget *header, int gapAfter)
{
    QWidget *section = addSection(name);
    columnOf(section)->addWidget(header);
    columnOf(section)->addSpacing(10);
    QWidget *body = transparentWidget(new QVBoxLayout);
    body->setObjectName(QLatin1String(bodyName));
    columnOf(section)->addWidget(body);
    columnOf(section)->addSpacing(gapAfter);
    return body;
}

QWidget *DashboardSections::viewAllHeader(const QString &title, AppIcon icon, const QString &location)
{
    // `location` is captured by value, because the button can be pressed long after the argument
    // is gone.
    return new SectionHeader(title, icon, QStringLiteral("View all"), [this, location] { go(location); });
}

void DashboardSections::showStats()
{
    m_statsShown = true;
    // One reading serves the whole rebuild, so the tiles agree on which day it is. `this->` is
    // needed because the local variable hides the method.
    const QDateTime now = this->now();

    clearLayout(m_overview->layout());
    reorderTabs();
    // One count above zero is enough: 0, 2 and 0 show three pills, two of them with a 0. Three
    // zeros hide the section, which has just been emptied.
    const bool anyStatus = m_stats.scheduledCount > 0 || m_stats.completedCount > 0 || m_stats.cancelledCount > 0;
    m_overview->setVisible(anyStatus);
    if (anyStatus) {
        auto *pills = new QHBoxLayout;
        pills->setSpacing(10);
        pills->addWidget(new dashboard::StatusPill(QStringLiteral("Scheduled"), m_stats.scheduledCount, dashboard::kOrange), 1);
        pills->addWidget(new dashboard::StatusPill(QStringLiteral("Completed"), m_stats.completedCount, dashboard::kGreen), 1);
        pills->addWidget(new dashboard::StatusPill(QStringLiteral("Cancelled"), m_stats.cancelledCount, dashboard::kRed), 1);
        QVBoxLayout *column = columnOf(m_overview);
        column->addWidget(new SectionHeader(QStringLiteral("Appointment Overview"), AppIcon::DonutChart));
        column->addSpacing(8);
        column->addWidget(new dashboard::GlassCard(transparentWidget(pills), m_overview));
        column->addSpacing(20);
    }

    clearLayout(m_upcoming->layout());
    QVBoxLayout *upcoming = columnOf(m_upcoming);
    upcoming->addWidget(
        viewAllHeader(QStringLiteral("Upcoming Appointments"), AppIcon::CalendarEvent, QStringLiteral("/schedule")));
    upcoming->addSpacing(10);
    if (m_stats.upcomingAppointments.isEmpty()) {
        upcoming->addWidget(new dashboard::EmptyState(AppIcon::EventAvailable, QStringLiteral("No upcoming appointments"),
                                                      QStringLiteral("+ Schedule one"),
                                                      [this] { openNewAppointment(false); }, m_upcoming));
    } else {
        for (const QVariantMap &entry : m_stats.upcomingAppointments) {
            auto *tile = new dashboard::AppointmentTile(entry, m_upcoming);
            // A tap leads to the schedule page as a whole, not to this entry, so nothing of the
            // row is captured.
            connect(tile, &dashboard::Box::tapped, this, [this] { go(QStringLiteral("/schedule")); });
            upcoming->addWidget(tile);
            upcoming->addSpacing(8);
        }
    }
    upcoming->addSpacing(20);

    clearLayout(m_recent->layout());
    QVBoxLayout *recent = columnOf(m_recent);
    recent->addWidget(viewAllHeader(QStringLiteral("Recent AI Assist"), AppIcon::Robot, QStringLiteral("/conversations")));
    recent->addSpacing(10);
    if (m_stats.recentConversations.isEmpty()) {
        recent->addWidget(new dashboard::EmptyState(AppIcon::ChatBubble, QStringLiteral("No conversations yet"),
                                                    QStringLiteral("+ Start one"), [this] { openNewConversation(); },
                                                    m_recent));
    } else {
        for (const QVariantMap &conversation : m_stats.recentConversations) {
            auto *tile = new dashboard::ConversationTile(conversation, now, m_recent);
            // Copied out of the row, because the handler outlives `conversation`. An id of 42
            // opens "/conversation/42".
            const QString id = conversation.value(QStringLiteral("id")).toString();
            connect(tile, &dashboard::Box::tapped, this, [this, id] { push(QStringLiteral("/conversation/") + id); });
            recent->addWidget(tile);
            recent->addSpacing(8);
        }
    }
    recent->addSpacing(20);
}

void DashboardSections::showPosts(const AsyncValue<QList<QVariantMap>> &posts)
{
    // Emptied before the check, so old cards do not linger when a later value is an error or has
    // no posts.
    clearLayout(m_posts->layout());
    reorderTabs();
    // Nothing at all, not even the header, while loading, after a failure or without posts.
    const bool shown = !posts.hasError() && posts.hasValue() && !posts.value().isEmpty();
    m_posts->setVisible(shown);
    if (!shown)
        return;
    const QDateTime now = this->now();
    QList<QWidget *> cards;
    for (const QVariantMap &post : posts.value()) {
        // m_posts is only the first parent: once horizontalRow gives its layout to a widget, the
        // cards become children of that scrolling content.
        auto *card = new dashboard::ScheduledPostCard(post, now, m_posts);
        connect(card, &dashboard::Box::tapped, this, [this] { go(QStringLiteral("/social")); });
        cards << card;
    }
    QVBoxLayout *column = columnOf(m_posts);
    column->addWidget(viewAllHeader(QStringLiteral("Scheduled Posts"), AppIcon::Clock, QStringLiteral("/social")));
    column->addSpacing(10);
    column->addWidget(horizontalRow(cards, 110, 10));
    column->addSpacing(24);
}

void DashboardSections::showInvoices(const AsyncValue<InvoiceDashboardData> &invoices)
{
    clearLayout(m_invoiceBody->layout());
    reorderTabs();
    // An error decides even if a value is present as well. The body was cleared above, so the
    // invoices drawn before are gone too.
    if (invoices.hasError())
        return; // the header stands alone
    if (!invoices.hasValue()) {
        // Holds a blank space of 80 below the header until the data arrives.
        columnOf(m_invoiceBody)->addSpacing(80);
        return;
    }
    // The section knows nothing of the router; it hands back an id, and 7 becomes "/invoices/7"
    // here.
    columnOf(m_invoiceBody)
        ->addWidget(new dashboard::InvoiceOverviewSection(
            invoices.value(), now(), [this](const QString &id) { push(QStringLiteral("/invoices/") + id); },
            m_invoiceBody));
}

void DashboardSections::buildQuickActions()
{
    // Called once, from the constructor, and not rebuilt, since nothing in it depends on loaded
    // data or on the date.
    QWidget *section = addSection("quickActionsSection");
    QVBoxLayout *column = columnOf(section);
    column->addWidget(new SectionHeader(QStringLiteral("Quick Actions"), AppIcon::Bolt));
    column->addSpacing(10);

    struct Action
    {
        AppIcon icon;
        QString label;
        QColor colour;
        std::function<void()> run;
    };
    const QList<Action> actions{
        {AppIcon::Robot, QStringLiteral("New AI Assist"), dashboard::kGreen, [this] { openNewConversation(); }},
        {AppIcon::CalendarEvent, QStringLiteral("New Appointment"), dashboard::kOrange, [this] { openNewAppointment(true); }},
        {AppIcon::PersonAdd, QStringLiteral("New Customer"), dashboard::kBlue, [this] { openNewCustomer(); }},
        {AppIcon::Receipt, QStringLiteral("New Invoice"), dashboard::kTeal, [this] { go(QStringLiteral("/invoices/new")); }},
        {AppIcon::TabBarChart, QStringLiteral("Analytics"), dashboard::kDeepPurple, [this] { go(QStringLiteral("/analytics")); }},
        {AppIcon::Megaphone, QStringLiteral("Social Media"), dashboard::kFacebookBlue, [this] { go(QStringLiteral("/social")); }},
        {AppIcon::Envelope, QStringLiteral("Mail"), dashboard::kRed, [this] { go(QStringLiteral("/gmail")); }},
        {AppIcon::Gear, QStringLiteral("Settings"), dashboard::kGrey600, [this] { go(QStringLiteral("/settings")); }},
    };
    auto *rows = new QVBoxLayout;
    rows->setSpacing(0);
    for (const Action &action : actions) {
        // A line goes before each row but the first, so eight actions get seven dividers.
        if (rows->count() > 0)
            rows->addWidget(dashboard::divider());
        auto *row = new dashboard::QuickAction(action.icon, action.label, action.colour, section);
        // connect copies the function, so the local list may go when this method ends.
        connect(row, &dashboard::Box::tapped, this, action.run);
        rows->addWidget(row);
    }
    column->addWidget(new dashboard::GlassCard(transparentWidget(rows), section));
    column->addSpacing(30);
}

// Called right after a section is cleared, before its new tiles exist; the zero timer puts the
// work off until control is back in the event loop. With `this` as context, nothing runs once the
// widget is destroyed. Several rebuilds in one turn queue one pass each.
void DashboardSections::reorderTabs()
{
    // Once the rebuilt section is laid out: its new controls came last in the
    // window's Tab chain.
    QTimer::singleShot(0, this, [this] { orderTabsAsRead(this); });
}

// Serves whole pages and the new-invoice form, while push opens a single conversation or invoice.
// The router is read anew at each call and not kept.
void DashboardSections::go(const QString &location)
{
    m_container.read(routerProvider)->go(location);
}

void DashboardSections::push(const QString &location)
{
    m_container.read(routerProvider)->push(location);
}

void DashboardSections::openNewConversation()
{
    showNewConversationDialog(this, m_container);
}

void DashboardSections::openNewAppointment(bool refreshAfter)
{
    AppointmentFormDialog *dialog = AppointmentFormDialog::openFor(this, m_container, std::nullopt, std::nullopt);
    // With `this` as context the refresh is dropped if the sections are destroyed before the
    // dialog closes.
    if (refreshAfter)
        connect(dialog, &QDialog::finished, this, [this] { m_container.invalidate(dashboardStatsProvider); });
}

void DashboardSections::openNewCustomer()
{
    auto *dialog = new CustomerFormDialog(m_container, std::nullopt, ExtraDetailsOpenWhen::AnyDetail, this);
    // open() returns at once, so the dialog has to outlive this method and delete itself after
    // closing. finished is emitted on accepting and on rejecting, so the statistics are
    // invalidated in both cases.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this] { m_container.invalidate(dashboardStatsProvider); });
    dialog->open();
}

// The midnight timer runs on the same clock, so the day texts and the moment they are renewed
// follow one source.
QDateTime DashboardSections::now() const
{
    return m_container.read(clockProvider)->now();
}

void DashboardSections::scheduleDayChange()
{
    // showStats is called directly because setStats would skip equal statistics, although their
    // texts change with the date. The other values are read as they stand, without a second watch.
    // As a member, the timer is destroyed before the child widgets that its callback touches.
    m_dayTimer = std::make_unique<MidnightTimer>(*m_container.read(clockProvider), [this] {
        showStats();
        showPosts(m_container.read(upcomingScheduledPostsProvider));
        showInvoices(m_container.read(invoiceDashboardProvider));
        m_mailTiles->rebuild();
    });
}

} // namespace vormeld
