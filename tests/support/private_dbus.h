#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace vormeld::test {

// A D-Bus bus of the test's own: a dbus-daemon listening in a temporary folder,
// with no activatable services, so nothing answers on it but what the test
// registers. Independent of any session bus around the test.
class PrivateDBus
{
public:
    PrivateDBus();
    ~PrivateDBus();
    PrivateDBus(const PrivateDBus &) = delete;
    PrivateDBus &operator=(const PrivateDBus &) = delete;

    // Empty when the daemon runs; otherwise why it does not.
    QString error() const { return m_error; }
    QString address() const { return m_address; }

    // A new connection of its own to this bus; closed when the bus goes.
    QDBusConnection connect(const QString &name);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
    QStringList m_connectionNames;
};

} // namespace vormeld::test
