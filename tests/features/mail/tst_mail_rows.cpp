// What the mail screens show of threads and messages, and what they send,
// without a screen: row dates, message date lines, row texts, the connect
// form's values and the bodies of new e-mails. Runs in New York time, where
// the local date and the UTC date differ in the evening.
#include "features/mail/domain_mail_connect_sheet.h"
#include "features/mail/mail_outbox.h"
#include "features/mail/mail_rows.h"
#include "features/mail/mail_text.h"
#include "support/optional_text.h"
#include "support/test_main.h"
#include "support/time_zone.h"

#include <QtTest>

using namespace vormeld;

namespace {

// New York time: the local date differs from the UTC date in the evening there.
VORMELD_TEST_TIME_ZONE("America/New_York");

// Tuesday, 24 March 2026, 3 pm in New York (EDT, four hours behind UTC).
QDateTime now()
{
    // Local time, which is New York here because of the zone set above. A fixed moment keeps the
    // expected weekdays and dates valid on whatever day the test runs.
    return QDateTime(QDate(2026, 3, 24), QTime(15, 0), Qt::LocalTime);
}

// Builds a map from pairs, so a table row can state a thread in one expression. If a key is given
// twice, the later value wins.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap m;
    for (const auto &[key, value] : entries)
        m.insert(key, value);
    return m;
}

} // namespace

// The functions under test take plain values and, where needed, the current time, so the tests
// need neither backend nor event loop. Each pair of slots is a table and the check that Qt runs
// once for every row of it.
class TstMailRows : public QObject
{
    Q_OBJECT

private slots:
    void rowDate_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << "" << "";
        // A date without a zone is taken as local time, so 09:07 stays 9:07 AM.
        QTest::newRow("earlier today, local") << "2026-03-24T09:07:00" << "9:07 AM";
        // 02:30 UTC on the 24th is 10:30 PM on Monday the 23rd in New York. The local day decides,
        // so the weekday appears and not a time.
        QTest::newRow("today in UTC, yesterday here") << "2026-03-24T02:30:00Z" << "Mon";
        // Just under seven days still gives the weekday, even though "Tue" is also today's name.
        // One hour earlier, in the next row, the seven days are full and the date takes over.
        QTest::newRow("6 days 23 hours ago: today's weekday") << "2026-03-17T16:00:00" << "Tue";
        QTest::newRow("7 days ago") << "2026-03-17T15:00:00" << "Mar 17";
        // A date ahead of now is not treated specially: it is less than seven days old, so it gets
        // its weekday.
        QTest::newRow("tomorrow") << "2026-03-25T10:00:00" << "Wed";
        // The row does not interpret this form but cuts it. "Tue, 3 Mar " is 11 characters long
        // with its trailing space, which stays.
        QTest::newRow("header form: its first 11 characters") << "Tue, 3 Mar 2026 10:15:00 +0000" << "Tue, 3 Mar ";
        QTest::newRow("short unreadable text") << "yesterday" << "yesterday";
    }
    void rowDate()
    {
        QFETCH(QString, date);
        QFETCH(QString, shown);
        // The fixed time is passed in, as the result depends on how far the date lies behind it.
        QCOMPARE(threadRowDate(date, now()), shown);
    }

    void messageDateLines_data()
    {
        // The two kinds of mailbox treat the same date differently: Gmail messages interpret
        // header dates, own-domain messages show them as text of at most 30 characters. Only the
        // ISO form gives the same line for both.
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("gmail");
        QTest::addColumn<QString>("domain");
        const QString tenFifteen = QStringLiteral("Wed, Mar 4 · 10:15 AM"); // 15:15 UTC, New York still on EST
        QTest::newRow("none") << "" << "" << "";
        QTest::newRow("ISO with Z") << "2026-03-04T15:15:00Z" << tenFifteen << tenFifteen;
        // This text is exactly 30 characters long, so the own-domain line shows it whole.
        QTest::newRow("header form, UTC") << "Wed, 4 Mar 2026 15:15:00 +0000" << tenFifteen
                                          << "Wed, 4 Mar 2026 15:15:00 +0000";
        // 10:15 at -0500 is 15:15 UTC, the same moment as in the rows above. Ignoring the offset
        // would give 5:15 AM.
        QTest::newRow("header form, its offset applied") << "Wed, 4 Mar 2026 10:15:00 -0500" << tenFifteen
                                                         << "Wed, 4 Mar 2026 10:15:00 -0500";
        // "Mär" is not recognised as a month and January is used in its place, while day, year and
        // time are kept: 15:15 UTC on 4 January is 10:15 AM in New York.
        QTest::newRow("a month in another language is January")
            << "4 Mär 2026 15:15:00 +0000" << "Sun, Jan 4 · 10:15 AM" << "4 Mär 2026 15:15:00 +0000";
        // With nothing to take apart, the Gmail line falls back to the time passed in, here 3:00
        // PM on 24 March.
        QTest::newRow("one word: now, and as it came") << "yesterday" << "Tue, Mar 24 · 3:00 PM" << "yesterday";
        // A two-digit day makes the text 31 characters long, so its last zero is lost in the
        // own-domain line. On 10 March daylight saving time already applies, four hours behind
        // UTC, so 10:15 becomes 6:15 AM; the rows for 4 March are still five hours behind.
        QTest::newRow("31 characters: cut to 30") << "Tue, 10 Mar 2026 10:15:00 +0000" << "Tue, Mar 10 · 6:15 AM"
                                                  << "Tue, 10 Mar 2026 10:15:00 +000";
    }
    void messageDateLines()
    {
        QFETCH(QString, date);
        QFETCH(QString, gmail);
        QFETCH(QString, domain);
        // Only the Gmail form takes the current time, since it alone falls back to it.
        QCOMPARE(gmailMessageDate(date, now()), gmail);
        QCOMPARE(domainMessageDate(date), domain);
    }

    void rowTexts_data()
    {
        QTest::addColumn<QVariantMap>("thread");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("location");
        QTest::newRow("name and address")
            << map({{"id", "t1"}, {"from", "Ann Lee <ann@x.io>"}, {"subject", "Quote"}, {"messageCount", 3}})
            << "Ann Lee" << "A" << "Quote" << 3 << "/gmail/t1";
        // Without a name before the bracket the text is shown as it came, brackets included, and
        // there is no letter to take for the initial. Missing subject and count become "(no
        // subject)" and 1.
        QTest::newRow("address only, in brackets") << map({{"id", "t2"}, {"from", "<ann@x.io>"}}) << "<ann@x.io>" << "?"
                                                   << "(no subject)" << 1 << "/gmail/t2";
        // An empty map must still give a usable row; the location then ends after the slash.
        QTest::newRow("no sender, no id") << QVariantMap() << "" << "?" << "(no subject)" << 1 << "/gmail/";
        // The id is a number here and must reach the location as the text "42". The source
        // "domain" selects the other route.
        QTest::newRow("sent, with a name")
            << map({{"id", 42}, {"uid", 42}, {"from", "Bob Ray <bob@x.io>"}, {"source", "domain"}, {"mailbox", "Sent"}})
            << "To: Bob Ray" << "B" << "(no subject)" << 1 << "/mail/domain/42";
        // "To: " is added only to a name; a bare address in the Sent folder stays as it is.
        QTest::newRow("sent, without a name")
            << map({{"id", "7"}, {"from", "<bob@x.io>"}, {"source", "domain"}, {"mailbox", "Sent"}}) << "<bob@x.io>"
            << "?" << "(no subject)" << 1 << "/mail/domain/7";
        // The id must remain a single path segment. Unescaped, the slash would split it, and "?"
        // and "#" would end the path. The percent sign is escaped as well, so that decoding gives
        // back the original id. The initial of "zoe" is in upper case.
        QTest::newRow("an id with route characters")
            << map({{"id", "a/b c?d#e%"}, {"from", "zoe"}}) << "zoe" << "Z" << "(no subject)" << 1
            << "/gmail/a%2Fb%20c%3Fd%23e%25";
        // Text that cannot be read as a number counts as one message, not as none.
        QTest::newRow("a count that is no number") << map({{"id", "t3"}, {"from", "zoe"}, {"messageCount", "many"}})
                                                   << "zoe" << "Z" << "(no subject)" << 1 << "/gmail/t3";
    }
    void rowTexts()
    {
        QFETCH(QVariantMap, thread);
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QFETCH(QString, subject);
        QFETCH(int, count);
        QFETCH(QString, location);
        const ThreadRow row = ThreadRow::of(thread);
        QCOMPARE(row.nameText(), name);
        // The initial is taken from the raw sender, not from nameText(), so the "To: " prefix
        // cannot affect it.
        QCOMPARE(senderInitial(row.from), initial);
        QCOMPARE(row.subject, subject);
        QCOMPARE(row.messageCount, count);
        QCOMPARE(row.location(), location);
        // The extra holds the subject with its placeholder already filled in, but the sender
        // unshortened, so the thread page still gets the address.
        QCOMPARE(row.routeExtra(), map({{"subject", subject}, {"from", row.from}}));
    }

    void emptyTexts_data()
    {
        QTest::addColumn<bool>("domain");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("text");
        QTest::newRow("Gmail inbox") << false << "INBOX" << "No emails in your inbox";
        QTest::newRow("Gmail spam") << false << "SPAM" << "No emails in your folder";
        // The empty label is not the inbox: it gets the general wording, just like Spam. A named
        // folder appears in the text for the own domain only.
        QTest::newRow("All Mail") << false << "" << "No emails in your folder";
        QTest::newRow("domain inbox") << true << "INBOX" << "No emails in your inbox";
        QTest::newRow("domain sent") << true << "Sent" << "No emails in your sent folder";
    }
    void emptyTexts()
    {
        QFETCH(bool, domain);
        QFETCH(QString, selected);
        QFETCH(QString, text);
        // The selection is passed as the label or folder value, not as the caption of the chip.
        QCOMPARE(emptyMailboxText(domain, selected), text);
    }

    void connectFormValues_data()
    {
        QTest::addColumn<QStringList>("fields"); // email, password, name, imap host, imap port, smtp host, smtp port
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("imapHost");
        QTest::addColumn<int>("imapPort");
        QTest::addColumn<std::optional<QString>>("smtpHost");
        QTest::addColumn<int>("smtpPort");
        QTest::newRow("ports emptied: the defaults")
            << QStringList{" ann@shop.io ", " pw ", "", " imap.shop.io ", "", "", ""} << "ann"
            << std::optional<QString>("imap.shop.io") << 993 << std::optional<QString>() << 465;
        // "99x" is rejected as a whole and gives 993, not 99. A host of blanks counts as empty,
        // and the typed name loses its outer blanks.
        QTest::newRow("letters in a port: its default")
            << QStringList{"ann@shop.io", "pw", " Ann's Shop ", "", "99x", "  ", "abc"} << "Ann's Shop"
            << std::optional<QString>() << 993 << std::optional<QString>() << 465;
        // Blanks around a port do no harm: " 1143 " is read as 1143.
        QTest::newRow("ports as typed")
            << QStringList{"ann@shop.io", "pw", "Ann", "127.0.0.1", " 1143 ", "127.0.0.1", "1025"} << "Ann"
            << std::optional<QString>("127.0.0.1") << 1143 << std::optional<QString>("127.0.0.1") << 1025;
    }
    void connectFormValues()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, imapHost);
        QFETCH(int, imapPort);
        QFETCH(std::optional<QString>, smtpHost);
        QFETCH(int, smtpPort);
        // The fields go in by position, in the order given at the "fields" column. As they are all
        // texts, the compiler would not notice two of them swapped.
        const DomainMailConnectRequest request = connectRequestFromFields(fields[0], fields[1], fields[2], fields[3],
                                                                          fields[4], fields[5], fields[6]);
        QCOMPARE(request.email, fields[0].trimmed());
        // Unlike the other texts the password is not trimmed, because a blank can be part of it; "
        // pw " in the first row covers this.
        QCOMPARE(request.password, fields[1]); // exactly as typed
        QCOMPARE(request.displayName, name);
        QCOMPARE(request.imapHost, imapHost);
        QCOMPARE(request.imapPort, imapPort);
        QCOMPARE(request.smtpHost, smtpHost);
        QCOMPARE(request.smtpPort, smtpPort);
    }

    // The body keys in their order; absent values are left out, empty ones stay.
    void newEmailBodies_data()
    {
        // The table pins down the exact bytes for both kinds of account, which name the text
        // differently: "messageContent" for Gmail, "body" for the own domain.
        QTest::addColumn<bool>("domain");
        QTest::addColumn<std::optional<QString>>("toName");
        QTest::addColumn<std::optional<QString>>("subject");
        QTest::addColumn<bool>("withSignature");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("Gmail, subject and signature")
            << false << std::optional<QString>() << std::optional<QString>("Hi") << true << "gmail_send_email"
            << QByteArray(R"({"toEmail":"a@x.io","messageContent":"Text","subject":"Hi","sigName":"Shop",)"
                          R"("sigPhone":"555","sigEmail":"shop@x.io"})");
        // Neither name nor subject was given, so neither key appears in the body.
        QTest::newRow("Gmail, no subject") << false << std::optional<QString>() << std::optional<QString>() << false
                                           << "gmail_send_email"
                                           << QByteArray(R"({"toEmail":"a@x.io","messageContent":"Text"})");
        // An empty name is a value, not a missing one, so it is sent as "toName":"". Compare the
        // row above, where the key is left out.
        QTest::newRow("Gmail, an empty name is sent")
            << false << std::optional<QString>("") << std::optional<QString>() << false << "gmail_send_email"
            << QByteArray(R"({"toEmail":"a@x.io","toName":"","messageContent":"Text"})");
        // The own-domain function gets a subject key even when none was given, with an empty text;
        // Gmail leaves the key out in that case.
        QTest::newRow("own domain, no subject: empty") << true << std::optional<QString>() << std::optional<QString>()
                                                       << true << "mail_smtp_send"
                                                       << QByteArray(R"({"toEmail":"a@x.io","subject":"","body":"Text",)"
                                                                     R"("sigName":"Shop","sigPhone":"555","sigEmail":"shop@x.io"})");
        QTest::newRow("own domain, name and subject")
            << true << std::optional<QString>("Ann") << std::optional<QString>("Message from me@shop.io") << false
            << "mail_smtp_send"
            << QByteArray(R"({"toEmail":"a@x.io","toName":"Ann","subject":"Message from me@shop.io","body":"Text"})");
    }
    void newEmailBodies()
    {
        QFETCH(bool, domain);
        QFETCH(std::optional<QString>, toName);
        QFETCH(std::optional<QString>, subject);
        QFETCH(bool, withSignature);
        QFETCH(QString, function);
        QFETCH(QByteArray, body);
        // The signature fields are not set here, so the rows without a signature also check that
        // no sig keys slip into the body.
        OutgoingEmail email{.toEmail = "a@x.io", .toName = toName, .subject = subject, .text = "Text"};
        if (withSignature) {
            email.sigName = "Shop";
            email.sigPhone = "555";
            email.sigEmail = "shop@x.io";
        }
        const auto [name, request] = outgoingEmailRequest(domain ? MailAccountKind::Domain : MailAccountKind::Gmail, email);
        QCOMPARE(name, function);
        // The serialised text is compared, not a parsed object, as QJsonObject sorts its keys and
        // would hide a change in their order.
        QCOMPARE(request.toJson(), body);
    }
};

// No widget is created in these tests, so they can do without a GUI application.
VORMELD_TEST_GUILESS_MAIN(TstMailRows)
#include "tst_mail_rows.moc"
