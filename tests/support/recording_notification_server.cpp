/*
 * Answers notification calls on a given bus connection and keeps each call's arguments with the id
 * returned. Registration happens on construction and is undone on destruction, so the object must
 * live as long as the test expects answers.
 */
#include "support/recording_notification_server.h"

#include <QDBusError>

namespace vormeld::test {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

RecordingNotificationServer::RecordingNotificationServer(QDBusConnection connection, QStringList capabilities,
                                                         QObject *parent)
    : QObject(parent), m_connection(std::move(connection)), m_capabilities(std::move(capabilities))
{
    // The object comes first, so a client that sees the service name already finds the object
    // behind it.
    m_registered = m_connection.registerObject(path, this, QDBusConnection::ExportAllSlots)
                   && m_connection.registerService(service);
}

RecordingNotificationServer::~RecordingNotificationServer()
{
    m_connection.unregisterService(service);
    m_connection.unregisterObject(path);
}

QStringList RecordingNotificationServer::GetCapabilities()
{
    return m_capabilities;
}

uint RecordingNotificationServer::Notify(const QString &app_name, uint replaces_id, const QString &app_icon,
                                         const QString &summary, const QString &body, const QStringList &actions,
                                         const QVariantMap &hints, int expire_timeout)
{
    uint id = 0;
    // The error reply replaces the normal one, so the 0 returned below is only recorded.
    // Otherwise, after ids 1 and 2, replacing 2 gives 2, while replacing 0 or the unissued 5 gives
    // 3.
    if (m_failNotify)
        sendErrorReply(QDBusError::Failed, QStringLiteral("Notifications are switched off"));
    else
        id = replaces_id != 0 && replaces_id <= m_lastId ? replaces_id : ++m_lastId;
    m_calls.append({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, id});
    return id;
}

} // namespace vormeld::test
