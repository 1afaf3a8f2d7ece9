/*
 * Checks how mailto, tel and web addresses are built from plain text, and which addresses a
 * launcher agrees to hand to the desktop. The builder slots compare encoded bytes or text with a
 * table, and the mailto and tel ones also decode the result to show that the input survives. The
 * launch slot runs each address through the two predicates and the real launcher, with URL
 * handlers catching what would otherwise start a program. The last slot pins down what the
 * recording launcher notes and refuses.
 */
#include "platform/launcher/url_launcher.h"
#include "support/test_main.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrlQuery>

using namespace vormeld;

// Stands in for the desktop's programs: QDesktopServices hands it the addresses
// of the schemes it is registered for.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept in order of arrival, so that a test comparing the whole list also notices an address
    // delivered twice.
    QList<QUrl> urls;
public Q_SLOTS:
    // Invoked by name: setUrlHandler gets "handle" as a string and goes through the meta-object.
    // It must remain a slot taking one QUrl, and a rename here still compiles while nothing
    // arrives any more.
    void handle(const QUrl &url) { urls.append(url); }
};

class TestUrlLauncher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mailtoUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        // Bytes instead of a QUrl, so that a row also fails when only the escaping differs.
        QTest::addColumn<QByteArray>("encoded");

        QTest::newRow("address only") << QStringLiteral("ann@example.com") << QString() << QString()
                                      << QByteArray("mailto:ann@example.com");
        // A bare "?" would end the address and turn "cc=" into a real mail field. Written as %3F
        // it stays in the path, where "&" and "=" have no special meaning and can remain as they
        // are.
        QTest::newRow("? in the address adds no parameter")
            << QStringLiteral("ann@example.com?cc=boss@example.com&bcc=x@example.com") << QString() << QString()
            << QByteArray("mailto:ann@example.com%3Fcc=boss@example.com&bcc=x@example.com");
        // A bare "#" would start the fragment and cut the address to "a". The "%" needs its own
        // escape, %25, because it introduces escapes itself.
        QTest::newRow("# and % in the address") << QStringLiteral("a#b%c@example.com") << QString() << QString()
                                                << QByteArray("mailto:a%23b%25c@example.com");
        // Inside a value ":" becomes %3A, "&" becomes %26, a line break %0A and a space %20, not
        // "+". The apostrophe, the parentheses and "!~*-_." stay unescaped.
        QTest::newRow("subject and body as URI components")
            << QStringLiteral("support@vormeld.ai") << QStringLiteral("Vormeld AI Support: Billing & Payments")
            << QStringLiteral("Issue Type: Billing\n\nIt's 50% off (maybe)! ~*-_.")
            << QByteArray("mailto:support@vormeld.ai?subject=Vormeld%20AI%20Support%3A%20Billing%20%26%20Payments"
                          "&body=Issue%20Type%3A%20Billing%0A%0AIt's%2050%25%20off%20(maybe)!%20~*-_.");
        // With "&", "=" and "#" escaped, the text can neither add a cc field nor begin a fragment.
        // "+" becomes %2B because some readers take a plain one for a space, and "é" becomes its
        // two UTF-8 bytes, C3 A9.
        QTest::newRow("parameters inside the subject stay text")
            << QStringLiteral("a@example.com") << QStringLiteral("Café = 1+1&cc=x@example.com#top") << QString()
            << QByteArray("mailto:a@example.com?subject=Caf%C3%A9%20%3D%201%2B1%26cc%3Dx%40example.com%23top");
        // Without a subject the body follows the "?" directly; no empty "subject=" is left in
        // front of it.
        QTest::newRow("body only") << QStringLiteral("a@example.com") << QString() << QStringLiteral("Hi")
                                   << QByteArray("mailto:a@example.com?body=Hi");
    }

    void mailtoUrl()
    {
        QFETCH(QString, address);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(QByteArray, encoded);

        // The namespace has to be spelled out: inside this class the plain name finds the test
        // slot, which hides the free function.
        const QUrl url = vormeld::mailtoUrl(address, subject, body);
        QCOMPARE(url.toEncoded(), encoded);
        // What a mail program reads back: exactly the given values, nothing more.
        const QUrl parsed = QUrl::fromEncoded(encoded, QUrl::StrictMode);
        QVERIFY(parsed.isValid());
        QCOMPARE(parsed.path(QUrl::FullyDecoded), address);
        const QUrlQuery query(parsed);
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), subject);
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);
        // queryItemValue returns an empty string for a missing key as well, so the comparisons
        // above can't tell an absent parameter from an empty one. The count can: 0 for an address
        // alone, 1 for a body alone, 2 for both, and a smuggled cc would raise it.
        QCOMPARE(query.queryItems().size(), int(!subject.isEmpty()) + int(!body.isEmpty()));
    }

    void telUrl_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("international") << QStringLiteral("+1 (555) 123-4567") << QByteArray("tel:+1%20(555)%20123-4567");
        QTest::newRow("? stays in the number") << QStringLiteral("555?x=1") << QByteArray("tel:555%3Fx=1");
    }

    void telUrl()
    {
        QFETCH(QString, number);
        QFETCH(QByteArray, encoded);
        const QUrl url = vormeld::telUrl(number);
        QCOMPARE(url.toEncoded(), encoded);
        QCOMPARE(url.path(QUrl::FullyDecoded), number);
        // Had the "?" been left bare, "555?x=1" would split into the number 555 and a query.
        QVERIFY(!url.hasQuery());
    }

    void webUrlFromUserText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url"); // empty: not a web address

        QTest::newRow("no scheme") << QStringLiteral("example.com") << QStringLiteral("https://example.com");
        QTest::newRow("https kept") << QStringLiteral("https://example.com/shop?a=1")
                                    << QStringLiteral("https://example.com/shop?a=1");
        QTest::newRow("http kept") << QStringLiteral("http://example.com") << QStringLiteral("http://example.com");
        // QUrl lower-cases scheme and host when it parses, hence the lower-case expectation for
        // "Example.com".
        QTest::newRow("upper-case scheme kept") << QStringLiteral("HTTPS://Example.com")
                                                << QStringLiteral("https://example.com");
        // Guards against testing only for the prefix "http", which would take this host name for
        // an address that already has a scheme.
        QTest::newRow("name starting with http") << QStringLiteral("httpbin.org") << QStringLiteral("https://httpbin.org");
        QTest::newRow("blanks around") << QStringLiteral("  www.example.com/a  ")
                                       << QStringLiteral("https://www.example.com/a");
        QTest::newRow("script link") << QStringLiteral("javascript:alert(1)") << QString();
        QTest::newRow("blanks inside the host") << QStringLiteral("not a site") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void webUrlFromUserText()
    {
        QFETCH(QString, text);
        QFETCH(QString, url);
        const QUrl result = vormeld::webUrlFromUserText(text);
        QCOMPARE(result.toString(), url);
        // Rejected text gives an invalid URL, whose toString() is empty, so one empty column
        // covers both comparisons.
        QCOMPARE(result.isValid(), !url.isEmpty());
    }

    void launchableUrls_data()
    {
        QTest::addColumn<QUrl>("url");
        // Being a web address is the narrower property: the web rows are launchable too, while
        // mailto and tel are launchable without being web addresses.
        QTest::addColumn<bool>("web");
        QTest::addColumn<bool>("launchable");

        QTest::newRow("https") << QUrl(QStringLiteral("https://example.com/x")) << true << true;
        QTest::newRow("http") << QUrl(QStringLiteral("http://example.com")) << true << true;
        QTest::newRow("mailto") << vormeld::mailtoUrl(QStringLiteral("a@example.com")) << false << true;
        QTest::newRow("tel") << vormeld::telUrl(QStringLiteral("+15551234")) << false << true;
        // An accepted scheme isn't enough; there must also be something to write to. The next row
        // asks the same of a web address, whose host is empty.
        QTest::newRow("mailto without address") << vormeld::mailtoUrl(QString()) << false << false;
        QTest::newRow("web without host") << QUrl(QStringLiteral("https:///path")) << false << false;
        // Has a host but no scheme, so nothing says which program would be responsible.
        QTest::newRow("relative") << QUrl(QStringLiteral("//example.com")) << false << false;
        QTest::newRow("file") << QUrl(QStringLiteral("file:///etc/passwd")) << false << false;
        QTest::newRow("ftp") << QUrl(QStringLiteral("ftp://example.com")) << false << false;
        QTest::newRow("script") << QUrl(QStringLiteral("javascript:alert(1)")) << false << false;
        QTest::newRow("empty") << QUrl() << false << false;
    }

    void launchableUrls()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, web);
        QFETCH(bool, launchable);

        QCOMPARE(isWebUrl(url), web);
        QCOMPARE(isLaunchableUrl(url), launchable);

        UrlCatcher desktop;
        // The refused schemes are registered too. If the launcher let a "file" address through, it
        // would land in `desktop.urls` and fail the last comparison instead of opening on the
        // machine running the test.
        const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                  QStringLiteral("tel"), QStringLiteral("file"), QStringLiteral("ftp"),
                                  QStringLiteral("javascript")};
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, &desktop, "handle");
        DesktopUrlLauncher launcher;
        QCOMPARE(launcher.canOpen(url), launchable);
        QCOMPARE(launcher.open(url), launchable);
        // Handlers are registered for the whole process, whereas `desktop` exists for this row
        // alone.
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
        // An accepted address arrives once and unchanged; a refused one must not reach the desktop
        // at all.
        QCOMPARE(desktop.urls, launchable ? QList<QUrl>{url} : QList<QUrl>{});
    }

    void recordingLauncher()
    {
        RecordingUrlLauncher launcher;
        const QUrl site(QStringLiteral("https://example.com"));
        const QUrl file(QStringLiteral("file:///etc/passwd"));
        QVERIFY(launcher.canOpen(site));
        QVERIFY(launcher.open(site));
        QVERIFY(!launcher.open(file));
        launcher.setOpensLinks(false); // a desktop without a browser
        QVERIFY(!launcher.canOpen(site));
        QVERIFY(!launcher.open(site));
        // Refused requests are recorded as well, so a test can see what was asked for even when
        // open() returned false. The canOpen() calls leave no trace: three open() calls give three
        // entries.
        QCOMPARE(launcher.opened(), (QList<QUrl>{site, file, site}));
    }
};

VORMELD_TEST_MAIN(TestUrlLauncher)
#include "tst_url_launcher.moc"
