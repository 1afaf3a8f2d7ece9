/*
 * Lets the user choose among the connected Facebook accounts and turns the choice into publish
 * targets. The picker keeps the selected account keys in one set; a tap on a tile goes through
 * toggle(), which changes the set, and refresh() then brings the tiles and the button in line with
 * it. choose() puts the picker into a bottom sheet, waits for the sheet to close and reads
 * targets() only if the button confirmed it.
 */
#include "features/social/account_picker.h"

#include "features/social/social_texts.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/selection_fade.h"
#include "ui/widgets/tappable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vormeld {

namespace {

using icons::AppIcon;

// One account as a tappable row: the platform icon, the name with "Facebook Page"
// under it when it has a page, and a check circle.
class AccountTile : public QFrame
{
public:
    AccountTile(const SocialAccount &account, std::function<void()> onTap, QWidget *parent)
        : QFrame(parent), m_account(account), m_icon(new QLabel(this)),
          m_name(style::plainLabel(account.accountName, 14, QFont::DemiBold)), m_mark(new QLabel(this))
    {
        // The rule in restyle() selects by this name. A QLabel is a QFrame too, so a rule without
        // the name would also put the border and background on the labels.
        setObjectName(QStringLiteral("accountTile"));
        makeTappable(this, std::move(onTap));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(m_name);
        if (account.pageId) {
            auto *caption = style::plainLabel(QStringLiteral("Facebook Page"), 11);
            setTextColor(caption, TextColor::Secondary);
            texts->addWidget(caption);
        }
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(12);
        row->addWidget(m_icon);
        row->addLayout(texts, 1);
        row->addWidget(m_mark);
    }

    // restyle() reads the state from the fade, so the fade must be told first; the direct call
    // applies the new state without waiting for the fade's callback.
    void setSelected(bool selected)
    {
        m_fade->setSelected(selected);
        restyle();
    }

private:
    void restyle()
    {
        const SelectionFade &f = *m_fade;
        const bool selected = f.isSelected();
        const QColor colour = social::accountColour(m_account.platform);
        const QColor text = VormeldAdaptive(this).textPrimary();
        const QColor muted = style::withAlpha(text, 0.4);
        const AppIcon platformIcon = m_account.platform == social::facebook ? AppIcon::Facebook : AppIcon::Camera;
        icons::setLabelIcon(m_icon, platformIcon, f.mix(muted, colour), 24);
        icons::setLabelIcon(m_mark, f.looksSelected() ? AppIcon::CheckCircle : AppIcon::EmptyCircle, f.mix(muted, colour), 22);
        m_name->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                  .arg(style::css(f.mix(VormeldAdaptive(this).textSecondary(), text))));
        setStyleSheet(QStringLiteral("QFrame#accountTile { background: %1; border: %2px solid %3; "
                                     "border-radius: 12px; }")
                          .arg(style::css(f.mix(QColor(Qt::transparent), style::withAlpha(colour, 0.08))),
                               QString::number(f.mix(1.0, 1.5), 'f', 2),
                               style::css(f.mix(style::withAlpha(text, 0.15), colour))));
        setProperty("selected", selected);
    }

private:
    SocialAccount m_account;
    QLabel *m_icon;
    QLabel *m_name;
    QLabel *m_mark;
    // As the last member it is initialised after the labels that its callback restyles.
    SelectionFade *m_fade = new SelectionFade(this, 150, [this] { restyle(); });
};

} // namespace

AccountPicker::AccountPicker(QList<SocialAccount> accounts, QString platform, QWidget *parent)
    : QWidget(parent), m_accounts(std::move(accounts)), m_platform(std::move(platform)),
      m_confirm(new QPushButton(this))
{
    setObjectName(QStringLiteral("accountPicker"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 4, 20, 20);
    layout->setSpacing(8);
    auto *title = style::plainLabel(QStringLiteral("Choose where to post"), 17, QFont::Bold);
    layout->addWidget(title);
    auto *line = style::plainLabel(QStringLiteral("Select one or more accounts below."), 13);
    setTextColor(line, TextColor::Secondary);
    layout->addWidget(line);
    layout->addSpacing(6);

    // The parameter has been moved into m_accounts, so the list must be read back from the member.
    const QList<SocialAccount> pages = facebookAccounts();
    if (!pages.isEmpty()) {
        auto *header = new QHBoxLayout;
        header->setSpacing(6);
        auto *icon = new QLabel;
        icons::setLabelIcon(icon, AppIcon::Facebook, social::kFacebookBlue, 18);
        auto *name = style::plainLabel(QStringLiteral("Facebook"), 13, QFont::DemiBold);
        name->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(social::kFacebookBlue)));
        header->addWidget(icon);
        header->addWidget(name);
        header->addStretch();
        layout->addLayout(header);
    }
    // Every listed account starts selected.
    for (const SocialAccount &account : pages) {
        const QString key = social::accountKey(account);
        m_selected.insert(key);
        auto *tile = new AccountTile(account, [this, key] { toggle(key); }, this);
        // The tile is kept with its key so that refresh() can look it up in m_selected. Two
        // accounts with the same key would share one entry: their tiles switch together and count
        // once.
        m_tiles.append({key, tile});
        layout->addWidget(tile);
    }
    layout->addSpacing(8);
    m_confirm->setObjectName(QStringLiteral("postNowConfirm"));
    m_confirm->setIcon(icons::appIcon(AppIcon::SendFilled, Qt::white));
    m_confirm->setMinimumHeight(44);
    setButtonStyle(m_confirm, ButtonStyle::Filled);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (!m_selected.isEmpty())
            emit confirmed();
    });
    layout->addWidget(m_confirm);
    refresh();
}

QList<SocialAccount> AccountPicker::facebookAccounts() const
{
    QList<SocialAccount> pages;
    for (const SocialAccount &account : m_accounts) {
        if (account.platform == social::facebook)
            pages.append(account);
    }
    return pages;
}

// remove() tells whether the key was there: if it was, the account is now deselected, otherwise it
// is added. The key is not checked against the tiles.
void AccountPicker::toggle(const QString &key)
{
    if (!m_selected.remove(key))
        m_selected.insert(key);
    refresh();
}

void AccountPicker::refresh()
{
    // m_tiles stores plain QWidget pointers because AccountTile is known only in this source file;
    // the constructor appends nothing but such tiles, which is what makes the cast valid.
    for (const auto &[key, tile] : m_tiles)
        static_cast<AccountTile *>(tile)->setSelected(m_selected.contains(key));
    m_confirm->setText(social::postNowButtonText(int(m_selected.size())));
    m_confirm->setEnabled(!m_selected.isEmpty());
}

// Walks the account list, not the set, so that the platforms come out in list order. With pages A,
// B and C listed and B and C selected, platforms holds the Facebook entry once and fbPageId is
// B's. The flag stops the search at the first selected Facebook account even when that one has no
// page id.
PublishTargets AccountPicker::targets() const
{
    PublishTargets targets;
    bool fbFound = false;
    for (const SocialAccount &account : m_accounts) {
        if (!m_selected.contains(social::accountKey(account)))
            continue;
        if (!targets.platforms.contains(account.platform))
            targets.platforms.append(account.platform);
        if (!fbFound && account.platform == social::facebook) {
            fbFound = true;
            targets.fbPageId = account.pageId;
        }
    }
    return targets;
}

QCoro::Task<std::optional<PublishTargets>> AccountPicker::choose(QWidget *anchor, QList<SocialAccount> accounts,
                                                                 QString platform)
{
    QPointer<BottomSheet> sheet = new BottomSheet(anchor);
    auto *picker = new AccountPicker(std::move(accounts), std::move(platform));
    // The picker may be destroyed while the coroutine waits, so it is reached through a guarded
    // pointer afterwards; a lost picker counts as a dismissed sheet, as does a result other than
    // the 1 sent on confirmation.
    QPointer<AccountPicker> guard = picker;
    sheet->setContent(picker);
    QObject::connect(picker, &AccountPicker::confirmed, sheet, [sheet] {
        if (sheet)
            sheet->done(1);
    });
    sheet->open();
    const int result = co_await sheet->closed();
    if (result != 1 || !guard)
        co_return std::nullopt;
    co_return guard->targets();
}

} // namespace vormeld
