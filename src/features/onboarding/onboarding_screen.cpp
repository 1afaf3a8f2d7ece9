/*
 * Turns a fixed table of steps into scrollable pages inside a page view and keeps the counter,
 * dots and buttons in line with the page shown. The constructor builds one page per step and wires
 * the input. Button clicks move the view through _goToPage, while a swipe has already moved it and
 * only reports back through settled. Both paths update m_current, then run refresh and
 * restartFade, so m_current is the one value the controls are derived from. Leaving the tour goes
 * through _finish, which stores the completion record before it navigates away.
 */
#include "features/onboarding/onboarding_screen.h"

#include "data/core_providers.h"
#include "features/onboarding/tour_widgets.h"
#include "platform/prefs/preference_store.h"
#include "ui/widgets/message_bar.h"
#include "router/router_provider.h"
#include "router/screen_registry.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/icons.h"

#include <QPointer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <vector>

namespace vormeld {

namespace {

using icons::AppIcon;

// One card on a page. The icon has no colour of its own: tipCard tints it with the accent of the
// step it belongs to.
struct TipItem
{
    AppIcon icon;
    QString title;
    QString body;
};

// One page of the tour. The position of a step in steps() is also its page index, so reordering
// the table reorders the tour.
struct OnboardingStep
{
    AppIcon icon;
    // Packed as 0xAARRGGBB with full alpha; 0xFF6C4EE3 is red 108, green 78, blue 227. It colours
    // the badge icon, the badge's tinted disc and the tip icons.
    QRgb accent;
    QString title;
    // May contain a line break, which the plain-text label keeps.
    QString subtitle;
    // The number may differ per step: the last two steps have two tips, the others three. stepPage
    // takes whatever is here.
    std::vector<TipItem> tips;
};

// The example address of a business's own domain, as on the sign-up page.
const QString exampleDomainAddress = QStringLiteral("you@yourbusiness.com");

// Built on the first call and then shared by reference. The constructor indexes it from 0 to
// kPageCount - 1 without a bounds check, so adding or removing a step means changing kPageCount
// too: with too few entries the access runs past the end, and extra entries would not be shown.
const std::vector<OnboardingStep> &steps()
{
    static const std::vector<OnboardingStep> all{
        {AppIcon::Sparkles, 0xFF6C4EE3, QStringLiteral("Welcome to Vormeld AI"),
         QStringLiteral("Your all-in-one business assistant.\nLet's take a quick tour."),
         {{AppIcon::Dashboard, QStringLiteral("Dashboard"),
           QStringLiteral(u"See your business at a glance — unread emails, pending invoices, and quick actions all in one place.")},
          // The shell has nine tabs.
          {AppIcon::Compass, QStringLiteral("Navigation"),
           QStringLiteral("Use the bottom bar to jump between any section. Scroll it sideways to see all 9 tabs.")},
          {AppIcon::Palette, QStringLiteral("Theme"),
           QStringLiteral("Switch between light and dark mode, and pick a colour theme from Settings.")}}},
        {AppIcon::Robot, 0xFF1E7BE0, QStringLiteral("AI Assist"),
         QStringLiteral(u"Let AI handle your customer messages — draft replies in seconds."),
         {{AppIcon::PlusCircle, QStringLiteral("Start a Conversation"),
           QStringLiteral("Tap the + button to create a new AI Assist thread with a customer's name, email, and subject.")},
          {AppIcon::Sparkles, QStringLiteral("AI Draft Replies"),
           QStringLiteral(u"Hit the sparkle ✨ button inside any conversation and AI will write a professional reply for you to review and send.")},
          {AppIcon::Send, QStringLiteral("Send as Email"),
           QStringLiteral(u"Approve the AI draft and send it directly via Gmail or your domain email — no copy-paste needed.")}}},
        {AppIcon::Calendar, 0xFF00A37A, QStringLiteral("Schedule & Appointments"),
         QStringLiteral("Keep track of every appointment and never miss a reminder."),
         {{AppIcon::Calendar, QStringLiteral("Book Appointments"),
           QStringLiteral("Tap any day on the calendar or use the + button to schedule a new appointment with title, time, and notes.")},
          {AppIcon::LinkTilted, QStringLiteral("Link to Customers"),
           QStringLiteral("Attach appointments to a customer so you can see their full history in one place.")},
          {AppIcon::Bell, QStringLiteral("Reminders"),
           QStringLiteral(u"Set reminder notifications — 15 min, 30 min, 1 hour, or 1 day before the appointment.")}}},
        {AppIcon::Group, 0xFFE0653A, QStringLiteral("Customer Management"),
         QStringLiteral("Build your client database and track every interaction."),
         {{AppIcon::PersonAdd, QStringLiteral("Add Customers"),
           QStringLiteral("Create customer profiles with name, email, phone, and notes. Search and filter instantly as your list grows.")},
          {AppIcon::History, QStringLiteral("Full History"),
           QStringLiteral("Each customer profile shows all their conversations, invoices, and appointments in one timeline.")},
          {AppIcon::Search, QStringLiteral("Quick Search"),
           QStringLiteral("Use the search bar at the top of the Customers tab to find anyone instantly by name or email.")}}},
        {AppIcon::Receipt, 0xFFC98A00, QStringLiteral("Invoices & Billing"),
         QStringLiteral(u"Create, send, and track invoices — all the way to paid."),
         {{AppIcon::PlusCircle, QStringLiteral("Create Invoices"),
           QStringLiteral("Tap Create to build an invoice with line items, taxes, and discounts. Link it to a customer for easy lookup.")},
          {AppIcon::Document, QStringLiteral("PDF Export"),
           QStringLiteral("Generate a professional PDF invoice in multiple themes and share or print it directly from the app.")},
          {AppIcon::Send, QStringLiteral("Send & Track"),
           QStringLiteral(u"Send invoices by email and update status from Draft → Sent → Paid as payments come in.")}}},
        {AppIcon::Megaphone, 0xFFD6337F, QStringLiteral("Social Media Posts"),
         QStringLiteral("AI-powered post generation and direct publishing to Facebook & Instagram."),
         {{AppIcon::Sparkles, QStringLiteral("AI Post Generator"),
           QStringLiteral(u"Describe what you want to post — product launch, promotion, update — and AI writes the caption and hashtags for you.")},
          {AppIcon::LinkTilted, QStringLiteral("Connect Facebook & Instagram"),
           QStringLiteral(u"Go to Settings → Social Media Accounts and tap Connect to link your Facebook Page. Instagram is linked automatically if your Page has an Instagram Business account.")},
          {AppIcon::Send, QStringLiteral("Publish with One Tap"),
           QStringLiteral(u"Once your accounts are connected, generate a post and publish it directly to Facebook and Instagram right from Vormeld AI — no copy-pasting needed.")}}},
        {AppIcon::Envelope, 0xFFD83A34, QStringLiteral("Mail Inbox"),
         QStringLiteral("Manage Gmail and your business domain email in one place."),
         {{AppIcon::Envelope, QStringLiteral("Connect Gmail"),
           QStringLiteral("Go to the Mail tab and tap Connect Gmail to link your Google account with one tap.")},
          {AppIcon::Briefcase, QStringLiteral("Domain Email"),
           QStringLiteral("Also connect a business email (e.g. ") + exampleDomainAddress
               + QStringLiteral(") using your IMAP/SMTP credentials.")},
          {AppIcon::Robot, QStringLiteral("AI Reply Drafts"),
           QStringLiteral(u"Open any email thread and tap the AI button — it reads the conversation and drafts a reply for you.")}}},
        {AppIcon::PersonAdd, 0xFF00968F, QStringLiteral("Team Members & Seats"),
         QStringLiteral("Invite your team and manage who has access to your account."),
         {{AppIcon::Envelope, QStringLiteral("Invite Team Members"),
           QStringLiteral(u"Go to Settings → Team Members to invite colleagues by email. They'll get a link to join your account instantly.")},
          {AppIcon::Shield, QStringLiteral("Manage Access"),
           QStringLiteral(u"See who's active, who has a pending invite, and remove members at any time from the Team Members screen.")}}},
        {AppIcon::Gear, 0xFF708A96, QStringLiteral("Settings & Profile"),
         QStringLiteral("Personalise Vormeld AI to match your brand."),
         {{AppIcon::Briefcase, QStringLiteral("Business Branding"),
           QStringLiteral(u"Add your business name, logo, phone, and email — these appear on invoices and email signatures automatically.")},
          {AppIcon::Palette, QStringLiteral("Themes & Tutorial"),
           QStringLiteral("Choose from multiple colour themes, switch light/dark mode, and replay this tutorial anytime from Settings.")}}},
    };
    return all;
}

// Width and height of the badge in pixels. Half of it, 50, becomes the corner radius, which turns
// the square into a circle.
constexpr int kBadgeSize = 100;
constexpr int kBadgeIconSize = 48;
constexpr int kTipIconSize = 24;
// Slightly longer than PageView::kSlideMs (350), so after a button click the new page is still
// fading in for a moment once it has stopped moving.
constexpr int kFadeMs = 400;

QLabel *text(const QString &value, TextStyle style, QWidget *parent)
{
    auto *label = new QLabel(value, parent);
    // Plain text stops QLabel from guessing the format, so characters such as "<" would be shown
    // as written.
    label->setTextFormat(Qt::PlainText);
    // Without wrapping, a long tip would set the minimum width of the whole page, and the page has
    // no horizontal scroll bar to reach the rest.
    label->setWordWrap(true);
    setTextStyle(label, style);
    return label;
}

// Builds the card with all its labels parented to it, so deleting the card deletes them. The
// object name is left to stepPage, which knows the tip's index.
QFrame *tipCard(const TipItem &tip, const QColor &accent, QWidget *parent)
{
    auto *card = new QFrame(parent);
    setSurfaceRole(card, SurfaceRole::Card);
    auto *icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("tipIcon"));
    icon->setFixedSize(kTipIconSize, kTipIconSize);
    icons::setLabelIcon(icon, tip.icon, accent, kTipIconSize);
    auto *title = text(tip.title, TextStyle::TitleSmall, card);
    title->setObjectName(QStringLiteral("tipTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    auto *body = text(tip.body, TextStyle::BodyMedium, card);
    body->setObjectName(QStringLiteral("tipBody"));
    setTextColor(body, TextColor::Secondary);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(title);
    texts->addWidget(body);
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(14);
    // Aligned to the top so that the icon stays beside the title when the body wraps over several
    // lines. The text column has the stretch and takes the remaining width.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    return card;
}

// Builds a page as three nested widgets: the scroll area, a full-width widget that centres, and
// the content column of limited width. The result has no parent yet; PageView::addPage adopts it.
// Names such as "title" and "badge" repeat on every page, so a lookup by name has to start from
// the page, not from the screen.
QWidget *stepPage(const OnboardingStep &step, int index)
{
    // fromRgba keeps the alpha byte of the stored value, which the plain QRgb constructor of
    // QColor would ignore.
    const QColor accent = QColor::fromRgba(step.accent);
    QColor tint = accent;
    // The disc behind the icon uses the accent at 14 % opacity, so it follows the step's colour
    // and lets the background show through.
    tint.setAlphaF(0.14f);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("content"));
    content->setMaximumWidth(600);
    auto *badge = new QLabel(content);
    badge->setObjectName(QStringLiteral("badge"));
    badge->setFixedSize(kBadgeSize, kBadgeSize);
    badge->setAlignment(Qt::AlignCenter);
    icons::setLabelIcon(badge, step.icon, accent, kBadgeIconSize);
    // The selector names the badge, so the rule applies to this label alone. For the first step it
    // comes out as rgba(108, 78, 227, about 0.14) with a radius of 50px.
    badge->setStyleSheet(QStringLiteral("QLabel#badge { background: rgba(%1, %2, %3, %4); border-radius: %5px; }")
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue())
                             .arg(tint.alphaF())
                             .arg(kBadgeSize / 2));
    auto *title = text(step.title, TextStyle::HeadlineMedium, content);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    auto *subtitle = text(step.subtitle, TextStyle::BodyLarge, content);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    setTextColor(subtitle, TextColor::Secondary);

    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(badge, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addSpacing(12);
    // The cards are named by their position, "tip0", "tip1" and so on, starting again at 0 on each
    // page.
    for (std::size_t i = 0; i < step.tips.size(); ++i) {
        QFrame *card = tipCard(step.tips[i], accent, content);
        card->setObjectName(QStringLiteral("tip%1").arg(i));
        layout->addWidget(card);
    }

    // The column grows up to its maximum width; the sides take the rest.
    auto *row = new QHBoxLayout;
    // With stretches 1:100:1 a 510 px wide view gives the column about 500 px. At 1000 px the
    // column stops at its maximum of 600 and the two sides share the other 400.
    row->addStretch(1);
    row->addWidget(content, 100);
    row->addStretch(1);
    auto *centred = new QWidget;
    auto *centredLayout = new QVBoxLayout(centred);
    centredLayout->setContentsMargins(0, 0, 0, 0);
    // The stretches above and below centre a short page vertically. When the content is taller
    // than the view they shrink to nothing and the page scrolls.
    centredLayout->addStretch();
    centredLayout->addLayout(row);
    centredLayout->addStretch();
    auto *page = new QScrollArea;
    page->setObjectName(QStringLiteral("page%1").arg(index));
    // Makes the inner widget follow the size of the viewport. Without it the column would keep its
    // own size, and neither the centring nor the wrapping would react to a resize.
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->setWidget(centred);
    return page;
}

} // namespace

// The widgets are created without a parent and are adopted when the layout is installed on this
// screen. The container is kept by reference and read again in _finish, so it must outlive the
// screen.
OnboardingScreen::OnboardingScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_counter(new QLabel)
    , m_pages(new tour::PageView)
    , m_dots(new tour::PageDots(kPageCount))
    , m_back(new QPushButton(QStringLiteral("Back")))
    , m_next(new QPushButton)
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("OnboardingScreen"));
    m_counter->setObjectName(QStringLiteral("pageCounter"));
    m_counter->setTextFormat(Qt::PlainText);
    setTextStyle(m_counter, TextStyle::LabelLarge);
    setTextColor(m_counter, TextColor::Secondary);
    auto *skip = new QPushButton(QStringLiteral("Skip"));
    skip->setObjectName(QStringLiteral("skipButton"));
    setButtonStyle(skip, ButtonStyle::Text);

    m_pages->setObjectName(QStringLiteral("pageView"));
    // Pages are added in table order, which makes the view's index, the "page<i>" name and the
    // step's index the same number.
    for (int i = 0; i < kPageCount; ++i)
        m_pages->addPage(stepPage(steps()[i], i));
    m_dots->setObjectName(QStringLiteral("pageDots"));
    m_dots->setMinimumHeight(8);

    m_back->setObjectName(QStringLiteral("backButton"));
    setButtonStyle(m_back, ButtonStyle::Outlined);
    m_next->setObjectName(QStringLiteral("nextButton"));
    setButtonStyle(m_next, ButtonStyle::Filled);
    // The forward arrow and the rocket stand after the label.
    m_next->setLayoutDirection(Qt::RightToLeft);
    for (QPushButton *button : {m_back, m_next}) {
        setButtonMinimumHeight(button, 48);
        icons::setIconSize(button, QSize(18, 18));
    }

    auto *top = new QHBoxLayout;
    top->addWidget(m_counter);
    top->addStretch();
    top->addWidget(skip);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Back and Next share the row 1:2; of 312 px, 12 go to the gap, 100 to Back and 200 to Next.
    // On the first page Back is hidden, and Next fills the row.
    buttons->addWidget(m_back, 1);
    buttons->addWidget(m_next, 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(16);
    layout->addLayout(top);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_dots);
    layout->addLayout(buttons);

    m_fade->setDuration(kFadeMs);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    // The fade acts on the page view as a whole, so during a slide the outgoing page is dimmed
    // along with the incoming one.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { m_pages->setContentOpacity(v.toReal()); });

    // The view calls this only after a swipe that changed the page. Moves started by the buttons
    // are not reported, so _goToPage updates the screen itself.
    m_pages->setOnSwiped([this](int index) { settled(index); });
    connect(skip, &QPushButton::clicked, this, &OnboardingScreen::_finish);
    connect(m_back, &QPushButton::clicked, this, [this] { _goToPage(m_current - 1); });
    // The choice between moving on and finishing is made at click time from m_current, so one
    // connection serves all pages: on page 8 it finishes, before that it advances.
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_current == kPageCount - 1)
            _finish();
        else
            _goToPage(m_current + 1);
    });

    // Has to run once here, because m_next has no label or icon and Back is not yet hidden until
    // it does.
    refresh();
    restartFade();
}

bool OnboardingScreen::isComplete(const PreferenceStore &store)
{
    try {
        // A missing key counts as not finished. Only a value of the wrong type is caught; other
        // errors from the store reach the caller.
        return store.getBool(QString::fromLatin1(kCompleteKey)).value_or(false);
    } catch (const PreferenceTypeError &) {
        // Something else under the key: not a record of a finished tour.
        return false;
    }
}

// Does not catch a failed write; _finish handles PreferenceWriteError around this call.
void OnboardingScreen::markComplete(PreferenceStore &store) { store.setBool(QString::fromLatin1(kCompleteKey), true); }

void OnboardingScreen::reset(PreferenceStore &store) { store.remove(QString::fromLatin1(kCompleteKey)); }

// Used by the buttons. The view clamps the index, so m_current is read back from it instead of
// being set to the argument; asking for page 9 would give 8. The view's index changes as soon as
// the slide starts, so the counter and buttons switch at once, and a second quick click counts
// from the new page.
void OnboardingScreen::_goToPage(int index)
{
    m_pages->animateTo(index);
    m_current = m_pages->index();
    refresh();
    restartFade();
}

// The view already rests on this page, so only the screen's own state is brought up to date; no
// new slide is started.
void OnboardingScreen::settled(int index)
{
    m_current = index;
    refresh();
    restartFade();
}

void OnboardingScreen::restartFade()
{
    // Starting a running animation does nothing, so it is stopped first. Otherwise a quick second
    // page change would let the old fade run on.
    m_fade->stop();
    // Hides the content right away, before the animation delivers its first value.
    m_pages->setContentOpacity(0.0);
    m_fade->start();
}

void OnboardingScreen::_finish()
{
    // The tour ends either way (the store answers from memory); a refused
    // write means it is shown again at the next start, and the user is told.
    QString refused;
    try {
        // Only a refused write is caught here, and its text is kept for after the navigation. An
        // empty string afterwards means that the record was written.
        markComplete(*m_container.read(preferenceStoreProvider));
    } catch (const PreferenceWriteError &error) {
        refused = error.text();
    }
    // Fetched before navigating, because go may destroy this screen; after that call only local
    // variables are used. The QPointer turns null if the window itself is gone by then, and the
    // message is skipped.
    const QPointer<QWidget> top = window();
    m_container.read(routerProvider)->go(QStringLiteral("/dashboard"));
    if (!refused.isEmpty() && top)
        showSettingsNotSaved(top, refused);
}

// Derives every control from m_current and can be called repeatedly. Index 0 gives "1 of 9" with
// Back hidden; index 8 gives "9 of 9", "Get Started" and the rocket.
void OnboardingScreen::refresh()
{
    const bool last = m_current == kPageCount - 1;
    m_counter->setText(QStringLiteral("%1 of %2").arg(m_current + 1).arg(kPageCount));
    m_dots->setCurrent(m_current);
    m_back->setVisible(m_current > 0);
    m_next->setText(last ? QStringLiteral("Get Started") : QStringLiteral("Next"));
    // The icons are drawn in a colour read from the palette at this moment, so after a palette
    // change they keep the old colour until the next refresh.
    const QColor onPrimary = m_next->palette().color(QPalette::HighlightedText);
    m_next->setIcon(icons::appIcon(last ? AppIcon::Rocket : AppIcon::ArrowForward, onPrimary));
    m_back->setIcon(icons::appIcon(AppIcon::ArrowBack, m_back->palette().color(QPalette::Highlight)));
}

// Each call of the factory makes a new screen without a parent, so a replayed tour starts at the
// first page.
void registerOnboardingScreen(ScreenRegistry &registry)
{
    registry.registerScreen(QStringLiteral("OnboardingScreen"),
                            [](const RouteMatch &, ProviderContainer &c) { return new OnboardingScreen(c); });
}

} // namespace vormeld
