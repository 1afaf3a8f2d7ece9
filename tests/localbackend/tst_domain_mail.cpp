#include "mail_servers.h"
#include "wire_client.h"

#include "localbackend/mail_message.h"
#include "platform/async/clock.h"

#include <QtTest>

#include <memory>

using namespace vormeld;
using namespace vormeld::test;
using localbackend::ImapClient;
using localbackend::MailFailure;
using localbackend::MailLogin;
using localbackend::MailServer;

namespace {

QStringList g_log;

void recordLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log << message;
}

QByteArray crlf(QByteArray text)
{
    return text.replace("\r\n", "\n").replace("\n", "\r\n");
}

QByteArray filler(int n)
{
    const QDateTime at = QDateTime(QDate(2026, 11, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(n) * 600);
    return crlf(QStringLiteral("From: Sender %1 <s%1@example.org>\nTo: owner@example.com\nSubject: Message %1\n"
                               "Date: %2\nMessage-ID: <f%1@example.org>\n\nBody of message %1\n")
                    .arg(n)
                    .arg(at.toString(Qt::RFC2822Date))
                    .toUtf8());
}

// The newest messages of the inbox, newest last, and what a reader must see.
struct Special
{
    QByteArray raw;
    QString subject;
    QString body;
};

QList<Special> specials()
{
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
         QStringLiteral("With attachment"), QStringLiteral("See the attached file.")},
        {crlf("From: both@example.org\nTo: owner@example.com\nSubject: Alternative\n"
              "Date: Tue, 15 Dec 2026 10:15:00 +0000\nMIME-Version: 1.0\n"
              "Content-Type: multipart/alternative; boundary=\"b2\"\n\n--b2\nContent-Type: text/plain; charset=utf-8\n\n"
              "Plain wins\n--b2\nContent-Type: text/html; charset=utf-8\n\n<p>HTML loses</p>\n--b2--\n"),
         QStringLiteral("Alternative"), QStringLiteral("Plain wins")},
        {crlf("From: Customer <customer@example.org>\nReply-To: replies@example.org\nTo: owner@example.com\n"
              "Subject: Question\nDate: Tue, 15 Dec 2026 10:20:00 +0000\nMessage-ID: <question@example.org>\n"
              "References: <earlier@example.org>\n\nCan you come on Monday?\n"),
         QStringLiteral("Question"), QStringLiteral("Can you come on Monday?")},
    };
}

constexpr int fillers = 60;

} // namespace

class TstDomainMail : public QObject
{
    Q_OBJECT

    std::unique_ptr<MailServers> m_servers;

    ImapClient imap(const QString &password = MailServers::password) const
    {
        return ImapClient(MailServer{"localhost", m_servers->imapsPort}, MailLogin{MailServers::user, password},
                          m_servers->options(), nullptr);
    }

    // The test's servers sit on unusual ports: the flags say how they speak
    // TLS (implicit for IMAP, STARTTLS for SMTP unless told otherwise).
    QJsonObject connectBody(const QString &password, quint16 imapPort = 0) const
    {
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
        WireBackend b;
        WireUser u = b.signUp("owner@example.com");

        explicit Session(const MailServers &servers, Clock *clock = nullptr) : b(clock)
        {
            b.backend.setMailTransportOptions(servers.options());
        }
        WireReply call(const QByteArray &name, const QJsonObject &body)
        {
            return b.request("POST", "/functions/v1/" + name, QJsonDocument(body).toJson(QJsonDocument::Compact),
                             WireBackend::as(u));
        }
    };

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(recordLog);
        m_servers = std::make_unique<MailServers>();
        QVERIFY2(m_servers->ok, qPrintable(m_servers->problem));
        ImapClient seed = imap();
        MailFailure failure;
        for (int n = 1; n <= fillers; ++n)
            QVERIFY2(seed.append("INBOX", filler(n), &failure), qPrintable(failure.message));
        for (const Special &s : specials())
            QVERIFY2(seed.append("INBOX", s.raw, &failure), qPrintable(failure.message));
        const auto all = seed.uids("INBOX", &failure);
        QVERIFY(all);
        QCOMPARE(all->size(), fillers + specials().size());
        QVERIFY(seed.setSeen("INBOX", *all, false, &failure));
        QVERIFY(seed.setSeen("INBOX", {1, 2, 3}, true, &failure));
    }

    void cleanupTestCase()
    {
        m_servers.reset();
        qInstallMessageHandler(nullptr);
        for (const QString &line : std::as_const(g_log))
            QVERIFY2(!line.contains(MailServers::password) && !line.contains("wrong-pass"), qPrintable(line));
    }

    // A wrong password stores nothing; the right one stores the account, and
    // its password stays where no client reads it, sealed.
    void connectChecksTheLoginBeforeStoring()
    {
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
        QCOMPARE(s.b.request("GET", "/rest/v1/domain_mail_secrets?select=*", {}, WireBackend::as(s.u)).status, 404);
        for (const QString &file : QDir(s.b.dir.path()).entryList(QDir::Files)) {
            QFile f(s.b.dir.filePath(file));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(MailServers::password), qPrintable(file));
        }
        QCOMPARE(s.call("mail_imap_mark_read", {{"uid", "3"}}).status, 200); // the stored password opens

        // Disconnecting takes the secret with the row.
        QCOMPARE(s.b.request("DELETE", "/rest/v1/domain_mail_accounts?user_id=eq." + s.u.id.toLatin1(), {},
                             WireBackend::as(s.u)).status,
                 204);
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
                if (!seenUids.isEmpty())
                    QVERIFY(t.value("uid").toInteger() < seenUids.last());
                seenUids << t.value("uid").toInteger();
                QCOMPARE(t.value("unread").toBool(), t.value("uid").toInteger() > 3);
            }
        }
        QCOMPARE(seenUids.size(), total);

        const QJsonArray first = s.call("mail_imap_fetch", {{"page", 1}, {"mailbox", "INBOX"}}).object().value("threads").toArray();
        const QList<Special> expected = specials();
        for (int i = 0; i < expected.size(); ++i) {
            const QJsonObject row = first.at(expected.size() - 1 - i).toObject();
            QCOMPARE(row.value("subject").toString(), expected[i].subject);
            QCOMPARE(row.value("snippet").toString(), expected[i].body.simplified());
            const WireReply thread = s.call("mail_imap_thread", {{"uid", row.value("id").toString()}});
            QCOMPARE(thread.status, 200);
            QCOMPARE(thread.object().value("body").toString().trimmed(), expected[i].body);
            QCOMPARE(thread.object().value("subject").toString(), expected[i].subject);
        }
        const QJsonObject utf8 = first.at(expected.size() - 1).toObject();
        QCOMPARE(utf8.value("from").toString(), QString("Jürgen <j@example.org>"));
        QCOMPARE(utf8.value("date").toString(), QString("2026-12-15T08:30:00.000Z"));
        const QJsonObject question = s.call("mail_imap_thread", {{"uid", first.at(0).toObject().value("id").toString()}}).object();
        QCOMPARE(question.value("replyTo").toString(), QString("replies@example.org"));
        QCOMPARE(question.value("to").toString(), QString("owner@example.com"));

        // Listing and reading left everything unread as it was.
        MailFailure failure;
        ImapClient other = imap();
        const auto flags = other.seen("INBOX", {1, 4, 66}, &failure);
        QVERIFY(flags);
        QCOMPARE(*flags, (QHash<quint32, bool>{{1, true}, {4, false}, {66, false}}));
        QCOMPARE(s.call("mail_imap_thread", {{"uid", "999"}}).status, 404);
    }

    void markReadIsSeenByAnotherClient()
    {
        Session s(*m_servers);
        QCOMPARE(s.call("domain_mail_connect", connectBody(MailServers::password)).status, 200);
        QCOMPARE(s.call("mail_imap_mark_read", {{"uid", "10"}}).status, 200);
        MailFailure failure;
        ImapClient other = imap();
        QCOMPARE(other.seen("INBOX", {10, 11}, &failure).value_or(QHash<quint32, bool>{}), (QHash<quint32, bool>{{10, true}, {11, false}}));
    }

    void aReplyCarriesItsThreadAndLandsInSent()
    {
        Session s(*m_servers);
        QCOMPARE(s.call("domain_mail_connect", connectBody(MailServers::password)).status, 200);
        const qsizetype before = m_servers->received().size();
        const WireReply sent = s.call("mail_smtp_send", {{"toEmail", "Customer <customer@example.org>"},
                                                         {"subject", "Re: Question"},
                                                         {"body", "Monday works. Grüße"},
                                                         {"replyToMessageId", "66"},
                                                         {"originalUid", "66"},
                                                         {"sigName", "Owner Plumbing"},
                                                         {"sigPhone", "+49 30 1234"}});
        QCOMPARE(sent.status, 200);
        const QList<QJsonObject> received = m_servers->received();
        QCOMPARE(received.size(), before + 1);
        const QJsonObject mail = received.last();
        QCOMPARE(mail.value("from").toString(), QString(MailServers::user));
        QCOMPARE(mail.value("to").toArray(), QJsonArray{"customer@example.org"});
        const auto parsed = localbackend::parseMail(mail.value("data").toString().toUtf8());
        QVERIFY(parsed);
        QCOMPARE(parsed->from, QString("Owner Plumbing <owner@example.com>"));
        QCOMPARE(parsed->subject, QString("Re: Question"));
        QCOMPARE(parsed->references, QString("<earlier@example.org> <question@example.org>"));
        QVERIFY(mail.value("data").toString().contains("In-Reply-To: <question@example.org>"));
        QCOMPARE(parsed->body.trimmed(), QString("Monday works. Grüße\n\n-- \nOwner Plumbing\n+49 30 1234"));

        const WireReply sentFolder = s.call("mail_imap_fetch", {{"page", 1}, {"mailbox", "Sent"}});
        QCOMPARE(sentFolder.status, 200);
        const QJsonObject copy = sentFolder.object().value("threads").toArray().first().toObject();
        QCOMPARE(copy.value("subject").toString(), QString("Re: Question"));
        QCOMPARE(copy.value("from").toString(), QString("customer@example.org"));
        QCOMPARE(copy.value("mailbox").toString(), QString("Sent"));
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
        const QByteArray png("\x89PNG\r\n\x1a\nimage-bytes", 19);
        const QByteArray key = s.u.id.toLatin1() + "/share.png";
        QCOMPARE(s.b.request("POST", "/storage/v1/object/social-images/" + key, png,
                             WireBackend::as(s.u, {{"Content-Type", "image/png"}}))
                     .status,
                 200);
        const QString own = s.b.backend.url().toString() + "/storage/v1/object/public/social-images/" + key;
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
        body.insert(key, value);
        // Refused on its own, before the mailbox is even looked up.
        const WireReply r = s.call("mail_smtp_send", body);
        QCOMPARE(r.status, 400);
        QVERIFY(!r.object().value("error").toString().isEmpty());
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
        QVERIFY2(parsed->body.contains("Total: 80.00"), qPrintable(parsed->body));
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
        QVERIFY2(confirmed->body.contains("Boiler check\nStarts: Monday, 21 December 2026, 09:00 UTC"),
                 qPrintable(confirmed->body));
    }

    // A server that accepts and then says nothing: the call answers 504 at its
    // limit while the backend goes on serving, and nothing is stored.
    void aSilentServerTimesOut()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        ManualClock clock;
        Session s(*m_servers, &clock);
        QJsonObject body = connectBody(MailServers::password);
        body.insert("imapPort", silent.serverPort());
        QNetworkReply *reply = s.b.startPost("/functions/v1/domain_mail_connect", QJsonDocument(body).toJson(), s.u);
        QVERIFY(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, 5000));
        QCOMPARE(s.b.request("GET", "/rest/v1/customers?select=*", {}, WireBackend::as(s.u)).status, 200);
        QVERIFY(!reply->isFinished());
        clock.advance(m_servers->options().functionLimit);
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 504);
        reply->deleteLater();
        QCOMPARE(countRows(s.b.dir.path(), "SELECT count(*) FROM domain_mail_accounts"), 0);
    }
};

QTEST_MAIN(TstDomainMail)
#include "tst_domain_mail.moc"
