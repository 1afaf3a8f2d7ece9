/*
 * Starts a dbus-daemon on a socket in a temporary folder and opens named connections to it. The
 * constructor writes the configuration, launches the daemon and waits for the address it prints;
 * connect() needs that address. Failures end up in the error text, so a test checks it before
 * connecting.
 */
#include "support/private_dbus.h"

#include <QDeadlineTimer>
#include <QFile>

namespace vormeld::test {

namespace {

const char *const config = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateDBus::PrivateDBus()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return;
    }
    QFile file(m_dir.filePath(QStringLiteral("bus.conf")));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QString::fromLatin1(config).arg(m_dir.filePath(QStringLiteral("bus"))).toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write the bus configuration: ") + file.errorString();
        return;
    }
    // Flushes the buffered text to disk before the daemon reads it.
    file.close();

    // Without forking, the daemon stays this process's child, so the destructor can terminate it.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + file.fileName(), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address")});
    const QDeadlineTimer deadline(10000);
    // Ends on a whole line, on the daemon's exit or after 10 seconds; in the last two cases the
    // address may be empty, which counts as failure.
    while (!m_daemon.canReadLine() && m_daemon.state() != QProcess::NotRunning && !deadline.hasExpired())
        m_daemon.waitForReadyRead(int(deadline.remainingTime()));
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty())
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
}

PrivateDBus::~PrivateDBus()
{
    for (const QString &name : std::as_const(m_connectionNames))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        // Reaps the daemon after a kill; returns at once if it has already finished.
        m_daemon.waitForFinished();
    }
}

QDBusConnection PrivateDBus::connect(const QString &name)
{
    // Qt keeps connection names per process, so the address keeps equal names on two buses apart.
    const QString unique = name + u'@' + m_address;
    m_connectionNames.append(unique);
    return QDBusConnection::connectToBus(m_address, unique);
}

} // namespace vormeld::test
