/*
 * Drives the backend's mail functions over HTTP against real IMAP and SMTP test servers and checks
 * both the replies and what reached the servers. One set of servers serves the whole run, and its
 * inbox is seeded once, before the first case, with messages whose uids the cases then count on. A
 * case signs up a user on a backend of its own or borrows a lazily made shared session, connects
 * the mailbox, calls functions, and looks at the result through a second IMAP client, the SMTP
 * server's record or the database file. Qt Test runs the slots in the order they are declared, and
 * several cases rely on it: flags and messages changed by one stay changed for the next.
 */
#include "mail_servers.h"
#include "wire_client.h"

#include "localbackend/domain_mail_functions.h"
#include "localbackend/mail_message.h"
#include "platform/async/clock.h"
#include "support/invoice_figures.h"
#include "support/test_main.h"

#include <QtTest>

#include <memory>

using namespace vormeld;
using namespace vormeld::test;
using localbackend::ImapClient;
using localbackend::MailFailure;
using localbackend::MailLogin;
using localbackend::MailServer;

namespace {

// Filled by recordLog for the whole run and read once, in cleanupTestCase, which fails if a
// password turned up in it.
QStringList g_log;

// Takes the place of Qt's message handler, so messages are collected here and not printed, the
// qWarning in invoiceSender included.
void recordLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log << message;
}

QByteArray crlf(QByteArray text)
{
    // CRLF is first folded to LF: a text that already holds some CRLF would otherwise end up with
    // "\r\r\n". The argument is a copy, so the caller's bytes stay as they were.
    return text.replace("\r\n", "\n").replace("\n", "\r\n");
}

QByteArray filler(int n)
{
    // Ten minutes apart, so dates rise with the uids: n = 1 is 08:10 and n = 60 is 18:00 on 1
    // November. All of them lie before the December dates of specials(), which keeps the order by
    // date and the order by uid the same.
    const QDateTime at = QDateTime(QDate(2026, 11, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(n) * 600);
    return crlf(QStringLiteral("From: Sender %1 <s%1@example.org>\nTo: owner@example.com\nSubject: Message %1\n"
                               "Date: %2\nMessage-ID: <f%1@example.org>\n\nBody of message %1\n")
                    .arg(n)
                    .arg(at.toString(Qt::RFC2822Date))
                    .toUtf8());
}

// The newest messages of the inbox, newest last, and what a reader must see
// (the row's snippet is the body's when not given).
struct Special
{
    // The whole message as it is appended to the mailbox, headers and body, with CRLF line ends.
    QByteArray raw;
    QString subject;
    // Compared with the thread's body after trimming only, so line breaks inside it count, as does
    // the attachment line that closes it.
    QString body;
    // Needed where the body ends in an attachment line, which the row must not show. Left empty,
    // the body stands in for it, with line breaks folded to spaces: "Hello there\nSecond line &
    // more" is expected as "Hello there Second line & more".
    QString snippet = {};
};

// A message whose style sheets are never closed, so that everything after
// the first is style: a parser that looks ahead for the closing tag from
// every opening one takes minutes on it.
QByteArray unclosedStyle()
{
    // The only text outside a style sheet, and so the whole body a reader may see.
    QByteArray html = "<html><body><p>Before</p>";
    const QByteArray rule = "<style>p.x { color: red } <p>not text</p> <div>\n";
    // Each round adds 48 bytes, so reaching 1 MiB takes about 21,800 opening tags. A parser that
    // scans to the end from each of them reads on the order of ten billion characters, while one
    // that stops at the first reads the message once.
    while (html.size() < 1024 * 1024)
        html += rule;
    return crlf("From: news@example.org\nTo: owner@example.com\nSubject: Unclosed style\n"
                "Date: Tue, 15 Dec 2026 10:17:00 +0000\nMIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n\n"
                + html + "\n");
}

// Real mail passes many relays, each adding a Received: line before the rest.
QByteArray received(int bytes)
{
    QByteArray lines;
    // Stops at the first whole entry that reaches the size, so the result is never shorter than
    // asked and no entry is cut in half. At roughly 165 bytes each, 20 KB takes more than a
    // hundred entries. The continuation lines start with a tab, which makes them part of the same
    // header.
    for (int n = 0; lines.size() < bytes; ++n)
        lines += "Received: from relay" + QByteArray::number(n) + ".example.net (relay" + QByteArray::number(n)
            + ".example.net [192.0.2.1])\n\tby mx.example.com with ESMTPS id abc" + QByteArray::number(n)
            + "\n\tfor <owner@example.com>; Tue, 15 Dec 2026 10:20:00 +0000\n";
    return lines;
}

// Position matters here: entry i is appended after the fillers and gets uid 61 + i, and the last
// entry must stay the question, because questionUid() points at it. A new message belongs before
// it. Adding one changes the total, so check the page count that pagesAreNewestFirstAndDecoded
// fixes at four.
QList<Special> specials()
{
    // In the Latin message the literal is split before the "e": that letter is a hex digit, and
    // \xdf would otherwise swallow it. The sizes in attachment lines are those of the decoded
    // content: 20 base64 characters without padding make the 15 bytes of a.pdf, and "raw data"
    // makes 8, as the line break before a boundary belongs to the boundary.
    return {
        {crlf("From: =?UTF-8?Q?J=C3=BCrgen?= <j@example.org>\nTo: owner@example.com\n"
              "Subject: =?UTF-8?B?w4RwZmVsIHVuZCBCaXJuZW4=?=\nDate: Tue, 15 Dec 2026 09:30:00 +0100\n"
              "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n"
              "Gr=C3=BC=C3=9Fe aus K=C3=B6ln\n"),
         QStringLiteral("Äpfel und Birnen"), QStringLiteral("Grüße aus Köln")},
        {crlf("From: old@example.org\nTo: owner@example.com\nSubject: Latin\nDate: Tue, 15 Dec 2026 10:00:00 +0000\n"
              "MIME-Version: 1.0\nContent-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: 8bit\n\n"
              "Gr\xfc\xdf" "e\n"),
         QStringLiteral("Latin"), QStringLiteral("Grüße")},
        {crlf("From: web@example.org\nTo: owner@example.com\nSubject: Only HTML\nDate: Tue, 15 Dec 2026 10:05:00 +0000\n"
              "MIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n\n"
              "<html><head><style>p { color: red }</style></head><body><p>Hello <b>there</b></p>"
              "<p>Second&nbsp;line &amp; more</p></body></html>\n"),
         QStringLiteral("Only HTML"), QStringLiteral("Hello there\nSecond line & more")},
        {crlf("From: files@example.org\nTo: owner@example.com\nSubject: With attachment\n"
              "Date: Tue, 15 Dec 2026 10:10:00 +0000\nMIME-Version: 1.0\n"
              "Content-Type: multipart/mixed; boundary=\"b1\"\n\n--b1\nContent-Type: text/plain; charset=us-ascii\n\n"
              "See the attached file.\n--b1\nContent-Type: application/pdf; name=\"a.pdf\"\n"
              "Content-Disposition: attachment; filename=\"a.pdf\"\nContent-Transfer-Encoding: base64\n\n"
              "JVBERi0xLjQKJeLjz9MK\n--b1--\n"),
         QStringLiteral("With attachment"), QStringLiteral("See the attached file.\n\nAttachment: a.pdf (15 bytes)"),
         QStringLiteral("See the attached file.")},
        {crlf("From: both@example.org\nTo: owner@example.com\nSubject: Alternative\n"
              "Date: Tue, 15 Dec 2026 10:15:00 +0000\nMIME-Version: 1.0\n"
              "Content-Type: multipart/alternative; boundary=\"b2\"\n\n--b2\nContent-Type: text/plain; charset=utf-8\n\n"
              "Plain wins\n--b2\nContent-Type: text/html; charset=utf-8\n\n<p>HTML loses</p>\n--b2--\n"),
         QStringLiteral("Alternative"), QStringLiteral("Plain wins")},
        {crlf("From: shop@example.org\nTo: owner@example.com\nSubject: Entities and links\n"
              "Date: Tue, 15 Dec 2026 10:16:00 +0000\nMIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n\n"
              "<p>Don&rsquo;t miss &euro;5 off &mdash; <a href=\"https://shop.example.org/sale\">the sale</a>, "
              "<a href=\"https://shop.example.org/\">shop.example.org</a> &amp; <a href=\"mailto:help@example.org\">"
              "help@example.org</a>&#x21;</p><script>track(\"</p>\")</script><p>&lt;3&nbsp;&hellip;</p>\n"),
         QStringLiteral("Entities and links"),
         QString::fromUtf8("Don\u2019t miss \u20ac5 off \u2014 the sale (https://shop.example.org/sale), shop.example.org & "
                           "help@example.org!\n<3 \u2026")},
        {unclosedStyle(), QStringLiteral("Unclosed style"), QStringLiteral("Before")},
        // A part with a file name is a file, whatever its type: the HTML is the body.
        {crlf("From: orders@example.org\nTo: owner@example.com\nSubject: Order confirmed\n"
              "Date: Tue, 15 Dec 2026 10:18:00 +0000\nMIME-Version: 1.0\n"
              "Content-Type: multipart/mixed; boundary=\"b3\"\n\n--b3\nContent-Type: text/html; charset=utf-8\n\n"
              "<p>Order 1042 confirmed</p>\n--b3\nContent-Type: text/plain; charset=us-ascii; name=\"notes.txt\"\n\n"
              "internal packing notes\n--b3--\n"),
         QStringLiteral("Order confirmed"), QStringLiteral("Order 1042 confirmed\n\nAttachment: notes.txt (22 bytes)"),
         QStringLiteral("Order 1042 confirmed")},
        // Marked as an attachment without a name, or inline with one: files too.
        {crlf("From: ops@example.org\nTo: owner@example.com\nSubject: Logs\n"
              "Date: Tue, 15 Dec 2026 10:19:00 +0000\nMIME-Version: 1.0\n"
              "Content-Type: multipart/mixed; boundary=\"b4\"\n\n--b4\nContent-Type: text/plain; charset=us-ascii\n\n"
              "Two logs.\n--b4\nContent-Type: text/plain\nContent-Disposition: attachment\n\nraw data\n"
              "--b4\nContent-Type: text/plain\nContent-Disposition: inline; filename=\"log.txt\"\n\nline one\n--b4--\n"),
         QStringLiteral("Logs"), QStringLiteral("Two logs.\n\nAttachments: unnamed (8 bytes), log.txt (8 bytes)"),
         QStringLiteral("Two logs.")},
        {crlf(received(20 * 1024) + "From: Customer <customer@example.org>\nReply-To: replies@example.org\n"
              "To: owner@example.com\nSubject: Question\nDate: Tue, 15 Dec 2026 10:20:00 +0000\n"
              "Message-ID: <question@example.org>\nReferences: <earlier@example.org>\n\nCan you come on Monday?\n"),
         QStringLiteral("Question"), QStringLiteral("Can you come on Monday?")},
    };
}

// Three pages of twenty. With the ten specials the inbox holds 70 messages, so page 4 is a short
// one.
constexpr int fillers = 60;

// The uid of the newest message, the question a reply answers.
quint32 questionUid()
{
    // Appending to the new inbox hands out uids from 1 without gaps, so the last one equals the
    // number of messages: 60 + 10 = 70.
    return quint32(fillers + specials().size());
}

// Runs `sql` on the backend's database file directly.
bool execSql(const QString &dataDir, const QString &sql)
{
    // For states no request can produce, such as a stored password that does not open.
    bool ok = false;
    {
        // The inner block ends the life of the handle and of the temporary query before
        // removeDatabase runs. Qt warns that the connection is still in use, and leaves queries on
        // it broken, when either of them outlives the removal.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "exec");
        db.setDatabaseName(dataDir + "/backend.sqlite3");
        ok = db.open() && QSqlQuery(db).exec(sql);
    }
    QSqlDatabase::removeDatabase("exec");
    return ok;
}

// A port nothing listens on.
quint16 closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose a free one. The probe stops listening when it goes out of
    // scope, after the number has been read, so a connection to it is then refused.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TstDomainMail : public QObject
{
    Q_OBJECT

    std::unique_ptr<MailServers> m_servers;

    // Talks to the IMAP server directly, around the backend. Cases use it as the other mail
    // program that sees what the backend really changed, and initTestCase uses it to fill the
    // inbox.
    ImapClient imap(const QString &password = MailServers::password) const
    {
        return ImapClient(MailServer{"localhost", m_servers->imapsPort}, MailLogin{MailServers::user, password},
                          m_servers->options(), nullptr);
    }

    // The test's servers sit on unusual ports: the flags say how they speak
    // TLS (implicit for IMAP, STARTTLS for SMTP unless told otherwise).
    QJsonObject connectBody(const QString &password, quint16 imapPort = 0) const
    {
        // Passing imapPort does two things: it sets the port and turns imapSecure off. A case that
        // wants another port but still TLS from the first byte, such as one with a relay in front
        // of the IMAPS port, leaves the argument out and overwrites "imapPort" in the returned
        // object.
        return QJsonObject{{"email", MailServers::user},
                           {"password", password},
                           {"displayName", "Owner Plumbing"},
                           {"imapHost", "localhost"},
                           {"imapPort", imapPort ? imapPort : m_servers->imapsPort},
                           {"imapSecure", imapPort == 0},
                           {"smtpHost", "127.0.0.1"},
                           {"smtpPort", m_servers->smtpPort},
                           {"smtpSecure", false}};
    }

    struct Session
    {
        // Must stay declared before u, whose initializer signs up on this backend: members are
        // built in the order of declaration.
        WireBackend b;
        WireUser u = b.signUp("owner@example.com");

        // The transport options name the test servers' certificate authority, so they have to be
        // in place before the first mail call. Without a clock the session runs on real time.
        explicit Session(const MailServers &servers, Clock *clock = nullptr) : b(clock)
        {
            b.backend.setMailTransportOptions(servers.options());
        }
        WireReply call(const QByteArray &name, const QJsonObject &body) { return call(u, name, body); }
        // For a second user on the same backend. Like the shorter form it returns once the reply
        // is there; use start() for a call that has to hang.
        WireReply call(const WireUser &user, const QByteArray &name, const QJsonObject &body)
        {
            return b.request("POST", "/functions/v1/" + name, QJsonDocument(body).toJson(QJsonDocument::Compact),
                             WireBackend::as(user));
        }
        // A call left running, on a network manager of the caller's (one
        // manager runs six at a time).
        QNetworkReply *start(QNetworkAccessManager &nam, const QByteArray &name, const QJsonObject &body)
        {
            QNetworkRequest req(b.url("/functions/v1/" + name));
            req.setRawHeader("apikey", b.anonKey());
            // These headers are set by hand because the request does not go through the backend
            // helper, which would use a manager of its own. The caller owns the manager and has to
            // keep it alive as long as the reply.
            req.setRawHeader("Authorization", "Bearer " + u.accessToken.toLatin1());
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            return nam.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact));
        }
    };

    // Sessions the newer cases share (signing up costs seconds under the
    // sanitizers): one on the real clock, one on a manual one.
    ManualClock m_clock;
    std::unique_ptr<Session> m_shared;
    std::unique_ptr<Session> m_clocked;
    // Built on first use, so running a single case pays for no session it does not need. The
    // account, the options and the users left behind by one case are what the next one finds:
    // connect again or call disconnect() first where that matters.
    Session &shared()
    {
        if (!m_shared)
            m_shared = std::make_unique<Session>(*m_servers);
        return *m_shared;
    }
    Session &clocked()
    {
        if (!m_clocked)
            m_clocked = std::make_unique<Session>(*m_servers, &m_clock);
        return *m_clocked;
    }
    // A session of its own for the invoice e-mails, connected once.
    std::unique_ptr<Session> m_invoiceSender;
    Session &invoiceSender()
    {
        if (!m_invoiceSender) {
            m_invoiceSender = std::make_unique<Session>(*m_servers);
            const WireReply connected = m_invoiceSender->call("domain_mail_connect", connectBody(MailServers::password));
            // A function that returns a value cannot use QVERIFY2, which returns nothing, so a
            // failed connect is only noted here. The case using the session then fails on its own
            // status check.
            if (connected.status != 200)
                qWarning() << "connect:" << connected.body;
        }
        return *m_invoiceSender;
    }
    // Gives a shared session a clean start before a case that counts stored accounts. The reply is
    // not looked at, since there may be no account to remove. Inside this class the name hides
    // QObject::disconnect.
    static void disconnect(Session &s)
    {
        s.b.request("DELETE", "/rest/v1/domain_mail_accounts?user_id=eq." + s.u.id.toLatin1(), {}, WireBackend::as(s.u));
    }

private slots:
    void initTestCase()
    {
        // Installed before anything else runs, so that messages from starting the servers and from
        // the seeding are checked for passwords too.
        qInstallMessageHandler(recordLog);
        m_servers = std::make_unique<MailServers>();
        QVERIFY2(m_servers->ok, qPrintable(m_servers->problem));
        ImapClient seed = imap();
        MailFailure failure;
        // The order of appending fixes the uids the cases name: fillers get 1 to 60, specials 61
        // to 70. A failed append ends the set-up here, because every later uid would be off by
        // one.
        for (int n = 1; n <= fillers; ++n)
            QVERIFY2(seed.append("INBOX", filler(n), &failure), qPrintable(failure.message));
        for (const Special &s : specials())
            QVERIFY2(seed.append("INBOX", s.raw, &failure), qPrintable(failure.message));
        const auto all = seed.uids("INBOX", &failure);
        QVERIFY(all);
        QCOMPARE(all->size(), fillers + specials().size());
        // Starts from a known state, all unread, and then marks 1, 2 and 3 as read. The paging
        // case derives its rule from this: a message is unread exactly when its uid is above 3.
        QVERIFY(seed.setSeen("INBOX", *all, false, &failure));
        QVERIFY(seed.setSeen("INBOX", {1, 2, 3}, true, &failure));
    }

    void cleanupTestCase()
    {
        // Backends go before the servers they are connected to, and the handler goes last, so that
        // whatever is logged while they shut down is still checked below. Passing nullptr brings
        // Qt's default handler back.
        m_shared.reset();
        m_clocked.reset();
        m_invoiceSender.reset();
        m_servers.reset();
        qInstallMessageHandler(nullptr);
        // Looks for the wrong password as well as the right one: a refused login must not be
        // logged with what the user typed.
        for (const QString &line : std::as_const(g_log))
            QVERIFY2(!line.contains(MailServers::password) && !line.contains("wrong-pass"), qPrintable(line));
    }

    // A wrong password stores nothing; the right one stores the account, and
    // its password stays where no client reads it, sealed.
    void connectChecksTheLoginBeforeStoring()
    {
        // Needs a fresh session: the counts below cover the whole table, whichever user a row
        // belongs to.
        Session s(*m_servers);
        const WireReply wrong = s.call("domain_mail_connect", connectBody("wrong-pass"));
        QCOMPARE(wrong.status, 400);
        QVERIFY2(wrong.object().value("error").toString().contains("refused the login"), wrong.body.constData());
        QCOMPARE(countRows(s.b.dir.path(), "SELECT count(*) FROM domain_mail_accounts"), 0);
        QCOMPARE(countRows(s.b.dir.path(), "SELECT count(*) FROM domain_mail_secrets"), 0);

        // The plain-text port answers through STARTTLS.
        const WireReply right = s.call("domain_mail_connect", connectBody(MailServers::password, m_servers->imapPort));
        QVERIFY2(right.status == 200, right.body.constData());
        const QJsonArray rows = s.b.request("GET", "/rest/v1/domain_mail_accounts?select=*", {}, WireBackend::as(s.u)).array();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toObject().value("email_address").toString(), QString(MailServers::user));
        QVERIFY(!QJsonDocument(rows).toJson().contains(MailServers::password));
        // The table is there, as the counts around this line show, yet the REST interface answers
        // as if it were not, even to the user whose secret it holds.
        QCOMPARE(s.b.request("GET", "/rest/v1/domain_mail_secrets?select=*", {}, WireBackend::as(s.u)).status, 404);
        // Reads every file at the top of the data directory, not just the database, so a password
        // left in a journal or a side file is found as well.
        for (const QString &file : QDir(s.b.dir.path()).entryList(QDir::Files)) {
            QFile f(s.b.dir.filePath(file));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(MailServers::password), qPrintable(file));
        }
        // Uid 3 is already read from the seeding, so the call proves that the sealed password can
        // be opened again without changing a flag that the paging case checks.
        QCOMPARE(s.call("mail_imap_mark_read", {{"uid", "3"}}).status, 200); // the stored password opens

        // Disconnecting takes the secret with the row.
        QCOMPARE(s.b.request("DELETE", "/rest/v1/domain_mail_accounts?user_id=eq." + s.u.id.toLatin1(), {},
                             WireBackend::as(s.u)).status,
                 204);
        // Only the account row was deleted by the request; the secret has to go by itself, or a
        // sealed password would outlive the mailbox.
        QCOMPARE(countRows(s.b.dir.path(), "SELECT count(*) FROM domain_mail_secrets"), 0);
        QCOMPARE(s.call("mail_imap_fetch", {{"page", 1}, {"mailbox", "INBOX"}}).status, 400);
    }

    void pagesAreNewestFirstAndDecoded()
    {
        Session s(*m_servers);
        const WireReply connected = s.call("domain_mail_connect", connectBody(MailServers::password));
        QVERIFY2(connected.status == 200, connected.body.constData());
        const int total = fillers + int(specials().size());
        QList<qint64> seenUids;
        // With 70 messages the pages hold 20, 20, 20 and 10, and only the last one reports no
        // more. The sizes follow from the totals, but the bound of four pages is fixed.
        for (int page = 1; page <= 4; ++page) {
            const WireReply r = s.call("mail_imap_fetch", {{"page", page}, {"mailbox", "INBOX"}});
            QCOMPARE(r.status, 200);
            const QJsonArray threads = r.object().value("threads").toArray();
            QCOMPARE(threads.size(), std::min(20, total - (page - 1) * 20));
            QCOMPARE(r.object().value("hasMore").toBool(), page < 4);
            for (const QJsonValue &v : threads) {
                const QJsonObject t = v.toObject();
                QCOMPARE(t.value("id").toString(), QString::number(t.value("uid").toInteger()));
                QCOMPARE(t.value("source").toString(), QString("domain"));
                // Strictly falling across page borders as well, since the list is kept from page
                // to page. Together with the count after the loop this shows that no message is
                // repeated and none is missing.
                if (!seenUids.isEmpty())
                    QVERIFY(t.value("uid").toInteger() < seenUids.last());
                seenUids << t.value("uid").toInteger();
                // Holds only while nobody has marked other messages, so this case must stay ahead
                // of markReadIsSeenByAnotherClient, which marks uid 10.
                QCOMPARE(t.value("unread").toBool(), t.value("uid").toInteger() > 3);
            }
        }
        QCOMPARE(seenUids.size(), total);

        const QJsonArray first = s.call("mail_imap_fetch", {{"page", 1}, {"mailbox", "INBOX"}}).object().value("threads").toArray();
        const QList<Special> expected = specials();
        for (int i = 0; i < expected.size(); ++i) {
            // The page runs newest first and specials() oldest first, so the index is mirrored:
            // with ten entries, entry 0 is row 9 and entry 9, the question, is row 0. All of them
            // must fit on the first page.
            const QJsonObject row = first.at(expected.size() - 1 - i).toObject();
            QCOMPARE(row.value("subject").toString(), expected[i].subject);
            QCOMPARE(row.value("snippet").toString(),
                     (expected[i].snippet.isEmpty() ? expected[i].body : expected[i].snippet).simplified());
            // How fast the HTML is converted is the benchmark's to measure.
            const WireReply thread = s.call("mail_imap_thread", {{"uid", row.value("id").toString()}});
            QCOMPARE(thread.status, 200);
            QCOMPARE(thread.object().value("body").toString().trimmed(), expected[i].body);
            QCOMPARE(thread.object().value("subject").toString(), expected[i].subject);
        }
        const QJsonObject utf8 = first.at(expected.size() - 1).toObject();
        QCOMPARE(utf8.value("from").toString(), QString("Jürgen <j@example.org>"));
        // The header says 09:30 at +0100; rows carry the time in UTC with milliseconds, hence
        // 08:30.
        QCOMPARE(utf8.value("date").toString(), QString("2026-12-15T08:30:00.000Z"));
        // 20 KB of Received: lines before them do not hide the headers a row shows.
        QCOMPARE(first.at(0).toObject().value("from").toString(), QString("Customer <customer@example.org>"));
        QCOMPARE(first.at(0).toObject().value("date").toString(), QString("2026-12-15T10:20:00.000Z"));
        const QJsonObject question = s.call("mail_imap_thread", {{"uid", first.at(0).toObject().value("id").toString()}}).object();
        QCOMPARE(question.value("replyTo").toString(), QString("replies@example.org"));
        QCOMPARE(question.value("to").toString(), QString("owner@example.com"));

        // Listing and reading left everything unread as it was.
        MailFailure failure;
        ImapClient other = imap();
        // One message seeded as read, one filler that was only listed, and the question, which was
        // also opened. A fetch that sets the \Seen flag as a side effect would turn the last one
        // to true.
        const auto flags = other.seen("INBOX", {1, 4, questionUid()}, &failure);
        QVERIFY(flags);
        QCOMPARE(*flags, (QHash<quint32, bool>{{1, true}, {4, false}, {questionUid(), false}}));
        // Far above the highest uid, so the server has no such message; the answer is "not found"
        // and not a mail server failure.
        QCOMPARE(s.call("mail_imap_thread", {{"uid", "999"}}).status, 404);
    }

    void markReadIsSeenByAnotherClient()
    {
        Session s(*m_servers);
        QCOMPARE(s.call("domain_mail_connect", connectBody(MailServers::password)).status, 200);
        QCOMPARE(s.call("mail_imap_mark_read", {{"uid", "10"}}).status, 200);
        MailFailure failure;
        ImapClient other = imap();
        // Uid 11 is asked for too, to show that only the named message was marked.
        QCOMPARE(other.seen("INBOX", {10, 11}, &failure).value_or(QHash<quint32, bool>{}), (QHash<quint32, bool>{{10, true}, {11, false}}));
    }

    void aReplyCarriesItsThreadAndLandsInSent()
    {
        Session s(*m_servers);
        QCOMPARE(s.call("domain_mail_connect", connectBody(MailServers::password)).status, 200);
        // The server's record covers the whole run, so cases compare with the count taken before
        // their own send.
        const qsizetype before = m_servers->received().size();
        const WireReply sent = s.call("mail_smtp_send", {{"toEmail", "Customer <customer@example.org>"},
                                                         {"subject", "Re: Question"},
                                                         {"body", "Monday works. Grüße"},
                                                         {"replyToMessageId", QString::number(questionUid())},
                                                         {"originalUid", QString::number(questionUid())},
                                                         {"sigName", "Owner Plumbing"},
                                                         {"sigPhone", "+49 30 1234"}});
        QCOMPARE(sent.status, 200);
        const QList<QJsonObject> received = m_servers->received();
        QCOMPARE(received.size(), before + 1);
        const QJsonObject mail = received.last();
        QCOMPARE(mail.value("from").toString(), QString(MailServers::user));
        // This is the envelope's recipient, not the To: header: the display name has to be
        // stripped, leaving the bare address.
        QCOMPARE(mail.value("to").toArray(), QJsonArray{"customer@example.org"});
        const auto parsed = localbackend::parseMail(mail.value("data").toString().toUtf8());
        QVERIFY(parsed);
        QCOMPARE(parsed->from, QString("Owner Plumbing <owner@example.com>"));
        QCOMPARE(parsed->subject, QString("Re: Question"));
        // The thread is carried on by taking the original's References and adding its Message-ID
        // at the end. The client sent only the uid, so the backend had to read both from the
        // mailbox.
        QCOMPARE(parsed->references, QString("<earlier@example.org> <question@example.org>"));
        QVERIFY(mail.value("data").toString().contains("In-Reply-To: <question@example.org>"));
        // The signature comes after a line of two dashes and a space, the customary mark by which
        // mail programs recognise one. The space at its end is part of the mark.
        QCOMPARE(parsed->body.trimmed(), QString("Monday works. Grüße\n\n-- \nOwner Plumbing\n+49 30 1234"));

        const WireReply sentFolder = s.call("mail_imap_fetch", {{"page", 1}, {"mailbox", "Sent"}});
        QCOMPARE(sentFolder.status, 200);
        const QJsonObject copy = sentFolder.object().value("threads").toArray().first().toObject();
        QCOMPARE(copy.value("subject").toString(), QString("Re: Question"));
        // In the sent folder a row's "from" holds the recipient, since the sender would be the
        // user on every row.
        QCOMPARE(copy.value("from").toString(), QString("customer@example.org"));
        QCOMPARE(copy.value("mailbox").toString(), QString("Sent"));
        // The prefix keeps these ids apart from inbox ones, as the same uid number can exist in
        // both folders. The next call hands the id back as it is and must get the sent message,
        // not the inbox one with that number.
        QVERIFY(copy.value("id").toString().startsWith("sent-"));
        QCOMPARE(s.call("mail_imap_thread", {{"uid", copy.value("id").toString()}}).object().value("subject").toString(),
                 QString("Re: Question"));
    }

    // The share sheet's image goes along when it is one of this backend's own
    // objects; an address elsewhere is refused, and nothing is sent without it.
    void sharedImagesAreAttachedOrRefused_data()
    {
        QTest::addColumn<QString>("address"); // "$own" stands for the uploaded image's public address
        QTest::addColumn<bool>("attached");
        QTest::newRow("this backend's object") << "$own" << true;
        QTest::newRow("another host") << "https://images.example.org/storage/v1/object/public/social-images/a.png"
                                      << false;
        QTest::newRow("no such object") << "$own-missing" << false;
        QTest::newRow("not an object address") << "$own-private" << false;
    }
    void sharedImagesAreAttachedOrRefused()
    {
        QFETCH(QString, address);
        QFETCH(bool, attached);
        Session s(*m_servers);
        QCOMPARE(s.call("domain_mail_connect", connectBody(MailServers::password)).status, 200);
        // The length is 8 signature bytes plus 11 for "image-bytes". It encodes to 28 base64
        // characters, short enough for a single line, so the encoded text can be searched for in
        // one piece further down.
        const QByteArray png("\x89PNG\r\n\x1a\nimage-bytes", 19);
        const QByteArray key = s.u.id.toLatin1() + "/share.png";
        QCOMPARE(s.b.request("POST", "/storage/v1/object/social-images/" + key, png,
                             WireBackend::as(s.u, {{"Content-Type", "image/png"}}))
                     .status,
                 200);
        const QString own = s.b.backend.url().toString() + "/storage/v1/object/public/social-images/" + key;
        // The longer placeholders go first, because "$own" is the start of both. Replaced the
        // other way round, "$own-private" would turn into the address of a missing object and no
        // longer test one outside the storage.
        address.replace("$own-missing", own + "-gone").replace("$own-private", s.b.backend.url().toString() + "/rest/v1/customers");
        address.replace("$own", own);
        const qsizetype before = m_servers->received().size();
        const WireReply r = s.call("mail_smtp_send", {{"toEmail", "customer@example.org"},
                                                      {"subject", "Shared Schedule from Vormeld AI"},
                                                      {"body", "Our week"},
                                                      {"imageUrl", address}});
        if (!attached) {
            QCOMPARE(r.status, 400);
            QVERIFY(r.object().value("error").toString().startsWith("The image could not be attached"));
            // A refusal has to stop the whole message: sending the text without its picture would
            // look like success to the user.
            QCOMPARE(m_servers->received().size(), before);
            return;
        }
        QCOMPARE(r.status, 200);
        QCOMPARE(m_servers->received().size(), before + 1);
        const QString data = m_servers->received().last().value("data").toString();
        QVERIFY(data.contains("multipart/mixed"));
        QVERIFY(data.contains("Content-Type: image/png"));
        QVERIFY(data.contains("share.png"));
        QVERIFY(data.contains(QString::fromLatin1(png.toBase64())));
        QCOMPARE(localbackend::parseMail(data.toUtf8()).value_or(localbackend::ParsedMail{}).body.trimmed(),
                 QString("Our week"));
    }

    void unsafeHeadersAreRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("subject with a header") << "subject" << "Hi\r\nBcc: all@example.org";
        QTest::newRow("subject with a line feed") << "subject" << "Hi\nthere";
        // Built from parts, since a plain literal with a NUL in it would be taken as ending there
        // and the row would test just "A".
        QTest::newRow("name with a NUL") << "toName" << QString("A") + QChar(0) + "B";
        QTest::newRow("recipient with a header") << "toEmail" << "a@example.org\r\nBcc: all@example.org";
        QTest::newRow("recipient not an address") << "toEmail" << "not an address";
        QTest::newRow("recipient empty") << "toEmail" << "";
    }
    void unsafeHeadersAreRefused()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        Session s(*m_servers);
        const qsizetype before = m_servers->received().size();
        QJsonObject body{{"toEmail", "a@example.org"}, {"subject", "Hi"}, {"body", "Text"}};
        // Replaces the good value of that key, or adds the key where the body has none, as with
        // "toName". Each row is therefore wrong in one place only.
        body.insert(key, value);
        // Refused on its own, before the mailbox is even looked up.
        const WireReply r = s.call("mail_smtp_send", body);
        QCOMPARE(r.status, 400);
        QVERIFY(!r.object().value("error").toString().isEmpty());
        // No mailbox is connected in this session. An error about the mailbox would mean the
        // lookup ran first and the header was never judged.
        QVERIFY(!r.object().value("error").toString().contains("No mailbox"));
        QCOMPARE(m_servers->received().size(), before);
    }

    void invoicesGoOutThroughTheMailbox()
    {
        Session s(*m_servers);
        const QJsonObject invoice = s.b.insert(s.u, "invoices", {{"user_id", s.u.id},
                                                                 {"invoice_number", "INV-7"},
                                                                 {"customer_name", "Dana"},
                                                                 {"customer_email", "dana@example.org"},
                                                                 {"status", "draft"}});
        QVERIFY(!invoice.isEmpty());
        s.b.insert(s.u, "invoice_items", {{"invoice_id", invoice.value("id")}, {"description", "Repair"},
                                          {"quantity", 2}, {"unit_price", 40}});
        const QJsonObject body{{"invoiceId", invoice.value("id")}, {"businessName", "Owner Plumbing"},
                               {"replyTo", "owner@example.com"}};
        // Without a mailbox the function answers 501, unlike the 400 given further down for a
        // mailbox whose password does not open. The two states must stay distinct.
        const WireReply none = s.call("send_invoice_email", body);
        QCOMPARE(none.status, 501);
        QCOMPARE(none.object().value("error").toString(), QString("The local backend sends no e-mail"));

        QCOMPARE(s.call("domain_mail_connect", connectBody(MailServers::password)).status, 200);
        QCOMPARE(s.call("send_invoice_email", body).status, 200);
        const QJsonObject mail = m_servers->received().last();
        QCOMPARE(mail.value("to").toArray(), QJsonArray{"dana@example.org"});
        const auto parsed = localbackend::parseMail(mail.value("data").toString().toUtf8());
        QCOMPARE(parsed->subject, QString("Invoice INV-7 from Owner Plumbing"));
        QCOMPARE(parsed->replyTo, QString("owner@example.com"));
        QVERIFY2(parsed->body.contains("2 x Repair at $40.00 = $80.00"), qPrintable(parsed->body));
        QVERIFY2(parsed->body.contains("Total: $80.00"), qPrintable(parsed->body));
        // Sending also moves the invoice from "draft" to "sent", which is read back through the
        // REST interface as the client would.
        const QJsonArray stored = s.b.request("GET", "/rest/v1/invoices?select=status", {}, WireBackend::as(s.u)).array();
        QCOMPARE(stored.first().toObject().value("status").toString(), QString("sent"));

        // An appointment confirmation goes to the entry's customer.
        const QJsonObject customer = s.b.insert(s.u, "customers", {{"user_id", s.u.id}, {"name", "Eli"},
                                                                   {"email", "eli@example.org"}});
        const QJsonObject entry = s.b.insert(s.u, "appointments", {{"user_id", s.u.id}, {"customer_id", customer.value("id")},
                                                                   {"title", "Boiler check"},
                                                                   {"start_time", "2026-12-21T09:00:00.000Z"}});
        QCOMPARE(s.call("send_appointment_confirmation", {{"appointmentId", entry.value("id")},
                                                          {"businessName", "Owner Plumbing"}, {"replyTo", ""}})
                     .status,
                 200);
        const QJsonObject confirmation = m_servers->received().last();
        QCOMPARE(confirmation.value("to").toArray(), QJsonArray{"eli@example.org"});
        const auto confirmed = localbackend::parseMail(confirmation.value("data").toString().toUtf8());
        QCOMPARE(confirmed->subject, QString("Appointment confirmation from Owner Plumbing"));
        // The entry is stored in UTC, while the mail gives local time with its zone: 09:00 UTC is
        // 4:00 AM at five hours behind.
        QVERIFY2(confirmed->body.contains("Boiler check\nStarts: Mon, Dec 21, 4:00 AM EST"),
                 qPrintable(confirmed->body));

        // A password that no longer opens says so wherever the mailbox is
        // used, instead of passing for no mailbox at all.
        QVERIFY(execSql(s.b.dir.path(), "UPDATE domain_mail_secrets SET password_sealed = 'not sealed'"));
        const qsizetype sentBefore = m_servers->received().size();
        // The first entry spells out std::pair so that the type of the list can be deduced; the
        // others can then be bare braces. Any new entry has to keep the same two types.
        for (const auto &[name, request] : {std::pair{QByteArray("send_invoice_email"), body},
                                            {QByteArray("mail_imap_fetch"), QJsonObject{{"page", 1}, {"mailbox", "INBOX"}}},
                                            {QByteArray("mail_smtp_send"), QJsonObject{{"toEmail", "a@example.org"},
                                                                                       {"subject", "Hi"}, {"body", "Text"}}}}) {
            const WireReply unsealed = s.call(name, request);
            QCOMPARE(unsealed.status, 400);
            QVERIFY2(unsealed.object().value("error").toString().contains("Connect your email again"), unsealed.body.constData());
        }
        QCOMPARE(m_servers->received().size(), sentBefore);
    }

    // The invoice e-mail adds up as the PDF does: each line, then Subtotal, the
    // tax at the rate charged, the discount where there is one, and the Total.
    void invoiceMailAddsUp_data()
    {
        QTest::addColumn<int>("index");
        const QList<test::PrintedInvoice> cases = test::printedInvoices();
        // Just the index travels as test data; the case calls printedInvoices() again and picks
        // the entry. That works as long as the function returns the same list in the same order
        // each time.
        for (qsizetype i = 0; i < cases.size(); ++i)
            QTest::newRow(cases.at(i).name) << int(i);
    }
    void invoiceMailAddsUp()
    {
        QFETCH(int, index);
        const test::PrintedInvoice c = test::printedInvoices().at(index);
        Session &s = invoiceSender();
        const QJsonObject invoice = s.b.insert(s.u, "invoices", {{"user_id", s.u.id},
                                                                 {"invoice_number", QString("INV-%1").arg(index)},
                                                                 {"customer_name", "Dana"},
                                                                 {"customer_email", "dana@example.org"},
                                                                 {"tax_rate", QJsonValue::fromVariant(c.taxRate)},
                                                                 {"discount", QJsonValue::fromVariant(c.discount)}});
        QVERIFY(!invoice.isEmpty());
        QStringList expected;
        for (qsizetype i = 0; i < c.items.size(); ++i) {
            QJsonObject item = QJsonObject::fromVariantMap(c.items.at(i).toMap());
            item.insert("invoice_id", invoice.value("id"));
            // Stored one after another, so that they read back in this order.
            item.insert("created_at", QString("2026-03-01T09:00:0%1Z").arg(i));
            QVERIFY(!s.b.insert(s.u, "invoice_items", item).isEmpty());
            const test::PrintedLine &line = c.lines.at(i);
            // All four values go into a single arg() call, which fills the places in one pass.
            // Chained calls would also replace a "%" and digit that happened to be in the
            // description.
            expected << QString("%1 x %2 at %3 = %4").arg(line.quantity, line.description, line.unitPrice, line.amount);
        }
        // The empty string becomes the blank line between the items and the sums.
        expected << QString() << "Subtotal: " + c.subtotal;
        if (!c.taxLabel.isEmpty())
            expected << c.taxLabel + ": " + c.tax;
        if (!c.discountAmount.isEmpty())
            expected << "Discount: - " + c.discountAmount;
        expected << "Total: " + c.total;

        const WireReply sent = s.call("send_invoice_email", {{"invoiceId", invoice.value("id")},
                                                              {"businessName", "Owner Plumbing"}, {"replyTo", ""}});
        QCOMPARE(sent.status, 200);
        const auto parsed = localbackend::parseMail(m_servers->received().last().value("data").toString().toUtf8());
        QVERIFY(parsed);
        // Searched for as one block, so an extra line, a missing one or a different order fails,
        // not only a wrong figure.
        QVERIFY2(parsed->body.contains(expected.join('\n')), qPrintable(parsed->body));
        // Checks both directions: an invoice without tax or discount must not mention them at all,
        // not even with a zero.
        QCOMPARE(parsed->body.contains("Tax ("), !c.taxLabel.isEmpty());
        QCOMPARE(parsed->body.contains("Discount"), !c.discountAmount.isEmpty());
    }

    // A server that accepts and then says nothing: the call answers 504 at its
    // limit while the backend goes on serving, and nothing is stored, not even
    // when the server wakes up once the user was told the connect had failed.
    void aSilentServerTimesOut()
    {
        // Holds back everything from the start, so the client gets a connection but never a
        // greeting.
        Relay silent(m_servers->imapsPort, true);
        Session &s = clocked();
        disconnect(s);
        QJsonObject body = connectBody(MailServers::password);
        body.insert("imapPort", silent.port());
        QNetworkReply *reply = s.b.startPost("/functions/v1/domain_mail_connect", QJsonDocument(body).toJson(), s.u);
        // Time may jump only after the call has reached the silent server. Advancing earlier could
        // pass before the call was under way, and with the clock standing still it would then
        // hang.
        QVERIFY(QTest::qWaitFor([&] { return silent.accepted > 0; }, 5000));
        // An unrelated request is answered while the connect hangs, so waiting for a mail server
        // does not block the backend.
        QCOMPARE(s.b.request("GET", "/rest/v1/customers?select=*", {}, WireBackend::as(s.u)).status, 200);
        QVERIFY(!reply->isFinished());
        m_clock.advance(m_servers->options().functionLimit);
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 504);
        reply->deleteLater();
        silent.release();
        // Expects the wait to fail: it watches the table for three real seconds after the server
        // wakes up, and passes only when no row shows up. That time is spent on every successful
        // run.
        QVERIFY(!QTest::qWaitFor([&] { return countRows(s.b.dir.path(), "SELECT count(*) FROM domain_mail_accounts") != 0; },
                                 3000));
    }

    // A listing cut off half-way through leaves every flag as it was: reading
    // never marks, so there is nothing to put back.
    void aPageThatFailsHalfWayLeavesEveryFlag()
    {
        Relay relay(m_servers->imapsPort);
        Session &s = shared();
        // Called without a port so that imapSecure stays on; the relay passes bytes through to the
        // IMAPS port, which speaks TLS from the start.
        QJsonObject body = connectBody(MailServers::password);
        body.insert("imapPort", relay.port());
        QCOMPARE(s.call("domain_mail_connect", body).status, 200);
        MailFailure failure;
        ImapClient other = imap();
        const auto all = other.uids("INBOX", &failure);
        QVERIFY(all);
        const auto before = other.seen("INBOX", *all, &failure);
        QVERIFY(before);

        relay.cutAfter(0);
        // A first, uncut listing measures how many bytes the server sends for this page. The cut
        // is then placed at two thirds of it, for example after 20,000 of 30,000 bytes, so it
        // falls inside the listing whatever the messages weigh.
        QCOMPARE(s.call("mail_imap_fetch", {{"page", 1}, {"mailbox", "INBOX"}}).status, 200);
        const qint64 whole = relay.fromServer;
        relay.cutAfter(whole * 2 / 3);
        const WireReply cut = s.call("mail_imap_fetch", {{"page", 1}, {"mailbox", "INBOX"}});
        QVERIFY2(cut.status == 502, cut.body.constData());
        // Compares the whole inbox, not just the page, with the state before both listings.
        QCOMPARE(other.seen("INBOX", *all, &failure).value_or(QHash<quint32, bool>{}), *before);
    }

    // The time limit stops a send that has not gone out, and never turns one
    // the server accepted into a failure (the user would send it again).
    void aSendPastItsLimit_data()
    {
        QTest::addColumn<bool>("stallSmtp");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("sent");
        QTest::newRow("the SMTP server stalls: stopped, nothing goes out later") << true << 504 << 0;
        QTest::newRow("the sent folder stalls after the server accepted: sent") << false << 200 << 1;
    }
    void aSendPastItsLimit()
    {
        QFETCH(bool, stallSmtp);
        QFETCH(int, status);
        QFETCH(int, sent);
        // Stands in front of just one of the two servers; the other is reached directly and keeps
        // working. That decides whether the send gets stuck before the message is handed over or
        // after.
        Relay relay(stallSmtp ? m_servers->smtpPort : m_servers->imapsPort);
        Session &s = clocked();
        QJsonObject body = connectBody(MailServers::password);
        body.insert(stallSmtp ? "smtpPort" : "imapPort", relay.port());
        QCOMPARE(s.call("domain_mail_connect", body).status, 200);
        // Held only after the connect, which has to reach both servers. The connect has already
        // used the relay, so the count taken next is the baseline that tells the send's connection
        // from earlier ones.
        relay.hold();
        const int accepted = relay.accepted;
        const qsizetype before = m_servers->received().size();
        QNetworkReply *reply = s.b.startPost("/functions/v1/mail_smtp_send",
                                             QJsonDocument(QJsonObject{{"toEmail", "a@example.org"}, {"subject", "Once"},
                                                                       {"body", "Only once"}})
                                                 .toJson(),
                                             s.u);
        QVERIFY(QTest::qWaitFor([&] { return relay.accepted > accepted; }, 10000));
        // Same limit, two outcomes: stuck at SMTP the call ends with 504 and no mail, stuck at the
        // sent folder it answers 200, as the mail is already out.
        m_clock.advance(m_servers->options().functionLimit);
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 15000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        reply->deleteLater();
        relay.release();
        QTest::qWait(2000); // a send that went on regardless would land now
        QCOMPARE(m_servers->received().size(), before + sent);
    }

    // A port outside the well-known ones, marked secure, that speaks
    // STARTTLS is used through STARTTLS (still verified), and kept so.
    void starttlsOnAnUnusualPort_data()
    {
        QTest::addColumn<bool>("imap");
        QTest::newRow("IMAP") << true;
        QTest::newRow("SMTP") << false;
    }
    void starttlsOnAnUnusualPort()
    {
        QFETCH(bool, imap);
        Session &s = shared();
        QJsonObject body = connectBody(MailServers::password);
        if (imap)
            body.insert("imapPort", m_servers->imapPort);
        // The flag asks for TLS from the first byte although the port speaks STARTTLS, so the
        // connect has to notice and change over. For SMTP the usual port already does that, which
        // is why only IMAP gets another one above.
        body.insert(imap ? "imapSecure" : "smtpSecure", true);
        const WireReply connected = s.call("domain_mail_connect", body);
        QVERIFY2(connected.status == 200, connected.body.constData());
        // Reads the stored flag itself, not a number of rows: 0 means STARTTLS was remembered, so
        // later calls need not find it out again. The database must hold a single user's secret at
        // this point.
        QCOMPARE(countRows(s.b.dir.path(), imap ? "SELECT imap_implicit_tls FROM domain_mail_secrets"
                                                : "SELECT smtp_implicit_tls FROM domain_mail_secrets"),
                 0);
        const WireReply used = imap ? s.call("mail_imap_fetch", {{"page", 1}, {"mailbox", "INBOX"}})
                                    : s.call("mail_smtp_send", {{"toEmail", "a@example.org"}, {"subject", "Hi"}, {"body", "Text"}});
        QVERIFY2(used.status == 200, used.body.constData());
    }

    // What a failed connect tells the user: what went wrong, in words to act on.
    void connectFailuresSayWhatToDo_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("text");
        QTest::newRow("unreachable port") << "closed" << "Could not reach localhost on port %1. Check the server name and port.";
        QTest::newRow("untrusted certificate") << "untrusted" << "The server's certificate could not be verified.";
        QTest::newRow("no answer") << "silent" << "The mail server did not answer in time.";
    }
    void connectFailuresSayWhatToDo()
    {
        QFETCH(QString, failure);
        QFETCH(QString, text);
        localbackend::MailTransportOptions options = m_servers->options();
        if (failure == "untrusted")
            options.caFile.clear(); // the system's authorities only
        // Made for every row but reached only by the "silent" one.
        Relay silent(m_servers->imapsPort, true);
        const quint16 port = failure == "closed" ? closedPort() : failure == "silent" ? silent.port() : m_servers->imapsPort;
        Session &s = shared();
        disconnect(s);
        s.b.backend.setMailTransportOptions(options);
        QJsonObject body = connectBody(MailServers::password);
        body.insert("imapPort", port);
        const WireReply r = s.call("domain_mail_connect", body);
        // Put back before the first check: a failing check returns from the function at once, and
        // the shared session would keep the changed options for all later cases.
        s.b.backend.setMailTransportOptions(m_servers->options());
        // Always 502, also for the server that does not answer. This session runs on real time,
        // and the connection's own limit ends the wait before the function's limit, which would
        // give 504.
        QCOMPARE(r.status, 502);
        // The port is known only now, so the row carries a placeholder. The test for it is needed
        // because arg() on a text without a place to fill prints a warning.
        if (text.contains("%1"))
            text = text.arg(port);
        QVERIFY2(r.object().value("error").toString().endsWith(text), r.body.constData());
        // Counts the accounts of all users on the shared backend, so this case must run before
        // oneUserCannotStallAnother, which leaves a second user connected there.
        QCOMPARE(countRows(s.b.dir.path(), "SELECT count(*) FROM domain_mail_accounts"), 0);
    }

    // Providers that file every submission in the sent folder themselves get
    // no second copy from the backend.
    void sentCopiesOnlyWhereTheProviderFilesNone_data()
    {
        QTest::addColumn<QString>("smtpHost");
        QTest::addColumn<bool>("filesItself");
        QTest::newRow("Gmail and Google Workspace") << "smtp.gmail.com" << true;
        QTest::newRow("Gmail's older name") << "smtp.googlemail.com" << true;
        QTest::newRow("Microsoft 365") << "smtp.office365.com" << true;
        // Written in capitals because host names are compared without regard to case.
        QTest::newRow("Outlook.com") << "SMTP-MAIL.OUTLOOK.COM" << true;
        QTest::newRow("an own server") << "mail.example.com" << false;
        // Ends in the same letters as a listed provider but is a different domain, so comparing
        // the mere end of the name would get it wrong.
        QTest::newRow("a look-alike name") << "smtp.notgmail.com" << false;
    }
    void sentCopiesOnlyWhereTheProviderFilesNone()
    {
        QFETCH(QString, smtpHost);
        QFETCH(bool, filesItself);
        QCOMPARE(localbackend::filesSentMail(smtpHost), filesItself);
    }

    // One user's stalled server holds only that user's calls, and only a few
    // of them wait; another user's mail is served meanwhile.
    void oneUserCannotStallAnother()
    {
        Relay stalled(m_servers->imapsPort, true);
        Session &s = shared();
        // Stays signed up and connected on the shared backend; a later case that counts whole
        // tables there would see this user's rows too.
        const WireUser other = s.b.signUp("other@example.com");
        QCOMPARE(s.call(other, "domain_mail_connect", connectBody(MailServers::password)).status, 200);
        QJsonObject body = connectBody(MailServers::password);
        body.insert("imapPort", stalled.port());
        QNetworkAccessManager first;
        QNetworkAccessManager second;
        QList<QNetworkReply *> calls;
        for (int i = 0; i < 10; ++i)
            calls << s.start(i % 2 ? second : first, "domain_mail_connect", body);
        const auto status = [](QNetworkReply *reply) {
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        };
        QVERIFY(QTest::qWaitFor([&] { return std::any_of(calls.begin(), calls.end(), [&](QNetworkReply *r) { return r->isFinished(); }); },
                                5000));
        // Nine calls are held and the tenth is turned away at once with 429. Changing how many
        // calls one user may have waiting means changing the ten calls and these counts together.
        QCOMPARE(std::count_if(calls.begin(), calls.end(), [&](QNetworkReply *r) { return r->isFinished(); }), 1);
        QCOMPARE(std::count_if(calls.begin(), calls.end(), [&](QNetworkReply *r) { return status(r) == 429; }), 1);
        // Served while the stalled calls still wait: had it queued behind
        // them, it would come only after their connects gave up.
        QCOMPARE(s.call(other, "mail_imap_fetch", {{"page", 1}, {"mailbox", "INBOX"}}).status, 200);
        QCOMPARE(std::count_if(calls.begin(), calls.end(), [&](QNetworkReply *r) { return r->isFinished(); }), 1);
        // Lets the nine held calls go on, and waits for them all, so that none is still running
        // when the next case connects the same user.
        stalled.release();
        QVERIFY(QTest::qWaitFor([&] { return std::all_of(calls.begin(), calls.end(), [](QNetworkReply *r) { return r->isFinished(); }); },
                                60000));
        qDeleteAll(calls);
    }

    // Later pages follow the last message listed: one deleted elsewhere
    // between two pages (here from the server's own folder) moves none past
    // the border. Runs last: it leaves the inbox a message short.
    void aDeletionBetweenPagesSkipsNothing()
    {
        Session &s = shared();
        QCOMPARE(s.call("domain_mail_connect", connectBody(MailServers::password)).status, 200);
        const auto uidsOf = [](const WireReply &r) {
            QList<qint64> uids;
            for (const QJsonValue &v : r.object().value("threads").toArray())
                uids << v.toObject().value("uid").toInteger();
            return uids;
        };
        // With the inbox untouched so far, this page holds uids 70 down to 51.
        const QList<qint64> first = uidsOf(s.call("mail_imap_fetch", {{"page", 1}, {"mailbox", "INBOX"}}));
        QCOMPARE(first.size(), 20);

        // Dovecot's maildir: "dovecot-uidlist" names each uid's file.
        const QDir box(m_servers->dir.filePath(QStringLiteral("mail/") + MailServers::user));
        // The message is removed behind the IMAP server's back, so its file has to be found first.
        // The space after the number keeps uid 65 from matching a line that starts with 650.
        QFile list(box.filePath("dovecot-uidlist"));
        QVERIFY(list.open(QIODevice::ReadOnly));
        QString base;
        for (const QByteArray &line : list.readAll().split('\n')) {
            if (line.startsWith(QByteArray::number(first.at(5)) + ' '))
                base = QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
        }
        QVERIFY(!base.isEmpty());
        bool removed = false;
        // A message lies in "cur" or "new" depending on whether a mail client has seen it yet, and
        // its flags are added to the end of the name, hence the wildcard. The removal stands left
        // of the "or" so that it runs for every match.
        for (const char *sub : {"cur", "new"})
            for (const QString &name : QDir(box.filePath(sub)).entryList({base + "*"}, QDir::Files))
                removed = QFile::remove(box.filePath(QString::fromLatin1(sub) + '/' + name)) || removed;
        QVERIFY(removed);

        // The anchor is uid 51, the last one listed. Counting off twenty messages instead would go
        // wrong now: with uid 65 gone, the first twenty run from 70 to 50, and page 2 would start
        // at 49, so the user would never see 50.
        const WireReply next = s.call("mail_imap_fetch", {{"page", 2}, {"mailbox", "INBOX"}, {"beforeUid", first.last()}});
        QCOMPARE(next.status, 200);
        const QList<qint64> second = uidsOf(next);
        QCOMPARE(second.size(), 20);
        // Uids 50 down to 31, without a gap at the border.
        for (int i = 0; i < second.size(); ++i)
            QCOMPARE(second.at(i), first.last() - 1 - i);
        QVERIFY(next.object().value("hasMore").toBool());
        // An anchor of the other folder is no anchor.
        QCOMPARE(s.call("mail_imap_fetch", {{"page", 2}, {"mailbox", "INBOX"}, {"beforeUid", "sent:5"}}).status, 400);
    }
};

// The include after this line is needed because the Q_OBJECT class is defined in a .cpp file: its
// generated code must be compiled where the class is visible.
VORMELD_TEST_MAIN(TstDomainMail)
#include "tst_domain_mail.moc"
