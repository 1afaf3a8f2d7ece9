#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace vormeld::test {

// A desktop notification server (org.freedesktop.Notifications) on a bus of the
// test's choice that shows nothing and records every Notify call. It hands out
// increasing ids and, like a real server, answers a replacement with the id it
// replaces.
class RecordingNotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call
    {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint returnedId = 0; // 0 when the call was failed
    };

    // Registers the service and its object on `connection`; see isRegistered().
    explicit RecordingNotificationServer(QDBusConnection connection,
                                         QStringList capabilities = {QStringLiteral("body")},
                                         QObject *parent = nullptr);
    ~RecordingNotificationServer() override;

    bool isRegistered() const { return m_registered; }
    const QList<Call> &calls() const { return m_calls; }
    // While set, Notify answers with a D-Bus error (the call is still recorded).
    void setFailNotify(bool fail) { m_failNotify = fail; }

public Q_SLOTS: // the D-Bus methods
    QStringList GetCapabilities();
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expire_timeout);

private:
    QDBusConnection m_connection;
    QStringList m_capabilities;
    QList<Call> m_calls;
    uint m_lastId = 0;
    bool m_failNotify = false;
    bool m_registered = false;
};

} // namespace vormeld::test
