/*
 * Turns a conversation's age into a notice of the time it has left and shows that as a coloured
 * strip. expiryNotice() does the reckoning from the creation time and a given moment, without
 * touching any widget. The banner keeps the notice it was last given and derives its colours, icon
 * and font from it again whenever the theme or the font changes.
 */
#include "features/messages/expiry_banner.h"

#include "features/conversations/conversation_retention.h"
#include "features/messages/message_style.h"
#include "platform/format/date_format.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace vormeld {

using icons::AppIcon;

namespace {

constexpr qint64 kMsPerHour = 60LL * 60 * 1000;
constexpr qint64 kMsPerDay = 24 * kMsPerHour;
constexpr int kMaxDays = 30;

} // namespace

std::optional<ExpiryNotice> expiryNotice(const std::optional<QString> &createdAt, const QDateTime &now)
{
    if (!createdAt)
        return std::nullopt;
    const std::optional<QDateTime> created = parseIsoDateTime(*createdAt);
    if (!created)
        return std::nullopt;
    // Negative once the retention time is over. A missing or unreadable creation time has already
    // returned no notice, which hides the strip.
    const qint64 left = now.msecsTo(created->addSecs(kConversationRetentionSeconds));
    // Integer division truncates toward zero, as the whole days and hours left do.
    const qint64 days = std::clamp<qint64>(left / kMsPerDay, 0, kMaxDays);
    const qint64 hours = std::clamp<qint64>(left / kMsPerHour, 0, kMaxDays * 24);

    QString text;
    // Tested on the raw difference, because days and hours are clamped to 0 and cannot tell
    // expired from nearly so. With 49 hours left, days is 2 and the text says 2 days; with 90
    // minutes, days is 0 and hours is 1.
    if (left < 0)
        text = QStringLiteral("This chat has expired");
    else if (days >= 2)
        text = QStringLiteral("Chat expires in %1 days").arg(days);
    else if (days == 1)
        text = QStringLiteral("Expires tomorrow");
    else if (hours >= 2)
        text = QStringLiteral("Expires in %1 hours").arg(hours);
    else if (hours == 1)
        text = QStringLiteral("Expires in 1 hour");
    else
        text = QStringLiteral("Expires in less than 1 hour");

    ExpiryTone tone = ExpiryTone::Calm;
    // The last day already has the Expired tone, though its text still counts hours. Whole days
    // decide: 10 days and 23 hours is Near, 11 days is Calm.
    if (left < 0 || days == 0)
        tone = ExpiryTone::Expired;
    else if (days <= 5)
        tone = ExpiryTone::Soon;
    else if (days <= 10)
        tone = ExpiryTone::Near;
    return ExpiryNotice{text, tone, days <= 5};
}

ExpiryBanner::ExpiryBanner(QWidget *parent) : QWidget(parent), m_icon(new QLabel(this)), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("expiryBanner"));
    m_text->setObjectName(QStringLiteral("expiryText"));
    m_text->setTextFormat(Qt::PlainText);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    row->addStretch(1);
    row->addWidget(m_icon);
    row->addWidget(m_text);
    row->addStretch(1);
    // The calm strip takes the theme's colours; the theme is known here only
    // once it has been applied.
    connect(ThemeController::instance(), &ThemeController::themeChanged, this, &ExpiryBanner::applyLook);
    hide();
}

// No notice hides the strip; the old colours stay unused until the next one.
void ExpiryBanner::setNotice(const std::optional<ExpiryNotice> &notice)
{
    m_notice = notice;
    setVisible(notice.has_value());
    applyLook();
}

QString ExpiryBanner::text() const
{
    return m_notice ? m_notice->text : QString();
}

void ExpiryBanner::applyLook()
{
    if (!m_notice)
        return;
    switch (m_notice->tone) {
    case ExpiryTone::Expired:
        m_background = QColor(0xD3, 0x2F, 0x2F);
        break;
    case ExpiryTone::Soon:
        m_background = messagestyle::kRedAccent;
        break;
    case ExpiryTone::Near:
        m_background = QColor(0xF5, 0x7C, 0x00);
        break;
    case ExpiryTone::Calm:
        break;
    }
    m_foreground = Qt::white;
    // Calm is the one tone that follows the theme, so its colours are looked up at each call.
    if (m_notice->tone == ExpiryTone::Calm) {
        const MaterialScheme scheme = themeData(ThemeController::instance()->preset()).scheme;
        m_background = scheme.surfaceContainerHighest;
        m_foreground = scheme.onSurfaceVariant;
    }
    const QIcon icon = m_notice->tone == ExpiryTone::Expired ? icons::appIcon(AppIcon::WarningWhiteMark, m_foreground)
                                                             : icons::appIcon(AppIcon::Timer, m_foreground);
    m_icon->setPixmap(icon.pixmap(14, 14));
    m_text->setText(m_notice->text);
    m_text->setFont(style::unitFont(font(), 12, m_notice->semiBold ? QFont::DemiBold : QFont::Normal));
    m_text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(style::css(m_foreground)));
    update();
}

void ExpiryBanner::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_background);
}

void ExpiryBanner::changeEvent(QEvent *event)
{
    // applyLook() sets the font of the label and not of the banner, so it does not bring this
    // event about again.
    if (event->type() == QEvent::FontChange)
        applyLook();
    QWidget::changeEvent(event);
}

} // namespace vormeld
