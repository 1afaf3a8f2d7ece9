#pragma once

#include "features/mail/mail_connection.h"

#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

namespace vormeld {

class ProviderContainer;

namespace dashboard {

// The unread threads of both mailboxes, at most five, as tiles in a card (a
// thin divider between two); nothing without one. Gmail's come first while the
// Gmail connection it is given is connected; the own-domain mailbox's follow
// while that one is connected (it watches that connection itself) and fewer
// than five were taken. A mailbox is read, and so loaded, only while it
// counts. The threads are those of whatever label or folder the mailboxes show.
class UnreadMailSection : public QWidget
{
    Q_OBJECT
public:
    // `openMail` runs on a tap of a tile.
    UnreadMailSection(ProviderContainer &container, std::function<void()> openMail, QWidget *parent = nullptr);

    void setGmailConnection(const GmailConnectionState &gmail);
    // Makes the tiles again, for texts that depend on the day.
    void rebuild();
    const QList<QVariantMap> &threads() const { return m_threads; }

private:
    void update(bool force);

    ProviderContainer &m_container;
    std::function<void()> m_openMail;
    bool m_gmailConnected = false;
    QList<QVariantMap> m_threads;
    bool m_built = false;
    // Contexts of the mailbox watches, made while the mailbox counts.
    QObject *m_gmailWatch = nullptr;
    QObject *m_domainWatch = nullptr;
};

} // namespace dashboard

} // namespace vormeld
