/*
 * Shows the page of one customer and keeps it in step with the providers behind it.
 * CustomerDetailScreen watches the record and switches between a loader, an error page and the
 * CustomerDetailView, which is built for the first value and updated through setRecord()
 * afterwards. The view feeds its tabs from two kinds of watches: those by customer id stay for its
 * lifetime, those by name or e-mail address are replaced when that key changes. An edit writes
 * nothing into the view; it invalidates the record, and the new values come back through the
 * screen. The dialogs run as coroutines that may outlive the view, so they check for it after each
 * wait.
 */
#include "features/customers/customer_detail_screen.h"

#include "data/core_providers.h"
#include "features/customers/appointment_detail_popup.h"
#include "features/customers/customer_cards.h"
#include "features/customers/customer_deletion.h"
#include "features/customers/customer_form_dialog.h"
#include "features/customers/customer_info.h"
#include "features/customers/customer_providers.h"
#include "features/customers/customer_tabs.h"
#include "features/customers/customer_widgets.h"
#include "platform/async/fire_and_forget.h"
#include "platform/error/error.h"
#include "platform/launcher/url_launcher.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "router/screen_registry.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/theme/theme.h"
#include "ui/widgets/button_icon.h"
#include "ui/widgets/content_state.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/message_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

using style::plainLabel;

namespace {

const QColor kDeleteRed(0xFF, 0x8A, 0x80); // a red that stands out on the top bar's colour
const QColor kDeletedBackground(0xB7, 0x1C, 0x1C);

struct TabInfo
{
    const char *text;
    AppIcon icon;
};

// Indexed by the Tab values, which are also the positions in the tab bar and in the stack of
// bodies. Team has to stay last, because its tab comes and goes and would otherwise shift the ones
// after it.
constexpr TabInfo kTabs[] = {
    {"Conversations", AppIcon::ChatBubble}, {"Invoices", AppIcon::ReceiptFilled},
    {"Appointments", AppIcon::CalendarMonth}, {"Social", AppIcon::SparklePair},
    {"Emails", AppIcon::EnvelopeBold}, {"Team", AppIcon::GroupFilled},
};

// The text of a column, the empty text when it is missing.
QString textOf(const Row &row, const char *column)
{
    return customercards::text(row, column).value_or(QString());
}

// Converts instead of checking the type as text() does, so a numeric id 42 becomes "42" in a
// route. A missing id gives an empty string.
QString idOf(const Row &row)
{
    return row.value(QStringLiteral("id")).toString();
}

// The back arrow of both page states; shown only when there is a page to go back to.
QToolButton *backButton(ProviderContainer &container)
{
    QToolButton *back = appBarButton(AppIcon::ArrowBackBold, QStringLiteral("Back"), "backButton");
    const std::shared_ptr<Router> router = container.read(routerProvider);
    if (!router->canPop())
        back->hide(); // never shown here: without a parent yet, it would be a window of its own
    // The lambda holds the router by shared pointer, so it lives at least as long as the button.
    // Whether there is a page to go back to is asked once, when the button is made.
    QObject::connect(back, &QToolButton::clicked, back, [router] { router->pop(); });
    return back;
}

QWidget *iconLine(AppIcon icon, const QString &text, const char *name, const QColor &colour)
{
    auto *line = new QWidget;
    line->setObjectName(QLatin1String(name));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *iconLabel = new QLabel;
    icons::setLabelIcon(iconLabel, icon, colour, 16);
    QLabel *label = plainLabel(text, 14);
    label->setObjectName(QStringLiteral("text"));
    // Lets the user select the address or the number and copy it.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(label, TextColor::Secondary);
    layout->addWidget(iconLabel);
    layout->addWidget(label, 1);
    return line;
}

} // namespace

// ---- CustomerDetailView

struct CustomerDetailView::KeyedWatch
{
    // Watches the provider that belongs to `key` on behalf of `context` and puts its present value
    // into the tab.
    std::function<void(QObject *context, const QString &key)> watch;
    // The lifetime of the current watch: destroying this object ends it.
    std::unique_ptr<QObject> context;
    // None until the first call of watchKeyed(), so that even an empty first key differs from it
    // and gets watched.
    std::optional<QString> key;
};

// The order in the body matters: tabs, layout and both keyed watches have to exist before
// setRecord() runs, since it uses all of them. m_team is given m_customerId because the parameter
// has already been moved from.
CustomerDetailView::CustomerDetailView(QString customerId, Row record, ProviderContainer &container, QWidget *parent)
    : QWidget(parent),
      m_customerId(std::move(customerId)),
      m_record(std::move(record)),
      m_container(container),
      m_bar(new CustomerAppBar(QString())),
      m_tabBar(new QTabBar),
      m_bodies(new QStackedWidget),
      m_team(new TeamMembersTab(container, m_customerId))
{
    setObjectName(QStringLiteral("CustomerDetailView"));

    m_bar->setLeading(backButton(container));
    QToolButton *edit = appBarButton(AppIcon::Edit, QStringLiteral("Edit"), "editButton");
    QToolButton *remove = appBarButton(AppIcon::Delete, QStringLiteral("Delete"), "deleteButton");
    remove->setIcon(icons::appIcon(AppIcon::Delete, kDeleteRed));
    m_bar->addAction(edit);
    m_bar->addAction(remove);
    // A clicked handler cannot co_await, so the dialog's task is handed to fireAndForget().
    connect(edit, &QToolButton::clicked, this,
            [this] { fireAndForget(_showEditDialog(), QStringLiteral("CustomerDetailView._showEditDialog")); });
    connect(remove, &QToolButton::clicked, this,
            [this] { fireAndForget(_showDeleteDialog(), QStringLiteral("CustomerDetailView._showDeleteDialog")); });

    m_tabBar->setObjectName(QStringLiteral("tabBar"));
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setDrawBase(false);
    m_tabBar->setDocumentMode(true);
    icons::setIconSize(m_tabBar, QSize(18, 18));
    m_tabBar->setCursor(Qt::PointingHandCursor);
    // Stops at Emails; showTeamTab() adds the Team tab once the record turns out to be a company.
    for (int i = Conversations; i <= Emails; ++i)
        m_tabBar->addTab(QString::fromLatin1(kTabs[i].text));
    auto *top = new QWidget;
    top->setObjectName(QStringLiteral("pageTop"));
    setSurfaceRole(top, SurfaceRole::TopBar);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    topLayout->addWidget(m_bar);
    topLayout->addWidget(m_tabBar, 0, Qt::AlignLeft);

    // In the order of the Tab values, so that function i makes the cards of tab i; a new tab needs
    // its entry at the same place here and in kTabs.
    const std::function<customercards::InfoCard(const Row &)> cards[] = {
        customercards::conversationCard, customercards::invoiceCard, customercards::appointmentCard,
        customercards::socialPostCard, customercards::emailThreadCard};
    for (int i = Conversations; i <= Emails; ++i) {
        m_tabs[i] = new AsyncTab(kTabs[i].icon, cards[i]);
        // "Conversations" becomes the object name "conversationsTab".
        m_tabs[i]->setObjectName(QLatin1String(kTabs[i].text).toString().toLower() + QStringLiteral("Tab"));
        m_bodies->addWidget(m_tabs[i]);
    }
    m_team->setObjectName(QStringLiteral("teamTab"));
    // The team page is in the stack even while its tab is not in the bar. It comes after the five
    // others, so a tab's index is the index of its body in both cases and the signal below can be
    // connected directly.
    m_bodies->addWidget(m_team);
    // The empty texts of Social and Emails contain the name and the address, so setRecord() sets
    // them.
    m_tabs[Conversations]->setEmptyText(QStringLiteral("No conversations yet"));
    m_tabs[Invoices]->setEmptyText(QStringLiteral("No invoices yet"));
    m_tabs[Appointments]->setEmptyText(QStringLiteral("No appointments yet"));
    connect(m_tabBar, &QTabBar::currentChanged, m_bodies, &QStackedWidget::setCurrentIndex);

    const std::shared_ptr<Router> router = container.read(routerProvider);
    connect(m_tabs[Conversations], &AsyncTab::cardClicked, this,
            [router](const Row &row) { router->push(QStringLiteral("/conversation/") + idOf(row)); });
    connect(m_tabs[Invoices], &AsyncTab::cardClicked, this,
            [router](const Row &row) { router->push(QStringLiteral("/invoices/") + idOf(row)); });
    connect(m_tabs[Appointments], &AsyncTab::cardClicked, this, &CustomerDetailView::_showAppointmentDetail);
    // The post and the thread are not handed over: their pages open on their lists.
    connect(m_tabs[Social], &AsyncTab::cardClicked, this, [router] { router->go(QStringLiteral("/social")); });
    connect(m_tabs[Emails], &AsyncTab::cardClicked, this, [router] { router->go(QStringLiteral("/gmail")); });
    // A member has a customer page of its own and opens on top of this one, so going back returns
    // to the company.
    connect(m_team, &TeamMembersTab::memberClicked, this,
            [router](const Row &row) { router->push(QStringLiteral("/customers/") + idOf(row)); });

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(top);
    m_layout->addWidget(m_bodies, 1);

    // Every list is asked for now, whichever tab is shown.
    const auto watchList = [&container](AsyncTab *tab, const auto &provider) {
        // watch() returns the present value, which is set at once; the callback brings the later
        // ones. The tab is the context, so the callback cannot reach a tab that has been
        // destroyed.
        tab->setValue(container.watch(provider, tab, [tab](const AsyncValue<QList<Row>> &v) { tab->setValue(v); }));
    };
    watchList(m_tabs[Conversations], customerConversationsProvider(m_customerId));
    watchList(m_tabs[Invoices], customerInvoicesProvider(m_customerId));
    watchList(m_tabs[Appointments], customerAppointmentsProvider(m_customerId));
    const auto keyed = [this](AsyncTab *tab, const auto &family) {
        auto watch = std::make_unique<KeyedWatch>();
        // Called again for each new key, long after the constructor has returned. `family` is
        // captured by reference, so what is passed to keyed() has to outlive the view and must not
        // be a temporary.
        watch->watch = [this, tab, &family](QObject *context, const QString &key) {
            tab->setValue(m_container.watch(family(key), context, [tab](const AsyncValue<QList<Row>> &v) { tab->setValue(v); }));
        };
        return watch;
    };
    m_posts = keyed(m_tabs[Social], customerSocialPostsProvider);
    m_threads = keyed(m_tabs[Emails], customerEmailsProvider);

    // Comes after the set-up above and makes the first header. The record is passed by value, so
    // assigning it back to m_record inside is harmless.
    setRecord(m_record);
    applyTabLook();
    // Icons and style sheets hold the colours they were made with, so both the tab bar and the
    // header have to be made anew for another theme.
    connect(ThemeController::instance(), &ThemeController::themeChanged, this, [this] {
        applyTabLook();
        rebuildHeader();
    });
}

// Defined here because KeyedWatch is complete only in this source file, and the unique pointers to
// it need the complete type to delete it.
CustomerDetailView::~CustomerDetailView() = default;

AsyncTab *CustomerDetailView::tab(Tab tab) const
{
    // m_tabs is filled from Conversations to Emails; the list of the team lies inside its own
    // widget.
    return tab == Team ? m_team->body() : m_tabs[tab];
}

// The one way in for new values, used by the constructor and after each reload. Everything that
// depends on the record is derived again here, while the tabs, their selection and the lists whose
// key is unchanged stay.
void CustomerDetailView::setRecord(Row record)
{
    m_record = std::move(record);
    const QString name = customerinfo::name(m_record);
    const QString email = textOf(m_record, "email");
    m_bar->setTitle(name);

    m_tabs[Social]->setEmptyText(QStringLiteral("No social posts for ") + name);
    watchKeyed(*m_posts, name);
    m_tabs[Emails]->setEmptyText(QStringLiteral("No emails found for ") + email);
    // A record without an address puts the notice on the tab; a later one with an address takes it
    // off again by setting none.
    m_tabs[Emails]->setNotice(email.isEmpty() ? std::optional<TabNotice>(TabNotice{
                                                    AppIcon::EnvelopeBold, QStringLiteral("No email address on file"),
                                                    QStringLiteral("Add an email to track correspondence")})
                                              : std::nullopt);
    watchKeyed(*m_threads, email);
    m_team->setCompanyName(name);
    showTeamTab(customerinfo::isCompany(m_record));
    rebuildHeader();
}

// Replaces the header as a whole instead of updating it, because its rows and buttons depend on
// which values the record has.
void CustomerDetailView::rebuildHeader()
{
    QWidget *header = buildHeader();
    if (m_header) {
        m_layout->replaceWidget(m_header, header);
        // replaceWidget() takes the old header out of the layout but leaves it a child of the
        // view, so it has to be deleted. Doing so later lets a signal from one of its buttons
        // finish first.
        m_header->deleteLater();
    } else {
        // On the first call there is nothing to replace: index 1 lies between the page top and the
        // bodies.
        m_layout->insertWidget(1, header);
    }
    m_header = header;
}

// Moves a list to another key, and does nothing when the key is the same. After an edit that
// changes the name from "Ann" to "Anna" but not the address, the social posts are watched anew
// while the e-mails stay as they are.
void CustomerDetailView::watchKeyed(KeyedWatch &watch, const QString &key)
{
    if (watch.key == key)
        return;
    watch.key = key;
    // The new list is watched before the old one is let go; an unwatched one
    // is dropped by the container.
    auto context = std::make_unique<QObject>();
    watch.watch(context.get(), key);
    // The assignment destroys the former context and with it the watch on the former key.
    watch.context = std::move(context);
}

void CustomerDetailView::showTeamTab(bool company)
{
    // Team is the last index, so five tabs mean that it is missing and six that it is there.
    const bool shown = m_tabBar->count() > Team;
    if (company == shown)
        return;
    if (company) {
        m_tabBar->addTab(QString::fromLatin1(kTabs[Team].text));
        // The tab was added with its text alone; this gives it the icon.
        applyTabLook();
        // The members are watched only while the tab exists. They get a context of their own,
        // since the view and the team widget live on when the tab goes.
        m_membersWatch = std::make_unique<QObject>();
        TeamMembersTab *team = m_team;
        team->setValue(m_container.watch(companyMembersProvider(m_customerId), m_membersWatch.get(),
                                         [team](const AsyncValue<QList<Row>> &v) { team->setValue(v); }));
        return;
    }
    // The selection moves to a tab that stays before the last one goes.
    if (m_tabBar->currentIndex() == Team)
        m_tabBar->setCurrentIndex(Emails);
    // Only the tab is removed. The team page stays in the stack at its index, ready for a later
    // change back to a company.
    m_tabBar->removeTab(Team);
    m_membersWatch.reset();
}

// Builds a header from m_record and returns it without a parent; rebuildHeader() puts it into the
// layout. A value that present() does not find gets no row at all, so no empty lines appear.
QWidget *CustomerDetailView::buildHeader()
{
    const QString name = customerinfo::name(m_record);
    const auto email = customerinfo::present(m_record, "email");
    const auto phone = customerinfo::present(m_record, "phone");
    const auto notes = customerinfo::present(m_record, "notes");
    const QColor iconColour = VormeldAdaptive(this).textSecondary();

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("header"));
    auto *outer = new QVBoxLayout(header);
    outer->setContentsMargins(12, 12, 12, 4);
    outer->setSpacing(10);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("headerCard"));
    setSurfaceRole(card, SurfaceRole::Card);
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    cardLayout->setSpacing(16);
    auto *avatar = new CustomerAvatar(30, false, customerinfo::initial(name));
    avatar->setObjectName(QStringLiteral("avatar"));
    cardLayout->addWidget(avatar, 0, Qt::AlignTop);

    auto *details = new QVBoxLayout;
    details->setSpacing(6);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    QLabel *nameLabel = plainLabel(name, 20, QFont::Bold);
    nameLabel->setObjectName(QStringLiteral("name"));
    nameLabel->setWordWrap(true);
    nameRow->addWidget(nameLabel, 0, Qt::AlignVCenter);
    // The badge follows the same test as the Team tab in setRecord(), so the two appear and go
    // together.
    if (customerinfo::isCompany(m_record))
        nameRow->addWidget(new CompanyBadge(11, 8), 0, Qt::AlignVCenter);
    nameRow->addStretch();
    details->addLayout(nameRow);
    if (email)
        details->addWidget(iconLine(AppIcon::EnvelopeBold, *email, "emailLine", iconColour));
    if (phone)
        details->addWidget(iconLine(AppIcon::Phone, *phone, "phoneLine", iconColour));
    if (notes) {
        QLabel *notesLabel = plainLabel(*notes, 13);
        notesLabel->setObjectName(QStringLiteral("notes"));
        QFont italic = notesLabel->font();
        italic.setItalic(true);
        notesLabel->setFont(italic);
        notesLabel->setWordWrap(true);
        setTextColor(notesLabel, TextColor::Caption);
        details->addWidget(notesLabel);
    }
    cardLayout->addLayout(details, 1);
    outer->addWidget(card);

    // The actions need an address; a number alone gives no row.
    if (email) {
        auto *actions = new QHBoxLayout;
        actions->setSpacing(10);
        auto *mail = new QPushButton(QStringLiteral("Email Customer"));
        // The icon is drawn in the palette colour of this moment: the text colour of a filled
        // button here, the highlight colour for the outlined one below. A theme change reaches
        // them through rebuildHeader().
        setButtonIcon(mail, icons::appIcon(AppIcon::EnvelopeBold, palette().color(QPalette::HighlightedText)));
        mail->setObjectName(QStringLiteral("emailCustomerButton"));
        setButtonStyle(mail, ButtonStyle::Filled);
        // The handlers take nothing from the header; they read the address and the number from
        // m_record when clicked.
        connect(mail, &QPushButton::clicked, this, &CustomerDetailView::_emailCustomer);
        actions->addWidget(mail, 1);
        if (phone) {
            auto *call = new QPushButton(QStringLiteral("Call"));
            setButtonIcon(call, icons::appIcon(AppIcon::Phone, palette().color(QPalette::Highlight)));
            call->setObjectName(QStringLiteral("callButton"));
            setButtonStyle(call, ButtonStyle::Outlined);
            connect(call, &QPushButton::clicked, this, &CustomerDetailView::_callCustomer);
            actions->addWidget(call, 1);
        }
        outer->addLayout(actions);
    }
    return header;
}

// Safe to repeat, as it sets every value afresh. It runs at the start, on a theme change and after
// the Team tab has been added.
void CustomerDetailView::applyTabLook()
{
    // White on the top bar; the unselected tabs a little dimmer.
    const QColor white(Qt::white);
    for (int i = 0; i < m_tabBar->count(); ++i)
        m_tabBar->setTabIcon(i, icons::appIcon(kTabs[i].icon, white));
    // The scroll buttons of a narrow window: white chevrons on the bar's own colour.
    const QIcon right = icons::appIcon(AppIcon::ChevronRight, white);
    const QIcon left = icons::appIcon(AppIcon::ChevronLeft, white);
    // These are the object names that QTabBar gives its own scroll buttons. Since they are
    // internal to Qt, a button that is not found is passed over.
    for (const auto &[name, icon] : {std::pair{"ScrollLeftButton", left}, {"ScrollRightButton", right}}) {
        if (auto *button = m_tabBar->findChild<QToolButton *>(QLatin1String(name))) {
            // A tool button with an arrow type draws that arrow in place of its icon, so the type
            // has to be cleared first.
            button->setArrowType(Qt::NoArrow);
            icons::setIconSize(button, QSize(18, 18));
            button->setIcon(icon);
        }
    }
    // Unselected tabs have a transparent border as thick as the white one of the selected tab, so
    // the text does not jump when the selection changes. The brand colour is written into the
    // string as it is now, which is one reason to run this again when the theme changes.
    m_tabBar->setStyleSheet(QStringLiteral("QTabBar { background: transparent; } "
                                           "QTabBar::tab { color: %1; background: transparent; padding: 10px 16px; "
                                           "border: none; border-bottom: 3px solid transparent; font-weight: 500; } "
                                           "QTabBar::tab:selected { color: white; border-bottom: 3px solid white; } "
                                           "QTabBar::tab:hover { background: %2; } "
                                           "QTabBar::scroller { width: 64px; } "
                                           "QTabBar QToolButton { background: %3; border: none; }")
                                .arg(style::css(style::withAlpha(white, 0.72)),
                                     style::css(style::withAlpha(white, 0.08)),
                                     style::css(style::brandPrimary())));
}

void CustomerDetailView::_emailCustomer()
{
    const QString email = textOf(m_record, "email");
    // The button exists only when the header found an address, but the record is read afresh here,
    // so the case is checked again.
    if (email.isEmpty())
        return;
    UrlLauncher *launcher = m_container.read(urlLauncherProvider);
    const QUrl url = mailtoUrl(email);
    // Without an application that takes mail links the click has no effect.
    if (launcher->canOpen(url))
        launcher->open(url);
}

// Works as _emailCustomer() does, with the number and a telephone link.
void CustomerDetailView::_callCustomer()
{
    const QString phone = textOf(m_record, "phone");
    if (phone.isEmpty())
        return;
    UrlLauncher *launcher = m_container.read(urlLauncherProvider);
    const QUrl url = telUrl(phone);
    if (launcher->canOpen(url))
        launcher->open(url);
}

// Opens the form on the current record and, once saved, has the record fetched again. The screen
// keeps this view on show during the fetch and then passes the new values to setRecord().
QCoro::Task<> CustomerDetailView::_showEditDialog()
{
    // The view can be destroyed while the form is open, so after the wait `self` is checked before
    // anything else; the container and the id are held as locals.
    QPointer self = this;
    ProviderContainer &container = m_container;
    const QString id = m_customerId;
    const bool saved = co_await showCustomerForm(this, container, m_record, ExtraDetailsOpenWhen::TextDetails);
    if (!self || !saved)
        co_return;
    // The record comes again; the lists keyed by the name and the address follow it.
    container.invalidate(customerDetailProvider(id));
}

// Runs in fixed steps: ask, show the notice, delete, close the notice, then either report the
// failure here or leave for the customer list. The view may disappear during both waits, so each
// is followed by a check of `self`.
QCoro::Task<> CustomerDetailView::_showDeleteDialog()
{
    QPointer self = this;
    // The name is taken before the first wait, so the question and the closing message use the
    // same one even if the record changes meanwhile. An empty name becomes "this customer" in
    // both.
    const QString stored = customerinfo::name(m_record);
    const QString name = stored.isEmpty() ? QStringLiteral("this customer") : stored;
    const bool confirmed = co_await confirmCustomerDeletion(this, name);
    if (!self || !confirmed)
        co_return;

    // What is needed after the second wait is fetched into locals now, while the view is known to
    // exist. The shared pointer also keeps the repository alive until the deletion has ended.
    ProviderContainer &container = m_container;
    Clock &clock = *container.read(clockProvider);
    const std::shared_ptr<CustomerRepository> repository = container.read(customerRepositoryProvider);
    const QString id = m_customerId;
    // The notice is a child of this view and is destroyed along with it, hence the guarded
    // pointer.
    QPointer<DeletingNotice> notice = new DeletingNotice(this);
    notice->open();
    std::exception_ptr failure;
    try {
        co_await repository->deleteCustomerAndRelatedData(id);
    } catch (...) {
        // The exception is kept instead of being handled here, so that closing the notice is
        // written once for success and failure.
        failure = std::current_exception();
    }
    // Comes before the check of `self`, so the notice is closed on each way out. If the view has
    // gone, its notice has gone too and the pointer is null.
    if (notice)
        notice->finish();
    if (!self)
        co_return;
    if (failure) {
        // The page keeps what it shows; deleting again starts from the first step.
        MessageBar::show(this, QStringLiteral("Failed: ") + errorText(failure), {MessageKind::Error, {}}, clock);
        co_return;
    }
    // Fetched before the navigation, which may take this page away. The message belongs to the
    // window, so it can stay visible over the customer list, and from here on only locals are
    // used.
    QWidget *window = this->window();
    container.read(routerProvider)->go(QStringLiteral("/customers"));
    MessageBar::show(window, name + QStringLiteral(" deleted"), {MessageKind::Info, kDeletedBackground}, clock);
}

void CustomerDetailView::_showAppointmentDetail(const Row &entry)
{
    // No pointer is kept, since the pop-up deletes itself after closing. The view serves as the
    // anchor from which it finds the window to cover.
    auto *popup = new AppointmentDetailPopup(entry, this);
    popup->open();
}

// ---- CustomerDetailScreen

CustomerDetailScreen::CustomerDetailScreen(QString customerId, ProviderContainer &container, QWidget *parent)
    : QWidget(parent),
      m_customerId(std::move(customerId)),
      m_container(container),
      m_stack(new QStackedWidget),
      m_loading(new CenteredLoader)
{
    setObjectName(QStringLiteral("CustomerDetailScreen"));
    m_loading->setObjectName(QStringLiteral("loading"));
    m_stack->addWidget(m_loading);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    // The returned present value is shown at once, so the stack is on the right page from the
    // start; later changes arrive through the callback.
    showRecord(container.watch(customerDetailProvider(m_customerId), this,
                               [this](const AsyncValue<Row> &record) { showRecord(record); }));
}

// The order of the tests decides: an error comes first, even when an older value is still there,
// then a missing value, then a reload, then a fresh value. An edit therefore goes from the view to
// the same view while reloading and on to setRecord().
void CustomerDetailScreen::showRecord(const AsyncValue<Row> &record)
{
    if (record.hasError()) {
        // Each error gets a new page with its own text, so the previous one is removed first. A
        // view built earlier stays in the stack, and a later value returns to it with its selected
        // tab.
        if (m_failed) {
            m_stack->removeWidget(m_failed);
            m_failed->deleteLater();
        }
        m_failed = new QWidget;
        m_failed->setObjectName(QStringLiteral("failed"));
        auto *bar = new CustomerAppBar(QStringLiteral("Customer"));
        bar->setLeading(backButton(m_container));
        auto *layout = new QVBoxLayout(m_failed);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(bar);
        layout->addWidget(new ErrorText(record.errorText()), 1);
        m_stack->addWidget(m_failed);
        m_stack->setCurrentWidget(m_failed);
        return;
    }
    if (!record.hasValue()) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    // Fetched again (after an edit): the view stays and shows the new values;
    // while the new record is on its way the old one stays shown.
    if (record.isRefreshing() && m_view) {
        // Set explicitly because the error page may have been in front before the reload.
        m_stack->setCurrentWidget(m_view);
        return;
    }
    // A reload with an older value but no view yet also arrives here and builds the view from that
    // value.
    if (m_view) {
        m_view->setRecord(record.value());
    } else {
        m_view = new CustomerDetailView(m_customerId, record.value(), m_container);
        // The view was created without a parent; the stack takes ownership of it here.
        m_stack->addWidget(m_view);
    }
    m_stack->setCurrentWidget(m_view);
}

// Ties the screen's name to a factory, so the screen is built from the route it is opened with. A
// route without an id gives a screen for the empty id, not a null pointer.
void registerCustomerDetailScreen(ScreenRegistry &registry)
{
    registry.registerScreen(QStringLiteral("CustomerDetailScreen"), [](const RouteMatch &match, ProviderContainer &c) {
        return new CustomerDetailScreen(screenArguments(match).id.value_or(QString()), c);
    });
}

} // namespace vormeld
