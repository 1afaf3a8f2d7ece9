#include "features/dashboard/unread_mail_section.h"

#include "data/core_providers.h"
#include "features/dashboard/dashboard_texts.h"
#include "features/dashboard/dashboard_views.h"
#include "features/mail/mailboxes.h"
#include "platform/async/clock.h"

#include <QVBoxLayout>

namespace vormeld::dashboard {

UnreadMailSection::UnreadMailSection(ProviderContainer &container, std::function<void()> openMail, QWidget *parent)
    : QWidget(parent), m_container(container), m_openMail(std::move(openMail))
{
    setObjectName(QStringLiteral("unreadMailTiles"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_container.watch(domainMailConnectionProvider, this, [this](const DomainMailConnectionState &) { update(false); });
    update(false);
}

void UnreadMailSection::setGmailConnection(const GmailConnectionState &gmail)
{
    m_gmailConnected = gmail.isConnected;
    update(false);
}

void UnreadMailSection::rebuild()
{
    update(true);
}

void UnreadMailSection::update(bool force)
{
    const auto watching = [this](QObject *&context, const auto &provider, bool wanted) {
        if (wanted && !context) {
            context = new QObject(this);
            m_container.watch(provider, context, [this](const auto &) { update(false); });
        } else if (!wanted && context) {
            // Deleted later: this may run inside one of its own callbacks.
            context->deleteLater();
            context = nullptr;
        }
    };
    const bool gmail = m_gmailConnected;
    watching(m_gmailWatch, gmailMailboxProvider, gmail);
    const QList<QVariantMap> gmailThreads = gmail ? m_container.read(gmailMailboxProvider).threads : QList<QVariantMap>();
    const bool gmailFills = unreadThreads(gmail, gmailThreads, false, {}).size() >= kMaxUnreadTiles;
    const bool domain = m_container.read(domainMailConnectionProvider).isConnected && !gmailFills;
    watching(m_domainWatch, domainMailboxProvider, domain);
    const QList<QVariantMap> domainThreads = domain ? m_container.read(domainMailboxProvider).threads : QList<QVariantMap>();

    const QList<QVariantMap> threads = unreadThreads(gmail, gmailThreads, domain, domainThreads);
    if (m_built && !force && threads == m_threads)
        return;
    m_built = true;
    m_threads = threads;
    clearLayout(layout());
    if (threads.isEmpty())
        return;
    const QDateTime now = m_container.read(clockProvider)->now();
    auto *tiles = new QVBoxLayout;
    tiles->setSpacing(0);
    for (const QVariantMap &thread : threads) {
        if (tiles->count() > 0)
            tiles->addWidget(divider());
        auto *tile = new UnreadMailTile(thread, now, this);
        connect(tile, &Box::tapped, this, [this] { m_openMail(); });
        tiles->addWidget(tile);
    }
    layout()->addWidget(new GlassCard(transparentWidget(tiles), this));
}

} // namespace vormeld::dashboard
