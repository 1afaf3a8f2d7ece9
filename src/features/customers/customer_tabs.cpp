/*
 * Builds what the customer page's tabs show: a centred notice, a tab that switches between loader,
 * error, notice and cards, and a team tab that floats a button over such a tab. The setters of the
 * switching tab store what they are given and then call showCurrent(), which chooses the page from
 * the whole state, so they may be called in any order. The team tab passes its value on to its
 * inner tab and shows its button by the same value. Adding a member never edits the cards here: it
 * invalidates the provider of that company's members, and fresh rows have to come in through
 * setValue().
 */
#include "features/customers/customer_tabs.h"

#include "features/customers/add_member_dialog.h"
#include "features/customers/customer_providers.h"
#include "platform/async/fire_and_forget.h"
#include "platform/state/providers.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/theme/theme.h"
#include "ui/widgets/content_state.h"
#include "ui/widgets/icons.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

// ---- TabNoticeView

TabNoticeView::TabNoticeView(QWidget *parent)
    : QWidget(parent), m_icon(new QLabel), m_text(new QLabel), m_hint(new QLabel)
{
    m_icon->setAlignment(Qt::AlignCenter);
    for (QLabel *label : {m_text, m_hint}) {
        label->setTextFormat(Qt::PlainText); // the texts carry a customer's name or address
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    m_text->setObjectName(QStringLiteral("noticeText"));
    setTextStyle(m_text, TextStyle::TitleMedium);
    setTextColor(m_text, TextColor::Secondary);
    m_hint->setObjectName(QStringLiteral("noticeHint"));
    setTextStyle(m_hint, TextStyle::BodyMedium);
    setTextColor(m_hint, TextColor::Caption);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    // The stretches above and below share the spare height equally, which keeps the group in the
    // middle.
    layout->addStretch();
    layout->addWidget(m_icon);
    layout->addSpacing(12);
    layout->addWidget(m_text);
    layout->addSpacing(4);
    layout->addWidget(m_hint);
    layout->addStretch();
    connect(ThemeController::instance(), &ThemeController::themeChanged, this, &TabNoticeView::applyTheme);
}

void TabNoticeView::setNotice(const TabNotice &notice)
{
    // Kept because a later theme change has to draw this notice's icon again.
    m_notice = notice;
    m_text->setText(notice.text);
    m_hint->setText(notice.hint);
    // A hidden label takes no height in the layout, and hint() reads this same flag.
    m_hint->setVisible(!notice.hint.isEmpty());
    applyTheme();
}

QString TabNoticeView::text() const { return m_text->text(); }
// isHidden() tells only of an explicit hide. isVisible() would also be false while the tab itself
// is not on screen, and the hint would then be reported as empty.
QString TabNoticeView::hint() const { return m_hint->isHidden() ? QString() : m_hint->text(); }

// The icon is drawn in a given colour, so it is made anew for each notice and each theme change.
void TabNoticeView::applyTheme()
{
    icons::setLabelIcon(m_icon, m_notice.icon, VormeldAdaptive(this).textCaption(), 64);
}

// ---- AsyncTab

AsyncTab::AsyncTab(AppIcon icon, InfoCardModel::CardFunction card, QWidget *parent)
    : QWidget(parent),
      m_icon(icon),
      m_stack(new QStackedWidget),
      m_loading(new CenteredLoader),
      m_noticeView(new TabNoticeView),
      m_list(new InfoCardList(new InfoCardModel(std::move(card))))
{
    m_loading->setObjectName(QStringLiteral("loading"));
    m_noticeView->setObjectName(QStringLiteral("notice"));
    m_list->setObjectName(QStringLiteral("cards"));
    // The list gets a page of its own to carry the margins. The layout makes that page the list's
    // parent, which is how showCurrent() finds it again.
    auto *listPage = new QWidget;
    auto *listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(12, 12, 12, 12);
    listLayout->addWidget(m_list);
    connect(m_list, &InfoCardList::cardClicked, this, &AsyncTab::cardClicked);

    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_noticeView);
    m_stack->addWidget(listPage);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    // Gives the empty notice the tab's icon even if setEmptyText() is never called.
    m_empty.icon = icon;
    showCurrent();
}

void AsyncTab::setEmptyText(const QString &text, const QString &hint)
{
    m_empty = {m_icon, text, hint};
    showCurrent();
}

void AsyncTab::setValue(const AsyncValue<QList<Row>> &value)
{
    m_value = value;
    // On an error, or before a first value, the model keeps the rows it had; showCurrent() decides
    // whether they are seen.
    if (!value.hasError() && value.hasValue())
        m_list->cards()->setRows(value.value());
    showCurrent();
}

void AsyncTab::setNotice(std::optional<TabNotice> notice)
{
    // With nullopt the stored value decides again, including one that arrived while the notice was
    // up.
    m_notice = std::move(notice);
    showCurrent();
}

QString AsyncTab::errorText() const
{
    // The pointer alone does not prove a failure: showCurrent() leaves m_error as it is when it
    // moves on to another state, so m_shown is asked too. Before the first failure m_error is null
    // and the cast gives null.
    const auto *error = qobject_cast<const ErrorText *>(m_error);
    return m_shown == Shown::Error && error ? error->text() : QString();
}

// The order of the tests is the order of precedence: a set notice, an error, no value yet, an
// empty list, the cards. An error therefore wins even over a value that still holds rows, and
// value() is reached only once hasValue() is known to be true.
void AsyncTab::showCurrent()
{
    if (m_notice) {
        m_noticeView->setNotice(*m_notice);
        m_stack->setCurrentWidget(m_noticeView);
        m_shown = Shown::Notice;
        return;
    }
    if (m_value.hasError()) {
        QWidget *error = new ErrorText(m_value.errorText());
        error->setObjectName(QStringLiteral("error"));
        showInPlace(m_stack, m_error, error);
        m_shown = Shown::Error;
        return;
    }
    if (!m_value.hasValue()) {
        m_stack->setCurrentWidget(m_loading);
        m_shown = Shown::Loading;
        return;
    }
    if (m_value.value().isEmpty()) {
        // The same view serves the empty list and a set notice; only m_shown tells the two apart.
        m_noticeView->setNotice(m_empty);
        m_stack->setCurrentWidget(m_noticeView);
        m_shown = Shown::Empty;
        return;
    }
    m_stack->setCurrentWidget(m_list->parentWidget());
    m_shown = Shown::List;
}

// ---- TeamMembersTab

namespace {
constexpr int kButtonInset = 16;
// With a 20 high icon and 16 of padding above and below, the button is 52 high as long as its text
// is no taller than the icon; with the inset of 16 it covers 68 of these 80.
constexpr int kRoomForButton = 80;
} // namespace

TeamMembersTab::TeamMembersTab(ProviderContainer &container, QString companyId, QWidget *parent)
    : QWidget(parent),
      m_container(container),
      m_companyId(std::move(companyId)),
      m_body(new AsyncTab(AppIcon::GroupFilled, customercards::memberCard)),
      m_add(new QPushButton(QStringLiteral("Add Member"), this))
{
    m_body->setObjectName(QStringLiteral("members"));
    m_body->setEmptyText(QStringLiteral("No team members yet"), QStringLiteral("Tap + to add a team member"));
    m_body->list()->setBottomRoom(kRoomForButton);
    connect(m_body, &AsyncTab::cardClicked, this, &TeamMembersTab::memberClicked);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);

    m_add->setObjectName(QStringLiteral("addMemberButton"));
    icons::setIconSize(m_add, QSize(20, 20));
    m_add->setCursor(Qt::PointingHandCursor);
    // Hidden explicitly, or it would appear together with its parent before any list is there.
    m_add->hide();
    // The layout has just made m_body a child of this widget, which puts it above the button
    // created earlier.
    m_add->raise();
    connect(m_add, &QPushButton::clicked, this,
            [this] { fireAndForget(_showAddMemberDialog(), QStringLiteral("TeamMembersTab._showAddMemberDialog")); });
    applyTheme();
    connect(ThemeController::instance(), &ThemeController::themeChanged, this, &TeamMembersTab::applyTheme);
}

void TeamMembersTab::setValue(const AsyncValue<QList<Row>> &members)
{
    m_body->setValue(members);
    // Only a list that is there can be added to; a failed one has to be opened again.
    m_add->setVisible(!members.hasError() && members.hasValue());
    placeButton();
}

void TeamMembersTab::applyTheme()
{
    const MaterialScheme scheme = style::currentScheme();
    m_add->setIcon(icons::appIcon(AppIcon::PersonAddFilled, scheme.onPrimaryContainer));
    // darker(108) divides the colour's brightness by 1.08 for the hover state, so 216 becomes 200.
    m_add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px; "
                                        "padding: 16px 20px; font-weight: 600; } "
                                        "QPushButton:hover { background: %3; }")
                             .arg(style::css(scheme.primaryContainer),
                                  style::css(scheme.onPrimaryContainer),
                                  style::css(scheme.primaryContainer.darker(108))));
    m_add->adjustSize();
    placeButton();
}

void TeamMembersTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButton();
}

void TeamMembersTab::placeButton()
{
    // The position is worked out from the button's size, so the size is settled first. In a tab of
    // 400 by 600, a button of 150 by 52 goes to x = 400 - 150 - 16 = 234 and y = 600 - 52 - 16 =
    // 532.
    m_add->adjustSize();
    m_add->move(width() - m_add->width() - kButtonInset, height() - m_add->height() - kButtonInset);
    m_add->raise();
}

QCoro::Task<> TeamMembersTab::_showAddMemberDialog()
{
    // The tab may be destroyed while the dialog is open. What is needed afterwards is held in
    // locals of the coroutine, and no member is touched after the wait; the container itself has
    // to outlive the dialog.
    QPointer self = this;
    ProviderContainer &container = m_container;
    const QString companyId = m_companyId;
    const bool added = co_await showAddMemberDialog(this, container, companyId, m_companyName);
    if (!self || !added)
        co_return;
    // Only this company's entry of the family is fetched again.
    container.invalidate(companyMembersProvider(companyId));
}

} // namespace vormeld
