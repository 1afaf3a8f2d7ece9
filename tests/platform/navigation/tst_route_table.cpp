/*
 * Checks how a location is matched against the route table and how the extra value sent along with
 * it is read back. The main slot runs locations through match() and compares name, parameters,
 * canonical location and shell flag together; a location without a page still yields a match, one
 * that carries an error. Further slots cover the query and extra, a root route with a child, and
 * the lifetime of a match. The last ones feed the extra readers values of the wrong type, which
 * must read as absent.
 */
#include "platform/navigation/extra.h"
#include "platform/navigation/route_table.h"
#include "test_routes.h"
#include "support/test_main.h"

#include <QTest>

using namespace vormeld;

namespace {

// A record that travels whole inside a QVariant, as opposed to a map of named values.
struct Post
{
    QString id;
};

// QHash has no fixed iteration order, so the parameters are turned into sorted "key=value" texts
// that can be compared with a literal list such as {"id=inv-7"}.
QStringList sortedParams(const QHash<QString, QString> &params)
{
    QStringList out;
    for (auto it = params.begin(); it != params.end(); ++it)
        out.append(it.key() + u'=' + it.value());
    out.sort();
    return out;
}

} // namespace

// Must stand outside the namespaces, since the macro specialises a Qt template, and before the
// first use of Post in a QVariant.
Q_DECLARE_METATYPE(Post)

class TestRouteTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void match_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("name"); // empty: the error page
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("canonical");
        QTest::addColumn<bool>("inShell");

        const auto row = [](const char *tag, const char *location, const char *name,
                            QStringList params, const char *canonical, bool inShell) {
            QTest::newRow(tag) << QString::fromUtf8(location) << QString::fromLatin1(name) << params
                               << QString::fromUtf8(canonical) << inShell;
        };
        row("outside shell", "/login", "LoginScreen", {}, "/login", false);
        row("inside shell", "/dashboard", "DashboardScreen", {}, "/dashboard", true);
        // ":id" would fit "new" as well; the empty parameter list shows that the literal route was
        // taken.
        row("literal before param", "/invoices/new", "InvoiceFormScreen", {}, "/invoices/new", true);
        row("param", "/invoices/inv-7", "InvoiceDetailScreen", {"id=inv-7"}, "/invoices/inv-7", true);
        // The child's pattern continues the parent's, and the id found by the parent stays in the
        // parameters.
        row("child route", "/invoices/inv-7/edit", "InvoiceFormScreen", {"id=inv-7"},
            "/invoices/inv-7/edit", true);
        row("child trailing slash", "/invoices/inv-7/edit/", "InvoiceFormScreen", {"id=inv-7"},
            "/invoices/inv-7/edit", true);
        // A matching parent isn't enough: "print" is left over and no child takes it, so this is
        // an error and not the detail page.
        row("unknown child", "/invoices/inv-7/print", "", {}, "/invoices/inv-7/print", false);
        row("list trailing slash", "/invoices/", "InvoicesScreen", {}, "/invoices", true);
        row("list vs detail", "/customers/c1", "CustomerDetailScreen", {"id=c1"}, "/customers/c1", true);
        row("missing param", "/conversation", "", {}, "/conversation", false);
        // Both trailing slashes are trimmed, leaving no segment for ":id"; a parameter is never
        // filled with empty text here.
        row("empty param", "/conversation//", "", {}, "/conversation", false);
        // Only trailing slashes are trimmed. The empty segment in the middle stays, so this
        // doesn't turn into "/mail/42".
        row("empty middle segment", "/mail//42", "", {}, "/mail//42", false);
        row("two-literal pattern", "/mail/domain/42", "DomainMailThreadScreen", {"uid=42"},
            "/mail/domain/42", true);
        // The path is split before it is decoded. "%2F" therefore becomes a slash within the id
        // instead of starting another segment, and the canonical location keeps the escape so that
        // it can be matched again with the same outcome.
        row("decoded param", "/conversation/a%20b%2Fc", "ConversationDetailScreen", {"id=a b/c"},
            "/conversation/a%20b%2Fc", true);
        row("utf-8 param", "/customers/J%C3%BCrgen", "CustomerDetailScreen", {"id=Jürgen"},
            "/customers/J%C3%BCrgen", true);
        // Literals are compared decoded: %77 is "w", which makes this "new". The canonical
        // location still keeps the spelling it was given.
        row("decoded literal", "/invoices/ne%77", "InvoiceFormScreen", {}, "/invoices/ne%77", true);
        row("query", "/login?x", "LoginScreen", {}, "/login?x", false);
        row("query on param", "/gmail/t1?from=a%40b&x=1", "GmailThreadScreen", {"threadId=t1"},
            "/gmail/t1?from=a%40b&x=1", true);
        // A lone "?" disappears, whereas "?x" above, a key without a value, is kept.
        row("empty query", "/login?", "LoginScreen", {}, "/login", false);
        // The slash is trimmed from the path alone, not from the end of the whole text, so it goes
        // even with a query behind it.
        row("slash before query", "/dashboard/?tab=2", "DashboardScreen", {}, "/dashboard?tab=2", true);
        row("fragment dropped", "/login#top", "LoginScreen", {}, "/login", false);
        row("case-sensitive", "/Dashboard", "", {}, "/Dashboard", false);
        row("root without route", "/", "", {}, "/", false);
        // Empty text is read as "/", which is an error only because this table has no root route.
        row("empty text", "", "", {}, "/", false);
        row("no leading slash", "dashboard", "", {}, "dashboard", false);
        row("too long", "/dashboard/x", "", {}, "/dashboard/x", false);
    }

    void match()
    {
        QFETCH(QString, location);
        QFETCH(QString, name);
        QFETCH(QStringList, params);
        QFETCH(QString, canonical);
        QFETCH(bool, inShell);

        const RouteMatch m = testRoutes().match(location);
        QCOMPARE(m.name(), name);
        QCOMPARE(m.isError(), name.isEmpty());
        // An error text is present exactly when there is no page name, so either can be used to
        // recognise the error page.
        QCOMPARE(m.error.isEmpty(), !name.isEmpty());
        QCOMPARE(sortedParams(m.params), params);
        QCOMPARE(m.location, canonical);
        QCOMPARE(m.inShell, inShell);
    }

    void queryAndExtraAreKept()
    {
        const QVariantMap extra{{QStringLiteral("subject"), QStringLiteral("Hi")}};
        const RouteMatch m = testRoutes().match(QStringLiteral("/gmail/t1?from=a%40b"), extra);
        QCOMPARE(m.query.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded),
                 QStringLiteral("a@b"));
        QCOMPARE(m.extra, QVariant(extra));

        // The error page gets the query and the extra too, and its message names the location that
        // wasn't found.
        const RouteMatch missing = testRoutes().match(QStringLiteral("/nowhere?q=1"), extra);
        QVERIFY(missing.isError());
        QCOMPARE(missing.extra, QVariant(extra));
        QCOMPARE(missing.query.queryItemValue(QStringLiteral("q")), QStringLiteral("1"));
        QVERIFY(missing.error.contains(QStringLiteral("/nowhere")));
    }

    void rootRouteAndItsChildren()
    {
        // The child of "/" is reached as "/about": joining the two patterns must not produce a
        // double slash.
        const RouteTable table({Route{QStringLiteral("/"), QStringLiteral("Home"), false,
                                      {Route{QStringLiteral("about"), QStringLiteral("About"), false, {}}}}});
        QCOMPARE(table.match(QStringLiteral("/")).name(), QStringLiteral("Home"));
        QCOMPARE(table.match(QString()).name(), QStringLiteral("Home"));
        QCOMPARE(table.match(QStringLiteral("/about/")).name(), QStringLiteral("About"));
        QVERIFY(table.match(QStringLiteral("/other")).isError());
    }

    void aMatchOutlivesItsTable()
    {
        // The table is a temporary that is gone after this statement, so the match has to keep its
        // route alive by itself. A pointer into the table would dangle on the next line.
        const RouteMatch m = testRoutes().match(QStringLiteral("/invoices/1/edit"));
        QCOMPARE(m.route->name, QStringLiteral("InvoiceFormScreen"));
        QVERIFY(m.route->children.isEmpty());
    }

    void extraReaders_data()
    {
        QTest::addColumn<QVariant>("extra");
        QTest::addColumn<QVariant>("subject"); // extraValue of "subject"
        QTest::addColumn<bool>("hasText");
        QTest::addColumn<bool>("flag");

        const QString subject = QStringLiteral("subject");
        const QString flag = QStringLiteral("showUseInPost");
        QTest::newRow("no extra") << QVariant() << QVariant() << false << false;
        QTest::newRow("empty map") << QVariant(QVariantMap()) << QVariant() << false << false;
        QTest::newRow("text and flag")
            << QVariant(QVariantMap{{subject, QStringLiteral("Hello")}, {flag, true}})
            << QVariant(QStringLiteral("Hello")) << true << true;
        // A key holding a null value reads the same as a missing key.
        QTest::newRow("null value and false flag")
            << QVariant(QVariantMap{{subject, QVariant()}, {flag, false}}) << QVariant() << false << false;
        // The readers don't convert. QVariant could turn 42 into text and "true" into a bool, but
        // extraText and extraFlag accept only the stored type, while extraValue hands the 42 back
        // as it is.
        QTest::newRow("not a text, flag not a bool")
            << QVariant(QVariantMap{{subject, 42}, {flag, QStringLiteral("true")}}) << QVariant(42)
            << false << false;
        QTest::newRow("a record is not a map")
            << QVariant::fromValue(Post{QStringLiteral("p1")}) << QVariant() << false << false;
    }

    void extraReaders()
    {
        QFETCH(QVariant, extra);
        QFETCH(QVariant, subject);
        QFETCH(bool, hasText);
        QFETCH(bool, flag);

        QCOMPARE(extraValue(extra, QStringLiteral("subject")), subject);
        QCOMPARE(extraText(extra, QStringLiteral("subject")).has_value(), hasText);
        // Dereferencing an empty optional is undefined, so the text is compared only in rows that
        // promise one.
        if (hasText)
            QCOMPARE(*extraText(extra, QStringLiteral("subject")), subject.toString());
        QCOMPARE(extraFlag(extra, QStringLiteral("showUseInPost")), flag);
    }

    void extraRecord()
    {
        const QVariant post = QVariant::fromValue(Post{QStringLiteral("p1")});
        // Qualified because the slot of the same name hides the function template.
        QCOMPARE(vormeld::extraRecord<Post>(post).value().id, QStringLiteral("p1"));
        QVERIFY(!vormeld::extraRecord<Post>(QVariant()));
        // A map with an "id" isn't assembled into a Post, and a Post isn't read as a QString
        // below: the requested type must be the stored one.
        QVERIFY(!vormeld::extraRecord<Post>(QVariant(QVariantMap{{QStringLiteral("id"), 1}})));
        QVERIFY(!vormeld::extraRecord<QString>(post));
    }
};

VORMELD_TEST_GUILESS_MAIN(TestRouteTable)
#include "tst_route_table.moc"
