#include "platform/notify/dbus_desktop_notifier.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QPointer>

namespace vormeld {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

QDBusMessage methodCall(const QString &method)
{
    return QDBusMessage::createMethodCall(service, path, service, method);
}

NotificationError unavailable(const QString &reason)
{
    return NotificationError(QStringLiteral("Desktop notifications are not available: ")
                             + (reason.isEmpty() ? QStringLiteral("no D-Bus session bus") : reason));
}

// The body markup of the notification service is a small XML subset: these three
// characters are all that can start a tag or an entity outside an attribute.
QString escapeBodyMarkup(QString text)
{
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
}

} // namespace

// A Notify call on its way. Whichever coroutine sees it finish first records
// the server's id; `settled` keeps the other from doing it again.
struct DbusDesktopNotifier::Sent
{
    QDBusPendingCall call;
    bool settled = false;
};

DbusDesktopNotifier::DbusDesktopNotifier(QDBusConnection connection, QObject *parent)
    : QObject(parent), m_connection(std::move(connection))
{
}

QCoro::Task<> DbusDesktopNotifier::initialize(QString appName)
{
    if (!m_connection.isConnected())
        throw unavailable(m_connection.lastError().message());
    QPointer self = this;
    const QDBusPendingCall call = m_connection.asyncCall(methodCall(QStringLiteral("GetCapabilities")));
    const QDBusMessage reply = co_await call;
    if (!self)
        co_return;
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw unavailable(reply.errorMessage());
    m_bodyMarkup = reply.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
    m_appName = appName;
}

QCoro::Task<> DbusDesktopNotifier::show(QString id, QString title, QString body)
{
    if (!m_appName)
        throw NotificationError(QStringLiteral("Desktop notifications are not set up"));
    QPointer self = this;

    // Replacing needs the server's id of the earlier notification: when a show
    // with the same id is still waiting for it, wait too.
    while (const std::shared_ptr<Sent> earlier = m_inFlight.value(id)) {
        const QDBusPendingCall call = earlier->call;
        co_await call;
        if (!self)
            co_return;
        settle(id, earlier);
    }

    QDBusMessage notify = methodCall(QStringLiteral("Notify"));
    notify << *m_appName << m_serverIds.value(id) << QString() << title
           << (m_bodyMarkup ? escapeBodyMarkup(body) : body) << QStringList()
           << QVariantMap{{QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}} // normal
           << -1; // the server's own display time
    const auto sent = std::make_shared<Sent>(Sent{m_connection.asyncCall(notify)});
    m_inFlight.insert(id, sent);
    const QDBusPendingCall call = sent->call;
    co_await call;
    if (!self)
        co_return;
    settle(id, sent);
    if (call.isError())
        throw NotificationError(QStringLiteral("The notification was not shown: ") + call.error().message());
}

void DbusDesktopNotifier::settle(const QString &id, const std::shared_ptr<Sent> &sent)
{
    if (sent->settled)
        return;
    sent->settled = true;
    const QDBusPendingReply<uint> reply = sent->call;
    if (reply.isValid())
        m_serverIds.insert(id, reply.value());
    if (m_inFlight.value(id) == sent)
        m_inFlight.remove(id);
}

} // namespace vormeld
