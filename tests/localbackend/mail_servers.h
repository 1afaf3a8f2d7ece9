/*
 * Gives a test a private IMAP server and SMTP recorder, and a relay to put in front of either. The
 * MailServers constructor does the work in a fixed order: certificates, ports, Dovecot, recorder;
 * a failed step leaves `ok` false, so a test has to check `ok` before using a port. The temporary
 * folder is what the parts share: certificates, configuration, mailboxes and the recorded
 * messages, which received() reads back from files. Relay moves bytes in Qt signal handlers, so
 * nothing passes through it while its thread's event loop stands still.
 */
#pragma once

// Real mail servers for tests, on free loopback ports, with a throw-away
// certificate authority made here: Dovecot (IMAP, implicit TLS and STARTTLS)
// from a temporary configuration, and an aiosmtpd recorder (SMTP submission
// with STARTTLS, or implicit TLS when asked, and a login) that files every
// message it receives.

#include "localbackend/mail_transport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vormeld::test {

// A TCP relay in front of a server port, to make a server slow or cut off:
// while holding it accepts connections and passes nothing on; `cutAfter`
// ends every connection once that many bytes came from the server (and
// refuses every later one).
class Relay : public QObject
{
public:
    // Listens on a port the system picks, which port() then tells; `target` is the server's own
    // port on loopback. With `holding` set, clients are accepted but wait for release().
    explicit Relay(quint16 target, bool holding = false) : m_target(target), m_holding(holding)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection()) {
                // The socket comes as a child of m_server. It has to become a child of the relay,
                // because the destructor finds the sockets to disconnect among its own children.
                client->setParent(this);
                ++accepted;
                if (m_cut > 0 && fromServer >= m_cut) {
                    client->abort();
                    continue;
                }
                // Links are freed only in the destructor, so the handlers below can keep the bare
                // pointer even after either side has disconnected.
                auto *link = new Link{client, nullptr, {}};
                m_links << link;
                QObject::connect(client, &QTcpSocket::readyRead, this, [this, link] {
                    const QByteArray data = link->client->readAll();
                    // Bytes the client sends while it is held, or while the upstream is still
                    // connecting, are kept in order in `pending`; the connected handler in open()
                    // sends them before anything newer.
                    if (link->upstream && link->upstream->state() == QAbstractSocket::ConnectedState)
                        link->upstream->write(data);
                    else
                        link->pending += data;
                });
                QObject::connect(client, &QTcpSocket::disconnected, this, [link] {
                    if (link->upstream)
                        link->upstream->disconnectFromHost();
                });
                if (!m_holding)
                    open(link);
            }
        });
    }
    ~Relay() override
    {
        // The sockets go after this body; what they signal then must not
        // reach the links.
        for (QObject *child : children())
            child->disconnect(this);
        qDeleteAll(m_links);
    }

    quint16 port() const { return m_server.serverPort(); }
    // Starts a new count over all connections together; 0 turns the cut off. After cutAfter(100),
    // server chunks of 60 and 60 bytes pass as 60 and 40, then that connection is aborted. Another
    // open connection ends when the server next sends on it, as 0 bytes are left, and new clients
    // are aborted on arrival.
    void cutAfter(qint64 bytes)
    {
        m_cut = bytes;
        fromServer = 0;
    }
    // Holds every later connection.
    void hold() { m_holding = true; }
    // Lets held connections through, and every later one.
    void release()
    {
        m_holding = false;
        for (Link *link : std::as_const(m_links)) {
            // Skips links that are already open, which would otherwise get a second upstream, and
            // clients that gave up while they were held.
            if (!link->upstream && link->client->state() == QAbstractSocket::ConnectedState)
                open(link);
        }
    }

    qint64 fromServer = 0;
    int accepted = 0;

private:
    // A null `upstream` marks a held connection.
    struct Link
    {
        QTcpSocket *client;
        QTcpSocket *upstream;
        QByteArray pending;
    };

    void open(Link *link)
    {
        link->upstream = new QTcpSocket(this);
        QObject::connect(link->upstream, &QTcpSocket::connected, this, [link] {
            link->upstream->write(link->pending);
            link->pending.clear();
        });
        QObject::connect(link->upstream, &QTcpSocket::readyRead, this, [this, link] {
            QByteArray data = link->upstream->readAll();
            const bool cut = m_cut > 0 && fromServer + data.size() >= m_cut;
            if (cut)
                data.truncate(qsizetype(std::max<qint64>(0, m_cut - fromServer)));
            fromServer += data.size();
            link->client->write(data);
            if (cut) {
                fromServer = m_cut;
                // abort() throws away unsent bytes, so the allowed ones are flushed to the system
                // first.
                link->client->flush();
                link->client->abort();
                link->upstream->abort();
            }
        });
        QObject::connect(link->upstream, &QTcpSocket::disconnected, this, [link] { link->client->disconnectFromHost(); });
        link->upstream->connectToHost(QHostAddress::LocalHost, m_target);
    }

    QTcpServer m_server;
    quint16 m_target;
    bool m_holding;
    qint64 m_cut = 0;
    QList<Link *> m_links;
};

// `dir` is declared before the two processes, so the folder is removed only after their
// destructors have run.
class MailServers
{
public:
    static constexpr auto user = "owner@example.com";
    static constexpr auto password = "right-pass";

    // `smtpImplicitTls`: SMTP over TLS from the first byte, as the app's
    // detected settings ask on an unusual port.
    explicit MailServers(bool smtpImplicitTls = false) : m_smtpImplicitTls(smtpImplicitTls)
    {
        // Dovecot's login processes run as another user when this runs as
        // root (as CI does): they must reach the folder.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
        for (const char *sub : {"run", "mail", "smtp"})
            QDir(dir.path()).mkpath(sub);
        if (!makeCertificates())
            return;
        imapsPort = freePort();
        imapPort = freePort();
        smtpPort = freePort();
        ok = startDovecot() && startSmtp();
    }

    ~MailServers()
    {
        for (QProcess *p : {&dovecot, &smtp}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            // The recorder script blocks reading its standard input; closing it gives end of file,
            // and the script stops its controller and exits. Dovecot is asked by signal. Either
            // gets 5 seconds before it is killed.
            if (p == &smtp)
                p->closeWriteChannel();
            else
                p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
    }

    QString caFile() const { return dir.filePath("ca.pem"); }
    localbackend::MailTransportOptions options() const
    {
        localbackend::MailTransportOptions o;
        o.caFile = caFile();
        // Above Dovecot's two-second delay of the next login after a refused
        // one (the login is part of connecting).
        o.connectTimeout = std::chrono::seconds(5);
        o.stallTimeout = std::chrono::seconds(5);
        o.transferLimit = std::chrono::seconds(10);
        o.functionLimit = std::chrono::seconds(15);
        return o;
    }

    // Messages the SMTP recorder received: {"from", "to", "data"}.
    QList<QJsonObject> received() const
    {
        QList<QJsonObject> all;
        const QDir smtpDir(dir.filePath("smtp"));
        // Names are numbered 001, 002 and so on, so sorting by name gives the order of arrival for
        // up to 999 messages. The .json file appears last, by a rename, so a message listed here
        // already has its complete .eml file.
        for (const QString &name : smtpDir.entryList({"*.json"}, QDir::Files, QDir::Name)) {
            QFile meta(smtpDir.filePath(name));
            QFile data(smtpDir.filePath(QString(name).replace(".json", ".eml")));
            if (!meta.open(QIODevice::ReadOnly) || !data.open(QIODevice::ReadOnly))
                continue;
            QJsonObject o = QJsonDocument::fromJson(meta.readAll()).object();
            o.insert("data", QString::fromUtf8(data.readAll()));
            all << o;
        }
        return all;
    }

    QTemporaryDir dir;
    bool ok = false;
    QString problem;
    quint16 imapsPort = 0;
    quint16 imapPort = 0;
    quint16 smtpPort = 0;

private:
    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // Runs a program to its end, for at most 20 seconds, inside the temporary folder, so relative
    // file names in `args` land there. On failure `problem` gets the program's standard error.
    bool run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(program, args);
        if (p.waitForFinished(20000) && p.exitCode() == 0)
            return true;
        problem = program + ": " + QString::fromUtf8(p.readAllStandardError());
        return false;
    }

    bool makeCertificates()
    {
        QFile ext(dir.filePath("ext.cnf"));
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        ext.close();
        const QString days = "2";
        // Makes the authority first, then the server's key and request, then signs the request
        // with the authority; each step needs the files of the one before. `-nodes` leaves the
        // keys without a passphrase, so the servers can load them unattended.
        return run("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                               "-keyout", "ca.key", "-out", "ca.pem", "-days", days, "-subj", "/CN=Vormeld test CA"})
            && run("openssl", {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                               "server.key", "-out", "server.csr", "-subj", "/CN=localhost"})
            && run("openssl", {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                               "-CAcreateserial", "-out", "server.pem", "-days", days, "-extfile", "ext.cnf"});
    }

    // Tries a new connection again and again, each for up to 200 ms, until one is accepted or 10
    // seconds are over.
    static bool waitForPort(quint16 port)
    {
        return QTest::qWaitFor([port] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            return s.waitForConnected(200);
        }, 10000);
    }

    bool startDovecot()
    {
        const bool root = ::geteuid() == 0;
        const passwd *self = ::getpwuid(::geteuid());
        const group *selfGroup = ::getgrgid(::getegid());
        // A process that is not root cannot switch users, so each Dovecot role then runs as the
        // current user and group.
        const QString internal = root ? "dovecot" : QString::fromLocal8Bit(self->pw_name);
        const QString internalGroup = root ? "dovecot" : QString::fromLocal8Bit(selfGroup->gr_name);
        const QString login = root ? "dovenull" : internal;
        if (root) {
            // Mail may not be delivered as root: the mailbox belongs to dovecot.
            const passwd *owner = ::getpwnam("dovecot");
            if (!owner || ::chown(QFile::encodeName(dir.filePath("mail")).constData(), owner->pw_uid, owner->pw_gid) != 0) {
                problem = "no dovecot user to own the mailbox";
                return false;
            }
        }
        const QString base = dir.path();
        // arg() replaces only a percent sign followed by a digit, so `%u` reaches Dovecot as its
        // own variable for the user name. The first arg call fills %1 to %6 in one pass; the next
        // two each fill the lowest number left, so imapPort becomes %7 and imapsPort %8, and their
        // order matters. The empty `chroot` lines keep those services out of a chroot, which only
        // root can enter.
        const QString conf = QStringLiteral(R"(base_dir = %1/run
state_dir = %1/run/state
log_path = %1/dovecot.log
protocols = imap
listen = 127.0.0.1
default_internal_user = %2
default_internal_group = %3
default_login_user = %4
first_valid_uid = 1
ssl = required
ssl_cert = <%1/server.pem
ssl_key = <%1/server.key
auth_mechanisms = plain login
# A wrong password fails at once.
auth_failure_delay = 0
mail_location = maildir:%1/mail/%u
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u %1/passwd
}
userdb {
  driver = static
  args = uid=%5 gid=%6 home=%1/mail/%u
}
namespace inbox {
  inbox = yes
  mailbox Sent {
    special_use = \Sent
    auto = create
  }
}
service imap-login {
  chroot =
  inet_listener imap {
    port = %7
  }
  inet_listener imaps {
    port = %8
    ssl = yes
  }
}
service anvil {
  chroot =
}
service auth {
  chroot =
}
)")
                                 .arg(base, internal, internalGroup, login, root ? "dovecot" : QString::number(::geteuid()),
                                      root ? "dovecot" : QString::number(::getegid()))
                                 .arg(imapPort)
                                 .arg(imapsPort);
        QFile file(dir.filePath("dovecot.conf"));
        QFile users(dir.filePath("passwd"));
        if (!file.open(QIODevice::WriteOnly) || !users.open(QIODevice::WriteOnly))
            return false;
        file.write(conf.toUtf8());
        users.write(QStringLiteral("%1:{PLAIN}%2\n").arg(user, password).toUtf8());
        file.close();
        users.close();
        dovecot.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // `-F` keeps Dovecot in the foreground, so the process held here is the server itself and
        // terminate() in the destructor reaches it.
        dovecot.start("/usr/sbin/dovecot", {"-F", "-c", file.fileName()});
        // A started process may not listen yet, so both ports must accept a connection before the
        // constructor goes on.
        if (!dovecot.waitForStarted(5000) || !waitForPort(imapsPort) || !waitForPort(imapPort)) {
            problem = "dovecot did not start";
            return false;
        }
        return true;
    }

    bool startSmtp()
    {
        // The script takes its seven arguments in the order of the list passed to start() below.
        // It writes the .eml, then the addresses to a .tmp file, and renames that to .json, so
        // received() never reads half a record. In smtps mode the socket is wrapped in TLS at
        // once; aiosmtpd's own TLS check for a login knows only STARTTLS, so it is turned off
        // there.
        const QString script = QStringLiteral(R"(import json, os, ssl, sys
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword
out, port, cert, key, user, password, mode = sys.argv[1:8]
class Recorder:
    count = 0
    async def handle_DATA(self, server, session, envelope):
        Recorder.count += 1
        base = os.path.join(out, "%03d" % Recorder.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".tmp", "w") as f:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos}, f)
        os.rename(base + ".tmp", base + ".json")
        return "250 OK"
def check(server, session, envelope, mechanism, data):
    ok = isinstance(data, LoginPassword) and data.login.decode() == user and data.password.decode() == password
    return AuthResult(success=ok, handled=False)
context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
if mode == "smtps":
    controller = Controller(Recorder(), hostname="127.0.0.1", port=int(port), ssl_context=context,
                            authenticator=check, auth_required=True, auth_require_tls=False)
else:
    controller = Controller(Recorder(), hostname="127.0.0.1", port=int(port), tls_context=context,
                            require_starttls=True, authenticator=check, auth_required=True)
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()
)");
        QFile file(dir.filePath("smtp_recorder.py"));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(script.toUtf8());
        file.close();
        smtp.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's interpreter, where python3-aiosmtpd is installed.
        smtp.start("/usr/bin/python3", {file.fileName(), dir.filePath("smtp"), QString::number(smtpPort),
                                        dir.filePath("server.pem"), dir.filePath("server.key"), user, password,
                                        m_smtpImplicitTls ? "smtps" : "starttls"});
        // "ready" is printed only after controller.start() has returned, so the first output means
        // the port is open. Standard error is forwarded, not captured, so a warning cannot be
        // taken for it.
        if (!smtp.waitForStarted(5000) || !smtp.waitForReadyRead(10000)) {
            problem = "the SMTP recorder did not start";
            return false;
        }
        return true;
    }

    bool m_smtpImplicitTls = false;
    QProcess dovecot;
    QProcess smtp;
};

} // namespace vormeld::test
