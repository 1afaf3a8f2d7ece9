#pragma once

#include "platform/notify/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QHash>
#include <QObject>

#include <memory>
#include <optional>

namespace vormeld {

// Desktop notifications through the freedesktop.org notification service
// (org.freedesktop.Notifications) on a D-Bus bus, the session bus by default.
//
// Our ids ("msg_…", "appt_…") are mapped to the ids the server hands out, so a
// second show with the same id replaces the notification still on screen.
// The body is escaped only when the server declares the "body-markup" capability:
// such a server reads the body as markup, one without it shows the text as it is,
// so escaping there would put "&amp;" on screen. The summary is never markup.
class DbusDesktopNotifier final : public QObject, public DesktopNotifier
{
    Q_OBJECT
public:
    explicit DbusDesktopNotifier(QDBusConnection connection = QDBusConnection::sessionBus(),
                                 QObject *parent = nullptr);

    QCoro::Task<> initialize(QString appName) override;
    QCoro::Task<> show(QString id, QString title, QString body) override;

private:
    struct Sent;
    void settle(const QString &id, const std::shared_ptr<Sent> &sent);

    QDBusConnection m_connection;
    std::optional<QString> m_appName;
    bool m_bodyMarkup = false;
    QHash<QString, uint> m_serverIds;
    QHash<QString, std::shared_ptr<Sent>> m_inFlight;
};

} // namespace vormeld
