/*
 * Shows the team page: an invitation form above a list that is rebuilt whenever the watched
 * provider reports loading, an error or data. Clicks start coroutines that call the repository and
 * tell the outcome in a message bar or, for a failed invitation, under the address field. The page
 * can be destroyed while such a call is awaited, so each coroutine holds a guarded pointer and
 * tests it before touching the page again. The coroutines leave the list alone; its changes come
 * in through the provider subscription.
 */
#include "features/settings/team_screen.h"

#include "data/core_providers.h"
#include "features/settings/card_widgets.h"
#include "features/settings/settings_section.h"
#include "platform/async/fire_and_forget.h"
#include "platform/error/error.h"
#include "ui/theme/control_look.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_colors.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/vormeld_loader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

namespace {

const QColor kGreen(0xFF43A047u);

QLabel *sectionLabel(const QString &text)
{
    auto *l = settings::styledLabel(text.toUpper(), TextStyle::LabelMedium);
    QFont font = style::unitFont(12, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    l->setFont(font);
    setTextColor(l, TextColor::Secondary);
    return l;
}

QLabel *badge(const QString &text, const QColor &color)
{
    auto *l = new settings::PillLabel(style::withAlpha(color, 0.14), 6);
    // The name is made from the text shown, so "Active" gives "badge_Active"; rewording a badge
    // also renames it for style rules and lookups.
    l->setObjectName(QStringLiteral("badge_") + text);
    l->setText(text);
    // A role badge shows text from the member's record, so any markup in it has to appear as
    // typed.
    l->setTextFormat(Qt::PlainText);
    l->setContentsMargins(6, 1, 6, 1);
    style::setTypeStyle(l, TextStyle::LabelSmall, color);
    return l;
}

} // namespace

TeamScreen::TeamScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent),
      m_container(container),
      m_email(new QLineEdit),
      m_inviteError(settings::colouredLabel({}, TextStyle::BodySmall, settings::kFormErrorRed, QStringLiteral("inviteError"))),
      m_inviteButton(new BusyButton(QStringLiteral("Invite"))),
      m_members(new QVBoxLayout)
{
    setObjectName(QStringLiteral("TeamScreen"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(10);
    column->addWidget(sectionLabel(QStringLiteral("Invite Someone")));

    auto *inviteContent = new QWidget;
    auto *invite = new QVBoxLayout(inviteContent);
    // The card pads its content only at the left and right, so the space above and below is set
    // here.
    invite->setContentsMargins(0, 14, 0, 14);
    invite->setSpacing(10);
    auto *intro = settings::styledLabel(QStringLiteral("Enter the email address of the person you want to add. They'll receive a link "
                                       "to join your account."),
                        TextStyle::BodyMedium);
    setTextColor(intro, TextColor::Secondary);
    invite->addWidget(intro);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *field = new QVBoxLayout;
    field->setSpacing(4);
    m_email->setObjectName(QStringLiteral("inviteEmail"));
    m_email->setPlaceholderText(QStringLiteral("colleague@example.com"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->setMinimumHeight(40);
    m_email->addAction(icons::appIcon(AppIcon::Envelope, VormeldAdaptive(this).textSecondary()), QLineEdit::LeadingPosition);
    field->addWidget(m_email);
    // Hidden also stands for "no error" in inviteError(), so the label has to start out hidden.
    m_inviteError->hide();
    field->addWidget(m_inviteError);
    row->addLayout(field, 1);
    m_inviteButton->setObjectName(QStringLiteral("inviteButton"));
    m_inviteButton->setMinimumHeight(40);
    setButtonStyle(m_inviteButton, ButtonStyle::Filled);
    // Aligned to the top, the button stays level with the address field when the error line
    // appears beneath it and makes the row taller.
    row->addWidget(m_inviteButton, 0, Qt::AlignTop);
    invite->addLayout(row);
    column->addWidget(new settings::Card(inviteContent));
    column->addSpacing(8);
    column->addWidget(sectionLabel(QStringLiteral("Current Members")));
    m_members->setSpacing(8);
    column->addLayout(m_members);
    // The stretch takes up spare height, so a short list stays at the top instead of being spread
    // over the page.
    column->addStretch(1);

    // Enter does what the button does, and nothing while an invitation runs.
    const auto startInvite = [this] {
        if (!m_inviting)
            fireAndForget(_invite(), QStringLiteral("TeamScreen._invite"));
    };
    // Both signals share one guarded starter because Enter in the field does not go through the
    // button, whose busy look alone would not stop it. The guard works because _invite() sets
    // m_inviting before its first co_await.
    connect(m_inviteButton, &QPushButton::clicked, this, startInvite);
    connect(m_email, &QLineEdit::returnPressed, this, startInvite);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The bar stays outside the scroll area and so keeps its place while the list moves.
    layout->addWidget(pushedPageBar(container, QStringLiteral("Team Members")));
    layout->addWidget(settings::transparentScrollArea(content), 1);

    // The value returned by watch() draws the first state at once, and the callback draws the
    // later ones. This comes last because showMembers() fills a layout that is in place by now.
    showMembers(container.watch(teamMembersProvider, this,
                                [this](const AsyncValue<QList<TeamMember>> &members) { showMembers(members); }));
}

QString TeamScreen::inviteError() const
{
    // The text outlives hide(), so the hidden state decides whether it still counts. isHidden()
    // looks at the label itself, so an error is reported even when the page as a whole is not on
    // screen.
    return m_inviteError->isHidden() ? QString() : m_inviteError->text();
}

void TeamScreen::showMembers(const AsyncValue<QList<TeamMember>> &members)
{
    // Deleting a layout item does not delete its widget, so both are deleted. Each entry must stay
    // a single widget added directly to this layout: the contents of a nested layout would be
    // missed here.
    while (QLayoutItem *item = m_members->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The order of the tests matters: an error wins over a value held beside it, and a missing
    // value means loading. Only after both tests may value() be read.
    if (members.hasError()) {
        auto *error = settings::colouredLabel(QStringLiteral("Error loading team: ") + members.errorText(),
                                              TextStyle::BodyMedium, material::red600, QStringLiteral("teamError"));
        m_members->addWidget(error);
        return;
    }
    if (!members.hasValue()) {
        auto *loader = new VormeldLoader(80);
        loader->setObjectName(QStringLiteral("teamLoading"));
        m_members->addWidget(loader, 0, Qt::AlignHCenter);
        return;
    }
    if (members.value().isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("teamEmpty"));
        auto *emptyLayout = new QVBoxLayout(empty);
        emptyLayout->setContentsMargins(0, 24, 0, 24);
        auto *group = new QLabel;
        icons::setLabelIcon(group, AppIcon::Group, VormeldAdaptive(this).textHint(), 56);
        emptyLayout->addWidget(group, 0, Qt::AlignHCenter);
        auto *title = settings::styledLabel(QStringLiteral("No team members yet"), TextStyle::TitleMedium);
        title->setAlignment(Qt::AlignCenter);
        emptyLayout->addWidget(title);
        auto *hint = settings::styledLabel(QStringLiteral("Invite someone above to get started."), TextStyle::BodyMedium);
        hint->setAlignment(Qt::AlignCenter);
        setTextColor(hint, TextColor::Secondary);
        emptyLayout->addWidget(hint);
        m_members->addWidget(empty);
        return;
    }
    for (const TeamMember &member : members.value()) {
        auto *tileContent = new QWidget;
        auto *tile = new QHBoxLayout(tileContent);
        tile->setContentsMargins(0, 10, 0, 10);
        tile->setSpacing(12);
        auto *avatar = new settings::PillLabel(style::withAlpha(style::brandPrimary(), 0.15), 20);
        avatar->setText(member.memberEmail.isEmpty() ? QStringLiteral("?") : member.memberEmail.left(1).toUpper());
        // A side of 40 with the corner radius of 20 given above makes a circle; change the two
        // together.
        avatar->setFixedSize(40, 40);
        avatar->setAlignment(Qt::AlignCenter);
        QFont initial = avatar->font();
        initial.setWeight(QFont::DemiBold);
        avatar->setFont(initial);
        style::setTextColour(avatar, style::brandPrimary());
        tile->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *address = new QLabel;
        address->setObjectName(QStringLiteral("memberEmail"));
        address->setTextFormat(Qt::PlainText);
        setTextStyle(address, TextStyle::BodyLarge);
        // The text is measured with the label's font of this moment, so the text style has to be
        // set first. Addresses wider than 360 pixels end in an ellipsis, and the tooltip holds
        // them in full.
        address->setText(address->fontMetrics().elidedText(member.memberEmail, Qt::ElideRight, 360));
        address->setToolTip(member.memberEmail);
        texts->addWidget(address);
        auto *badges = new QHBoxLayout;
        badges->setSpacing(6);
        badges->addWidget(member.isActive() ? badge(QStringLiteral("Active"), kGreen) : badge(QStringLiteral("Pending"), material::orange700));
        // Only the first letter is changed: "admin" becomes "Admin". An empty role stays empty and
        // gets no badge.
        const QString role = member.role.isEmpty() ? member.role : member.role.left(1).toUpper() + member.role.mid(1);
        if (!role.isEmpty())
            badges->addWidget(badge(role, style::brandPrimary()));
        badges->addStretch(1);
        texts->addLayout(badges);
        tile->addLayout(texts, 1);
        if (member.isPending()) {
            auto *resend = new QToolButton;
            resend->setObjectName(QStringLiteral("resendInvite"));
            resend->setToolTip(QStringLiteral("Resend invite"));
            resend->setAutoRaise(true);
            resend->setIcon(icons::appIcon(AppIcon::Send, style::brandPrimary()));
            // The member is captured by value because the list it comes from may be gone by the
            // time of the click. The coroutine takes its own copy too, so it can go on when a
            // rebuilt list deletes this button and its handler.
            connect(resend, &QToolButton::clicked, this,
                    [this, member] { fireAndForget(_resend(member), QStringLiteral("TeamScreen._resend")); });
            tile->addWidget(resend);
        }
        auto *remove = new QToolButton;
        remove->setObjectName(QStringLiteral("removeMember"));
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setAutoRaise(true);
        remove->setIcon(icons::appIcon(AppIcon::PersonRemove, material::red600));
        connect(remove, &QToolButton::clicked, this,
                [this, member] { fireAndForget(_confirmRemove(member), QStringLiteral("TeamScreen._confirmRemove")); });
        tile->addWidget(remove);
        auto *card = new settings::Card(tileContent);
        card->setObjectName(QStringLiteral("memberTile"));
        // The tile carries the member's id, so a card can be matched to its member without reading
        // its labels.
        card->setProperty("memberId", member.id);
        m_members->addWidget(card);
    }
}

void TeamScreen::showInviting()
{
    // The button only mirrors the flag, so m_inviting has to be changed before this is called.
    m_inviteButton->setBusy(m_inviting);
}

void TeamScreen::_snack(const QString &text, bool error)
{
    settings::showBar(this, m_container, text, error ? MessageKind::Error : MessageKind::Info, std::chrono::seconds(3));
}

QCoro::Task<> TeamScreen::_invite()
{
    // The pointer turns null when the screen is destroyed. It lives in the coroutine's frame, as
    // do the address and the repository, so all three can still be used after a wait when `this`
    // may not.
    QPointer self = this;
    const QString email = m_email->text().trimmed();
    // This is a rough test on the trimmed text: " a@b " passes as "a@b", while "ab" is refused.
    // Returning here leaves m_inviting unset, so the button never turns busy.
    if (email.isEmpty() || !email.contains(u'@')) {
        m_inviteError->setText(QStringLiteral("Enter a valid email address."));
        m_inviteError->show();
        co_return;
    }
    m_inviting = true;
    m_inviteError->hide();
    showInviting();
    // The shared pointer keeps the repository alive until the coroutine ends, even if the
    // container lets go of it during the call.
    const std::shared_ptr<TeamRepository> team = m_container.read(teamRepositoryProvider);
    try {
        co_await team->invite(email);
        if (!self)
            co_return;
        m_email->clear();
        _snack(QStringLiteral("Invite sent to ") + email);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        const QString text = vormeld::errorText(error);
        // A repeated invitation is recognised only by words in the error text, in any case:
        // "UNIQUE constraint failed" counts as one. Texts without either word are shown in full
        // after "Invite failed: ".
        const bool duplicate = text.contains(QLatin1String("unique"), Qt::CaseInsensitive)
                               || text.contains(QLatin1String("duplicate"), Qt::CaseInsensitive);
        m_inviteError->setText(duplicate ? QStringLiteral("That email has already been invited.")
                                         : QStringLiteral("Invite failed: ") + text);
        m_inviteError->show();
    }
    // Success and a caught failure both arrive here. The returns after the flag was set are taken
    // only when the screen is gone, so a living screen does not stay busy through them.
    m_inviting = false;
    showInviting();
}

QCoro::Task<> TeamScreen::_resend(TeamMember member)
{
    QPointer self = this;
    const std::shared_ptr<TeamRepository> team = m_container.read(teamRepositoryProvider);
    try {
        // The id comes from the coroutine's own copy of the member, which stays valid if the list
        // is rebuilt during the wait.
        co_await team->resendInvite(member.id);
        if (!self)
            co_return;
        _snack(QStringLiteral("Invite resent."));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        _snack(QStringLiteral("Failed: ") + vormeld::errorText(error), true);
    }
}

QCoro::Task<> TeamScreen::_confirmRemove(TeamMember member)
{
    QPointer self = this;
    const QString title = QStringLiteral("Remove Member");
    const QString text = QStringLiteral("Remove ") + member.memberEmail
                         + QStringLiteral(" from your team?\n\nThey will lose access immediately.");
    const QString confirmLabel = QStringLiteral("Remove");
    // The texts are named locals, so they live in the coroutine's frame for as long as the dialog
    // is open.
    const bool yes = co_await confirm(this, title, text, confirmLabel);
    // The screen may have gone while the question was open, so it is tested before m_container,
    // one of its members, is used.
    if (!self || !yes)
        co_return;
    const std::shared_ptr<TeamRepository> team = m_container.read(teamRepositoryProvider);
    try {
        co_await team->remove(member.id);
        if (!self)
            co_return;
        // The message uses the copied member, as the tile may already have been replaced. The tile
        // itself is not removed here.
        _snack(member.memberEmail + QStringLiteral(" removed."));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        _snack(QStringLiteral("Remove failed: ") + vormeld::errorText(error), true);
    }
}

} // namespace vormeld
