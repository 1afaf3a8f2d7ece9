// What the backend client puts on the wire, checked against a recording server:
// headers, query encoding, request shapes, error texts, the session's life.

#include "wire_helpers.h"
#include "support/test_main.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QTimeZone>
#include <QSignalSpy>

#include <limits>

using namespace std::chrono_literals;
using namespace vormeld;
using namespace vormeld::test;

namespace {

// Global because a Qt message handler is a plain function pointer and so cannot capture a local
// list. The test that installs the handler clears the list first.
QStringList capturedLog;

// Keeps the text alone and drops type and context. Nothing is passed on to the handler it
// replaces, so messages logged while it is installed appear in the list and not in the test
// output.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLog << message;
}

// Reduces states to their events, so that a test can compare a whole sequence at once, with its
// order and any repeats, and look at the sessions separately.
QList<AuthChangeEvent> eventsOf(const QList<AuthState> &states)
{
    QList<AuthChangeEvent> events;
    for (const AuthState &state : states)
        events << state.event;
    return events;
}

// The password sign-in goes to the same path, `/auth/v1/token`, so counting by path alone would
// count it too. The query tells them apart: `grant_type=password` is skipped,
// `grant_type=refresh_token` is counted.
qsizetype refreshRequests(const RecordingServer &server)
{
    const auto requests = server.requestsTo(QStringLiteral("/auth/v1/token"));
    return std::count_if(requests.begin(), requests.end(),
                         [](const RecordedRequest &r) { return r.query() == "grant_type=refresh_token"; });
}

// Runs `task` and returns the BackendError it throws (fails the test if none).
template<typename T>
std::optional<BackendError::Kind> errorKind(QCoro::Task<T> task, QString *text = nullptr, QString *code = nullptr,
                                            int *status = nullptr)
{
    // The out parameters are written only when a BackendError arrives; otherwise they keep what
    // the caller put in them. An exception of another type passes through to the caller.
    try {
        runTask(std::move(task));
    } catch (const BackendError &error) {
        if (text)
            *text = error.text();
        if (code)
            *code = error.code();
        if (status)
            *status = error.status();
        return error.kind();
    }
    // A task that succeeds gives an empty optional. It equals no kind, so the QCOMPARE in the
    // calling test is what fails.
    return std::nullopt;
}

// One call of each kind, each through a copy or a guard taken before its first
// wait (the names are built outside the awaits, see the coroutine notes).
QCoro::Task<> startCall(const QString &kind, BackendClient &client)
{
    // A QCoro task starts running at once, up to its first wait. `client` is a reference that the
    // caller destroys during that wait, so each branch ends with its one co_await and reads
    // neither `client` nor `kind` after it. A kind that matches no branch finishes without sending
    // anything.
    const FunctionsClient functions = client.functions();
    const QString name = QStringLiteral("f");
    if (kind == QLatin1String("refresh"))
        co_await client.auth().refreshSession();
    else if (kind == QLatin1String("function after refresh"))
        co_await functions.invokeAfterRefresh(name);
    else if (kind == QLatin1String("function"))
        co_await functions.invoke(name);
    else if (kind == QLatin1String("table")) {
        // A named local lives in the coroutine frame, so the builder is still there when the wait
        // ends, even if the client is not.
        const QueryBuilder query = client.from(QStringLiteral("t")).select();
        co_await query.execute();
    } else if (kind == QLatin1String("storage")) {
        const StorageBucket bucket = client.storage().from(QStringLiteral("b"));
        // Path, type and bytes are locals for the same reason: they stay in the frame for the
        // whole upload.
        const QString path = QStringLiteral("a.png"), type = QStringLiteral("image/png");
        const QByteArray bytes("x");
        co_await bucket.upload(path, bytes, type);
    } else if (kind == QLatin1String("user"))
        co_await client.auth().getUser();
}

} // namespace

// Lets QtTest keep these functions in a data table, whose cells are stored as QVariant. It must
// stand at global scope and before the first addColumn or QFETCH that names the type.
Q_DECLARE_METATYPE(std::function<QueryBuilder(BackendClient &)>)

class TestBackendWire : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyRequestCarriesTheKeyAndTheSessionToken_andNothingSecretIsLogged()
    {
        WireFixture f;
        f.route([](const RecordedRequest &) { return CannedReply::json(200, "[]"); });
        capturedLog.clear();
        // From here to the matching call below, everything logged lands in `capturedLog`. The old
        // handler goes back before the comparisons start, because a failing QCOMPARE returns from
        // the function at once.
        const auto previous = qInstallMessageHandler(captureMessage);

        // Sent before the sign-in, so there is no session token yet and the bearer must be the
        // anon key.
        runTask(f.client->from(QStringLiteral("customers")).select().execute());
        const Session session = f.signIn();
        runTask(f.client->from(QStringLiteral("customers")).select().eq(QStringLiteral("name"), QStringLiteral("Secret Name")).execute());
        runTask(f.client->functions().invoke(QStringLiteral("generate_ai2"), {{QStringLiteral("conversationId"), QStringLiteral("c1")}}));
        runTask(f.client->storage().from(QStringLiteral("social-images")).upload(QStringLiteral("a.png"), "png", QStringLiteral("image/png")));
        f.server.stop(); // the failure path of the timed refresh logs a line
        // An hour-long session is refreshed one minute early: 3600 - 60 = 3540 s. With the server
        // stopped, that refresh fails and is logged.
        f.clock.advance(3540s);
        QTRY_VERIFY(capturedLog.join(QLatin1Char('\n')).contains(QStringLiteral("Session refresh failed")));
        qInstallMessageHandler(previous);

        const auto &requests = f.server.requests();
        // Select, sign-in, select, function and upload make five. The timed refresh adds none, as
        // the server was stopped before it ran. The indexes below depend on this order.
        QCOMPARE(requests.size(), 5);
        QCOMPARE(requests[0].header("apikey"), anonKey.toUtf8());
        QCOMPARE(requests[0].header("Authorization"), "Bearer " + anonKey.toUtf8());
        QCOMPARE(requests[1].path(), QStringLiteral("/auth/v1/token"));
        QCOMPARE(requests[1].query(), QByteArray("grant_type=password"));
        QCOMPARE(requests[1].header("X-Supabase-Api-Version"), QByteArray("2024-01-01"));
        // The sign-in itself still goes out under the anon key; the session token takes over from
        // the next request on.
        QCOMPARE(requests[1].header("Authorization"), "Bearer " + anonKey.toUtf8());
        QCOMPARE(requests[1].body, QByteArray(R"({"email":"owner@example.com","password":"pw-secret-1"})"));
        // Requests 2 to 4 cover table, function and storage, so all three must pick up the new
        // token while `apikey` stays the anon key.
        for (qsizetype i = 2; i < requests.size(); ++i) {
            QCOMPARE(requests[i].header("apikey"), anonKey.toUtf8());
            QCOMPARE(requests[i].header("Authorization"), QByteArray("Bearer access-1"));
        }
        QCOMPARE(requests[3].path(), QStringLiteral("/functions/v1/generate_ai2"));
        QCOMPARE(requests[4].path(), QStringLiteral("/storage/v1/object/social-images/a.png"));

        const QString log = capturedLog.join(QLatin1Char('\n'));
        // Looks for both tokens, the password, a filter value, a key from a function body and the
        // anon key. The log is known not to be empty here, since the wait above needed the refresh
        // line in it.
        for (const QString &secret : {session.accessToken, session.refreshToken, QStringLiteral("pw-secret-1"),
                                      QStringLiteral("Secret Name"), QStringLiteral("conversationId"), anonKey})
            QVERIFY2(!log.contains(secret), qPrintable(secret));
    }

    // Each row holds a function that builds the query, the name of the query item to look up, and
    // the value expected there once percent-decoding is done.
    void filterValuesAreQuotedAndEncoded_data()
    {
        QTest::addColumn<std::function<QueryBuilder(BackendClient &)>>("build");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("decoded");

        // Mixes characters that mean something at different levels: comma, parentheses, quotes and
        // backslash inside filter lists, and `+`, `&`, `%` and `#` in a URL. The last letter is
        // not ASCII, so UTF-8 encoding is covered as well.
        const QString awkward = QStringLiteral("O'Brien, Jr. (x) a+b&c%d#e \"q\" back\\slash é");
        using B = BackendClient &;
        // The row functions capture by value (`[=]`) because they are stored in the table and run
        // after this function has returned. A reference to `t` or `awkward` would dangle by then.
        const auto t = [](B c) { return c.from(QStringLiteral("t")); };
        // A plain `eq` takes everything after `eq.` as the value, so no quotes are added and no
        // backslash is doubled. The same text inside `or_` below needs both.
        QTest::newRow("eq keeps the value as it is")
            << std::function([=](B c) { return t(c).eq(QStringLiteral("name"), awkward); }) << "name"
            << QStringLiteral("eq.") + awkward;
        QTest::newRow("neq number") << std::function([=](B c) { return t(c).neq(QStringLiteral("n"), 42); }) << "n"
                                    << "neq.42";
        // The time zone is one hour ahead of UTC, so 10:00 local must be sent as 09:00 with a `Z`.
        // A value sent without conversion would be an hour off.
        QTest::newRow("gte instant") << std::function([=](B c) {
            return t(c).gte(QStringLiteral("at"), QDateTime(QDate(2026, 1, 5), QTime(10, 0), QTimeZone(3600)));
        }) << "at" << "gte.2026-01-05T09:00:00.000Z";
        // A QDate has no time part and must not gain one: it is sent as the bare day.
        QTest::newRow("lt date") << std::function([=](B c) { return t(c).lt(QStringLiteral("d"), QDate(2026, 2, 1)); })
                                 << "d" << "lt.2026-02-01";
        // Quotes keep commas and parentheses from splitting or closing the list. Inside them `"`
        // and `\` get a backslash: `c"d` becomes `"c\"d"`, and `e\f` becomes `"e\\f"`.
        QTest::newRow("in quotes every text") << std::function([=](B c) {
            return t(c).in(QStringLiteral("s"), {QStringLiteral("a,b"), QStringLiteral("c\"d"), QStringLiteral("e\\f"),
                                                 QStringLiteral("g)h")});
        }) << "s" << "in.(\"a,b\",\"c\\\"d\",\"e\\\\f\",\"g)h\")";
        QTest::newRow("in keeps numbers bare")
            << std::function([=](B c) { return t(c).in(QStringLiteral("n"), {1, 2.5}); }) << "n" << "in.(1,2.5)";
        // An invalid QVariant stands for null here.
        QTest::newRow("is null") << std::function([=](B c) { return t(c).is(QStringLiteral("x"), QVariant()); }) << "x"
                                 << "is.null";
        // `likeEscape` turns `50%_off*\` into `50\%\_off_\\`: `%` and `_` are escaped, the
        // backslash is doubled, and the star becomes `_`, which matches any one character. The
        // outer `%` signs are added after the escaping, so they keep working as wildcards.
        QTest::newRow("ilike with escaped user text") << std::function([=](B c) {
            return t(c).ilike(QStringLiteral("name"), QLatin1Char('%') + query::likeEscape(QStringLiteral("50%_off*\\")) + QLatin1Char('%'));
        }) << "name" << "ilike.%50\\%\\_off_\\\\%";
        // In a group the comma separates conditions, so text is quoted and its own quotes and
        // backslashes are escaped. `true` and the number 3 stay bare, and so do the parentheses
        // and dots that form the structure.
        QTest::newRow("or quotes text and keeps structure") << std::function([=](B c) {
            return t(c).or_({Filter::ilike(QStringLiteral("from_email"), QStringLiteral("%a,b)%")),
                             Filter::eq(QStringLiteral("to_email"), awkward), Filter::is(QStringLiteral("x"), true),
                             Filter::in(QStringLiteral("y"), {QStringLiteral("p"), 3})});
        }) << "or"
           << QStringLiteral("(from_email.ilike.\"%a,b)%\",to_email.eq.\"")
                  + QStringLiteral("O'Brien, Jr. (x) a+b&c%d#e \\\"q\\\" back\\\\slash é")
                  + QStringLiteral("\",x.is.true,y.in.(\"p\",3))");
        // Two `order` calls must end up in one item, in call order. `false` means descending, and
        // a call without a `Nulls` argument adds no suffix.
        QTest::newRow("order with nulls") << std::function([=](B c) {
            return t(c).order(QStringLiteral("a"), false, Nulls::Last).order(QStringLiteral("b"));
        }) << "order" << "a.desc.nullslast,b.asc";
        // The first index of the range becomes the offset. This row checks that item alone.
        QTest::newRow("range") << std::function([=](B c) { return t(c).range(20, 29); }) << "offset" << "20";
    }

    void filterValuesAreQuotedAndEncoded()
    {
        QFETCH(std::function<QueryBuilder(BackendClient &)>, build);
        QFETCH(QString, key);
        QFETCH(QString, decoded);
        WireFixture f;
        f.route([](const RecordedRequest &) { return CannedReply::json(200, "[]"); });
        runTask(build(*f.client).execute());

        // The raw bytes are checked first, then the decoded value. Together they show that the
        // text was encoded fully and still arrives unchanged. An unencoded `+` or `#` from the
        // awkward text would fail the first check.
        const QByteArray raw = f.server.requests().last().query();
        // Nothing the server would read as syntax is left unencoded.
        for (const char c : raw)
            QVERIFY2(QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%&=").contains(c),
                     raw.constData());
        const auto items = decodedQuery(raw);
        // Finds the item by name because most of these queries carry other items too, such as
        // `select`. The check that follows must come before the iterator is read.
        const auto it = std::find_if(items.begin(), items.end(), [&](const auto &item) { return item.first == key; });
        QVERIFY(it != items.end());
        QCOMPARE(it->second, decoded);
    }

    // Each row gives the write to build and the method, decoded query, `Prefer` header and body it
    // must produce. An empty `prefer` or `body` means that part must be empty.
    void writesHaveTheDocumentedShape_data()
    {
        QTest::addColumn<std::function<QueryBuilder(BackendClient &)>>("build");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("prefer");
        QTest::addColumn<QByteArray>("body");

        using B = BackendClient &;
        const auto t = [](B c) { return c.from(QStringLiteral("customers")); };
        // The body lists `n` before `name` although the row is written the other way round: a Row
        // is sent with its keys sorted. Adding `select()` to the insert is what asks for the new
        // row back.
        QTest::newRow("insert returning") << std::function([=](B c) {
            return t(c).insert(Row{{QStringLiteral("name"), QStringLiteral("Ann")}, {QStringLiteral("n"), 2}}).select();
        }) << QByteArray("POST") << "select=*" << QByteArray("return=representation")
           << QByteArray(R"({"n":2,"name":"Ann"})");
        // The two rows have different keys, so `columns` must carry the union of both, `a` and
        // `b`. Each object in the body still holds just the keys it was given.
        QTest::newRow("insert of a list names every column") << std::function([=](B c) {
            return t(c).insert(QList<Row>{{{QStringLiteral("a"), 1}}, {{QStringLiteral("b"), 2}}});
        }) << QByteArray("POST") << R"(columns="a","b")" << QByteArray() << QByteArray(R"([{"a":1},{"b":2}])");
        // A null must reach the server as `null`. If it were left out, the update could not clear
        // a column.
        QTest::newRow("update keeps nulls") << std::function([=](B c) {
            return t(c).update(Row{{QStringLiteral("company_id"), QVariant()}}).eq(QStringLiteral("id"), QStringLiteral("c1"));
        }) << QByteArray("PATCH") << "id=eq.c1" << QByteArray() << QByteArray(R"({"company_id":null})");
        // Both preferences share one header, joined by a comma: how to resolve a conflict, and
        // that the row should be returned.
        QTest::newRow("upsert on conflict") << std::function([=](B c) {
            return t(c).upsert(Row{{QStringLiteral("user_id"), QStringLiteral("u")}}, QStringLiteral("user_id")).select();
        }) << QByteArray("POST") << "select=*&on_conflict=user_id"
           << QByteArray("resolution=merge-duplicates,return=representation") << QByteArray(R"({"user_id":"u"})");
        // The filter is the only thing that limits this delete, so it has to be in the query. The
        // body stays empty.
        QTest::newRow("delete") << std::function([=](B c) {
            return t(c).remove().eq(QStringLiteral("id"), QStringLiteral("c1"));
        }) << QByteArray("DELETE") << "id=eq.c1" << QByteArray() << QByteArray();
    }

    void writesHaveTheDocumentedShape()
    {
        QFETCH(std::function<QueryBuilder(BackendClient &)>, build);
        QFETCH(QByteArray, method);
        QFETCH(QString, query);
        QFETCH(QByteArray, prefer);
        QFETCH(QByteArray, body);
        WireFixture f;
        f.route([](const RecordedRequest &) { return CannedReply::json(201, "[]"); });
        runTask(build(*f.client).execute());

        const RecordedRequest request = f.server.requests().last();
        QCOMPARE(request.method, method);
        QCOMPARE(request.path(), QStringLiteral("/rest/v1/customers"));
        // Decoding the whole query in one go is enough here, since no row has `&` or `=` inside a
        // value. The filter table above, whose values do contain `&`, splits into items first.
        QCOMPARE(QUrl::fromPercentEncoding(request.query()), query);
        QCOMPARE(request.header("Prefer"), prefer);
        // Checked for every row, so a DELETE with no body must carry both this header and the JSON
        // content type.
        QCOMPARE(request.header("Content-Profile"), QByteArray("public"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.body, body);
    }

    void singleAndMaybeSingleCountRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
    }

    void singleAndMaybeSingleCountRows()
    {
        QFETCH(int, rows);
        WireFixture f;
        QVariantList list;
        for (int i = 0; i < rows; ++i)
            list << QVariantMap{{QStringLiteral("id"), i}};
        // The server sends a list with status 200 whatever was asked for, even to `single()`. The
        // row count is therefore checked by the client, and the `PGRST116` error below is one it
        // raises itself.
        f.route([&](const RecordedRequest &) { return CannedReply::json(200, json::write(list)); });
        const auto query = [&] { return f.client->from(QStringLiteral("t")).select(); };

        QString code;
        if (rows == 1) {
            // With exactly one row both calls unwrap the list and give the row itself, here the
            // one whose id is 0.
            QCOMPARE(runTask(query().single()).value(QStringLiteral("id")), QVariant(0LL));
            QCOMPARE(runTask(query().maybeSingle())->value(QStringLiteral("id")), QVariant(0LL));
        } else {
            QCOMPARE(errorKind(query().single(), nullptr, &code), BackendError::Kind::Rest);
            QCOMPARE(code, QStringLiteral("PGRST116"));
            if (rows == 0) {
                // No row is an ordinary answer for `maybeSingle()`: an empty optional and no
                // error. `single()` treats the same reply as a failure.
                QVERIFY(!runTask(query().maybeSingle()).has_value());
            } else {
                // Two rows are too many for either call. Neither may quietly pick the first.
                QCOMPARE(errorKind(query().maybeSingle(), nullptr, &code), BackendError::Kind::Rest);
                QCOMPARE(code, QStringLiteral("PGRST116"));
            }
        }
        // single() asks the server for one object; maybeSingle() asks for a list.
        const auto &requests = f.server.requests();
        // Each branch above calls `single()` first and `maybeSingle()` last, so the first and last
        // requests belong to them whatever the row count.
        QCOMPARE(requests.first().header("Accept"), QByteArray("application/vnd.pgrst.object+json"));
        QVERIFY(requests.last().header("Accept") != "application/vnd.pgrst.object+json");
    }

    // A count reads no rows: HEAD with the exact-count preference, the total
    // from Content-Range; a reply without a total is an error, never a zero.
    void countAsksForTheTotalOnly()
    {
        WireFixture f;
        // The route captures this by reference, so assigning a new value changes the next reply
        // without setting a new route.
        QByteArray range = "0-49/1234";
        f.route([&](const RecordedRequest &) {
            CannedReply reply{200, QByteArray()};
            reply.headers.append({"Content-Range", range});
            return reply;
        });
        const QueryBuilder query = f.client->from(QStringLiteral("customers")).select(QStringLiteral("id"));
        // The total is the number after the slash: `0-49/1234` gives 1234, not the 50 rows of the
        // span.
        QCOMPARE(runTask(query.count()), 1234);
        const RecordedRequest &sent = f.server.requests().last();
        QCOMPARE(sent.method, QByteArray("HEAD"));
        QCOMPARE(sent.header("Prefer"), QByteArray("count=exact"));
        QCOMPARE(sent.query(), QByteArray("select=id"));
        // A real zero: the span is empty but the total is given, so the count succeeds with 0.
        range = "*/0";
        QCOMPARE(runTask(query.count()), 0);
        // A star after the slash means that the total is unknown, which must raise an error.
        // Returning 0 would look the same as an empty table.
        range = "0-49/*";
        QCOMPARE(errorKind(query.count()), BackendError::Kind::Rest);
    }

    // A read past the server's cap: the first page is ordered by id and asks
    // for the count; the pages the count leaves follow at fixed offsets without
    // it, a few at a time, and every row arrives once, in order. Told to read
    // until a short page, no page asks for the count: the pages ahead start at
    // one and double up to six with each full page, at offsets of the first
    // page's length, and those sent after the short one are dropped.
    void executeAllPagesByIdAFewAtATime_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("cap");   // the server's page size
        QTest::addColumn<int>("limit"); // the caller's, 0 for none
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("untilShort");
        QTest::addColumn<int>("ahead"); // pages after the first sent before any answers
        QTest::addColumn<int>("requests");
        QTest::newRow("one page") << 7 << 10 << 0 << "name.asc,id.asc" << false << 0 << 1;
        // The count says that all 10 rows have arrived, so no second page is needed. Without the
        // count, as in the matching row further down, the reader has to ask once more.
        QTest::newRow("exactly one page") << 10 << 10 << 0 << "name.asc,id.asc" << false << 0 << 1;
        // The first page leaves 85 rows, which take nine more pages: ten requests in all. No more
        // than six of the nine wait at the same time.
        QTest::newRow("ten pages") << 95 << 10 << 0 << "name.asc,id.asc" << false << 6 << 10;
        // The limit of 25 is split into 10 + 10 + 5, so two pages follow the first. The 70 rows
        // past the limit are never asked for.
        QTest::newRow("a limit across pages") << 95 << 10 << 25 << "name.asc,id.asc" << false << 2 << 3;
        // An order that already names `id` gets no second `id` added. An order by `name` does get
        // `id.asc`, so that rows with equal names keep one fixed order across pages.
        QTest::newRow("ordered by id already") << 30 << 10 << 0 << "id.desc" << false << 2 << 3;
        QTest::newRow("nothing") << 0 << 10 << 0 << "name.asc,id.asc" << false << 0 << 1;
        // The first page gives the page length, so 7 rows do not count as short on their own. A
        // second request at offset 7 comes back empty and ends the read.
        QTest::newRow("until short: one page") << 7 << 10 << 0 << "name.asc,id.asc" << true << 1 << 2;
        QTest::newRow("until short: exactly one page") << 10 << 10 << 0 << "name.asc,id.asc" << true << 1 << 2;
        // Pages 10 to 90, the short one at 90 with five sent after it.
        QTest::newRow("until short: ten pages") << 95 << 10 << 0 << "name.asc,id.asc" << true << 1 << 15;
        // Pages 10 to 90 are all full, so the short page is the empty one at offset 100. With the
        // five already sent after it that makes 1 + 15 = 16 requests.
        QTest::newRow("until short: whole pages") << 100 << 10 << 0 << "id.desc" << true << 1 << 16;
        // The limit bounds the read here: offsets 0, 10 and 20 cover the 25 rows, so no page is
        // sent past it.
        QTest::newRow("until short: a limit across pages") << 95 << 10 << 25 << "name.asc,id.asc" << true << 1 << 3;
        // An empty first page gives no page length to step by, so the read ends there.
        QTest::newRow("until short: nothing") << 0 << 10 << 0 << "name.asc,id.asc" << true << 0 << 1;
    }
    void executeAllPagesByIdAFewAtATime()
    {
        QFETCH(int, total);
        QFETCH(int, cap);
        QFETCH(int, limit);
        QFETCH(QString, order);
        QFETCH(bool, untilShort);
        QFETCH(int, ahead);
        QFETCH(int, requests);
        WireFixture f;
        // Captured by reference, so the test can first hold the later pages and then let them
        // pass.
        bool holdPages = true;
        f.route([&](const RecordedRequest &r) {
            const QUrlQuery q(QString::fromUtf8(r.query()));
            const int offset = q.queryItemValue("offset").toInt();
            // A request without a `limit` gets as many rows as the server's cap allows, which is
            // how the client learns the page length.
            const int asked = q.hasQueryItem("limit") ? q.queryItemValue("limit").toInt() : cap;
            // The smallest of cap, limit and remaining rows. The outer max is for offsets past the
            // end: at offset 100 of 95 rows the remainder is -5 and must become 0.
            const int n = std::max(0, std::min({cap, asked, total - offset}));
            QJsonArray rows;
            for (int i = offset; i < offset + n; ++i)
                rows.append(QJsonObject{{"id", i}});
            CannedReply reply{n < total ? 206 : 200, QJsonDocument(rows).toJson(QJsonDocument::Compact)};
            const QByteArray span = n == 0 ? "*" : QByteArray::number(offset) + '-' + QByteArray::number(offset + n - 1);
            // The total is given only to a request that asks for it. A client that relied on it in
            // the until-short mode would find a star instead.
            const bool counted = r.header("Prefer").contains("count=exact");
            reply.headers.append({"Content-Range", span + '/' + (counted ? QByteArray::number(total) : "*")});
            // The first page is answered at once, because nothing can follow until it arrives. The
            // later ones wait, so that the number on the way can be counted.
            reply.hold = holdPages && offset > 0;
            return reply;
        });
        QueryBuilder query = f.client->from(QStringLiteral("customers")).select(QStringLiteral("id"));
        const bool byId = order.startsWith("id.");
        // The id case sorts descending and the name case ascending, matching the `id.desc` and
        // `name.asc` of the table.
        query.order(byId ? QStringLiteral("id") : QStringLiteral("name"), !byId);
        if (limit)
            query.limit(limit);
        if (untilShort)
            query.pagesUntilShort();
        // The read has already begun when this returns. It goes on while the waits below run the
        // event loop.
        QCoro::Task<QList<Row>> read = query.executeAll();

        // The pages after the first wait for their answers, a few at a time.
        QTRY_COMPARE(int(f.server.requests().size()), 1 + ahead);
        // The check before this passes as soon as enough pages are out. The short wait gives a
        // page too many time to show up, and the second comparison catches it.
        QTest::qWait(20);
        QCOMPARE(int(f.server.requests().size()), 1 + ahead);
        // Cleared before the held pages are released. Their answers trigger further requests,
        // which would otherwise be held in turn with nothing left to release them.
        holdPages = false;
        f.server.releaseHeld();
        const QList<Row> rows = runTask(std::move(read));

        const int expected = limit ? std::min(limit, total) : total;
        QCOMPARE(rows.size(), expected);
        // Row `i` has id `i`, so this one check finds missing, repeated and misplaced rows, and
        // also any row kept from a page beyond the end.
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i).value("id").toInt(), i);
        // The pages after the first go out side by side, on connections of
        // their own: they may reach the server in any order.
        auto sent = f.server.requests();
        const auto offsetOf = [](const RecordedRequest &r) {
            return QUrlQuery(QString::fromUtf8(r.query())).queryItemValue("offset").toInt();
        };
        std::stable_sort(sent.begin(), sent.end(),
                         [&](const RecordedRequest &a, const RecordedRequest &b) { return offsetOf(a) < offsetOf(b); });
        QCOMPARE(int(sent.size()), requests);
        // The length of the first page: the cap, or less when the table or the limit is smaller.
        // With no rows it is 0, but then there is one request and the loop below does not use it.
        const int page = std::min({cap, total, limit ? limit : cap});
        for (int i = 0; i < sent.size(); ++i) {
            const QUrlQuery q(QString::fromUtf8(sent.at(i).query()));
            QCOMPARE(q.queryItemValue("order", QUrl::FullyDecoded), order);
            // One request at most asks for the count: the first, and only when the read relies on
            // the total.
            QCOMPARE(sent.at(i).header("Prefer").contains("count=exact"), i == 0 && !untilShort);
            if (i > 0) {
                QCOMPARE(q.queryItemValue("offset").toInt(), i * page);
                // Where the read may stop: at the limit, at the known total, or nowhere when
                // reading until a short page. The last page asks just for what is left: with 95
                // rows the one at 90 asks for 5, while until-short asks for 10.
                const int end = limit ? limit : (untilShort ? std::numeric_limits<int>::max() : total);
                QCOMPARE(q.queryItemValue("limit").toInt(), std::min(page, end - i * page));
            }
        }
    }

    // Each row is a reply from one of the services and the kind, text and code the client must
    // make of it. `versioned` adds the API version header to the reply.
    void errorTextsAreTheServersOwn_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("versioned");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");

        const int auth = int(BackendError::Kind::Auth), rest = int(BackendError::Kind::Rest),
                  storage = int(BackendError::Kind::Storage), function = int(BackendError::Kind::Function);
        QTest::newRow("wrong password") << "auth" << 400
                                        << QByteArray(R"({"code":"invalid_credentials","message":"Invalid login credentials"})")
                                        << true << auth << "Invalid login credentials" << "invalid_credentials";
        // `code` is a number here and merely repeats the status. The error code is in `error_code`
        // and the text in `msg`, so a reader that looked at `code` alone would report 422.
        QTest::newRow("legacy auth shape") << "auth" << 422
                                           << QByteArray(R"({"code":422,"error_code":"user_already_exists","msg":"User already registered"})")
                                           << false << auth << "User already registered" << "user_already_exists";
        // The third auth shape: `error` is the code and `error_description` the text.
        QTest::newRow("oauth shape") << "auth" << 400
                                     << QByteArray(R"({"error":"invalid_request","error_description":"refresh_token required"})")
                                     << false << auth << "refresh_token required" << "invalid_request";
        // `details` names the offending value. The expected text is the message alone, so that
        // value must not slip into it.
        QTest::newRow("unique violation") << "rest" << 409
                                          << QByteArray(R"({"code":"23505","details":"Key (id)=(x) already exists.","hint":null,"message":"duplicate key value violates unique constraint"})")
                                          << false << rest << "duplicate key value violates unique constraint" << "23505";
        // A body that is not JSON is named by its size, never quoted.
        QTest::newRow("text body") << "rest" << 500 << QByteArray("upstream exploded: request-secret") << false << rest
                                   << "500 Internal Server Error (33 bytes)" << "";
        QTest::newRow("proxy page") << "function" << 502
                                    << QByteArray("<html><body>Bad gateway for request-secret</body></html>") << false
                                    << function << "502 Bad Gateway (56 bytes)" << "";
        QTest::newRow("auth text body") << "auth" << 503 << QByteArray("no healthy upstream") << false << auth
                                        << "503 Service Unavailable (19 bytes)" << "";
        // With no body there is nothing to measure, so the text is the bare reason phrase, without
        // status number or size.
        QTest::newRow("empty body") << "rest" << 404 << QByteArray() << false << rest << "Not Found" << "";
        // The body claims status 409 but the reply came as 400, and 400 is what the error must
        // report. The code comes from `code`, not from `error`.
        QTest::newRow("storage duplicate") << "storage" << 400
                                           << QByteArray(R"({"statusCode":"409","code":"ResourceAlreadyExists","error":"Duplicate","message":"The resource already exists"})")
                                           << false << storage << "The resource already exists" << "ResourceAlreadyExists";
        // A function's `error` field is the text to show, not a code as in the auth shape above.
        // The code stays empty.
        QTest::newRow("function error field") << "function" << 400 << QByteArray(R"({"error":"Gmail is not connected"})")
                                              << false << function << "Gmail is not connected" << "";
    }

    void errorTextsAreTheServersOwn()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, versioned);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, code);
        WireFixture f;
        f.route([&](const RecordedRequest &) {
            CannedReply reply = CannedReply::json(status, body);
            if (versioned)
                reply.headers.emplaceBack("X-Supabase-Api-Version", "2024-01-01");
            return reply;
        });
        QString gotText, gotCode;
        int gotStatus = 0;
        std::optional<BackendError::Kind> got;
        // Each call sends the word `request-secret`: as password, column value, file name or
        // function argument. Two of the replies repeat it, and the exact comparison of the text
        // below shows that it does not come through.
        if (path == QLatin1String("auth"))
            got = errorKind(f.client->auth().signInWithPassword(QStringLiteral("a@b.c"), QStringLiteral("request-secret")),
                            &gotText, &gotCode, &gotStatus);
        else if (path == QLatin1String("rest"))
            got = errorKind(f.client->from(QStringLiteral("t")).insert(Row{{QStringLiteral("v"), QStringLiteral("request-secret")}}).execute(),
                            &gotText, &gotCode, &gotStatus);
        else if (path == QLatin1String("storage"))
            got = errorKind(f.client->storage().from(QStringLiteral("b")).upload(QStringLiteral("request-secret.png"), "x",
                                                                                 QStringLiteral("image/png")),
                            &gotText, &gotCode, &gotStatus);
        else
            got = errorKind(f.client->functions().invoke(QStringLiteral("f"), {{QStringLiteral("v"), QStringLiteral("request-secret")}}),
                            &gotText, &gotCode, &gotStatus);
        QCOMPARE(got, std::optional(BackendError::Kind(kind)));
        QCOMPARE(gotText, text);
        QCOMPARE(gotCode, code);
        // The status is the one of the HTTP reply, for every kind of error.
        QCOMPARE(gotStatus, status);
    }

    void networkFailuresHaveFixedTexts()
    {
        WireFixture f;
        // The server takes the request and closes the connection without answering, so the failure
        // comes after the URL, with the filter value in it, was sent.
        f.route([](const RecordedRequest &) { CannedReply reply; reply.close = true; return reply; });
        QString text;
        QCOMPARE(errorKind(f.client->from(QStringLiteral("t")).select().eq(QStringLiteral("name"), QStringLiteral("secret")).execute(), &text),
                 BackendError::Kind::Network);
        QVERIFY(!text.contains(QStringLiteral("secret")));
        // Now nothing listens on the port, so the connection itself fails. This case has one exact
        // text to compare with.
        f.server.stop();
        QCOMPARE(errorKind(f.client->functions().invoke(QStringLiteral("f")), &text), BackendError::Kind::Network);
        QCOMPARE(text, QStringLiteral("Connection refused"));
    }

    // `data` is the parsed body, whether it is returned or carried by the error: an object for
    // JSON, a string for text. `throws` divides the 2xx rows from the 4xx and 5xx ones.
    void functionStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QVariant>("data");
        QTest::addColumn<QString>("reason");

        QTest::newRow("200 json") << 200 << QByteArray(R"({"skipped":true})") << QByteArray("application/json") << false
                                  << QVariant(QVariantMap{{QStringLiteral("skipped"), true}}) << "OK";
        QTest::newRow("200 text") << 200 << QByteArray("plain words") << QByteArray("text/plain") << false
                                  << QVariant(QStringLiteral("plain words")) << "OK";
        QTest::newRow("201 returned") << 201 << QByteArray(R"({"id":"x"})") << QByteArray("application/json") << false
                                      << QVariant(QVariantMap{{QStringLiteral("id"), QStringLiteral("x")}}) << "Created";
        // No body and no content type: the data is an empty string and the call still succeeds.
        QTest::newRow("204 returned") << 204 << QByteArray() << QByteArray() << false << QVariant(QString()) << "No Content";
        QTest::newRow("400 raises") << 400 << QByteArray(R"({"error":"Missing conversationId"})")
                                    << QByteArray("application/json") << true
                                    << QVariant(QVariantMap{{QStringLiteral("error"), QStringLiteral("Missing conversationId")}})
                                    << "Bad Request";
        QTest::newRow("500 raises") << 500 << QByteArray(R"({"error":"AI provider down"})")
                                    << QByteArray("application/json") << true
                                    << QVariant(QVariantMap{{QStringLiteral("error"), QStringLiteral("AI provider down")}})
                                    << "Internal Server Error";
    }

    void functionStatuses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, throws);
        QFETCH(QVariant, data);
        QFETCH(QString, reason);
        WireFixture f;
        f.route([&](const RecordedRequest &) { return CannedReply{status, body, contentType}; });
        // The keys are out of alphabetical order on purpose. This builder has to keep the order
        // given, unlike a Row, and the body comparison at the end would show any sorting.
        const JsonObjectBuilder request{{QStringLiteral("zeta"), 1},
                                        {QStringLiteral("alpha"), QStringLiteral("two")},
                                        {QStringLiteral("mid"), QVariantList{true, QVariant()}}};
        if (throws) {
            try {
                runTask(f.client->functions().invoke(QStringLiteral("generate_ai2"), request));
                // Reached when the call returns normally. An error of another type is not caught
                // here and fails the test as well.
                QFAIL("no error");
            } catch (const FunctionError &error) {
                QCOMPARE(error.status(), status);
                QCOMPARE(error.body(), data);
                QCOMPARE(error.reasonPhrase(), reason);
                // The error carries the body twice: parsed, for reading fields, and as the bytes
                // received.
                QCOMPARE(error.rawBody(), body);
            }
        } else {
            const FunctionResponse response = runTask(f.client->functions().invoke(QStringLiteral("generate_ai2"), request));
            QCOMPARE(response.status, status);
            QCOMPARE(response.data, data);
            QCOMPARE(response.reasonPhrase, reason);
        }
        const RecordedRequest sent = f.server.requests().last();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.body, QByteArray(R"({"zeta":1,"alpha":"two","mid":[true,null]})"));
    }

    void storageUploadAndPublicUrl()
    {
        WireFixture f;
        f.route([](const RecordedRequest &) { return CannedReply::json(200, R"({"Key":"social-images/u1/a b.png","Id":"x"})"); });
        // The path has a leading, a doubled and a trailing slash. All three must go, leaving `u1/a
        // b.png`, while the slash between folder and file stays.
        const QString key = runTask(f.client->storage().from(QStringLiteral("social-images"))
                                        .upload(QStringLiteral("/u1//a b.png/"), "bytes", QStringLiteral("image/png"), true));
        // This is the `Key` of the server's reply, bucket name included, with the space not
        // encoded.
        QCOMPARE(key, QStringLiteral("social-images/u1/a b.png"));
        const RecordedRequest sent = f.server.requests().last();
        QCOMPARE(sent.target, QByteArray("/storage/v1/object/social-images/u1/a%20b.png"));
        // Comes from the last argument of `upload`, the `true` above.
        QCOMPARE(sent.header("x-upsert"), QByteArray("true"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("image/png"));
        QCOMPARE(sent.body, QByteArray("bytes"));
        // Built without awaiting a task. It differs from the upload address by the `public` part,
        // and the space is encoded in the same way.
        QCOMPARE(f.client->storage().from(QStringLiteral("social-images")).publicUrl(QStringLiteral("u1/a b.png")).toString(QUrl::FullyEncoded),
                 f.server.url().toString() + QStringLiteral("/storage/v1/object/public/social-images/u1/a%20b.png"));
    }

    void signUpSendsAPkceChallenge_data()
    {
        QTest::addColumn<bool>("withSession");
        QTest::newRow("address confirmed by the project") << true;
        QTest::newRow("confirmation e-mail pending") << false;
    }

    void signUpSendsAPkceChallenge()
    {
        QFETCH(bool, withSession);
        WireFixture f;
        QString verifier;
        f.route([&](const RecordedRequest &) {
            // Read while the server handles the request, so it is filled only if the client stored
            // the verifier before sending. The checks on it below would fail if it were stored
            // later.
            verifier = f.secrets.values().value(QStringLiteral("supabase_session-code-verifier"));
            // The two replies differ in shape: a session with the user inside it, or the user
            // object on its own. The client must find the user in both.
            return CannedReply::json(200, withSession ? sessionBody(QStringLiteral("a"), QStringLiteral("r"))
                                                      : json::write(userObject(QStringLiteral("new-user"))));
        });
        const AuthResponse response = runTask(f.client->auth().signUp(
            QStringLiteral("new@example.com"), QStringLiteral("pw"), {{QStringLiteral("full_name"), QStringLiteral("Ann")}}));

        const QVariantMap body = f.server.requests().last().json();
        QCOMPARE(body.value(QStringLiteral("email")).toString(), QStringLiteral("new@example.com"));
        QCOMPARE(body.value(QStringLiteral("data")).toMap().value(QStringLiteral("full_name")).toString(), QStringLiteral("Ann"));
        QCOMPARE(body.value(QStringLiteral("code_challenge_method")).toString(), QStringLiteral("s256"));
        // PKCE asks for a verifier of at least 43 characters.
        QVERIFY(verifier.size() >= 43);
        // Works out the challenge independently: SHA-256 of the verifier, in URL-safe base64
        // without padding. Plain base64 could contain `+`, `/` or `=` and would not match.
        const QByteArray challenge = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        QCOMPARE(body.value(QStringLiteral("code_challenge")).toString(), QString::fromLatin1(challenge));

        QCOMPARE(response.session.has_value(), withSession);
        QCOMPARE(f.client->auth().currentSession().has_value(), withSession);
        QCOMPARE(response.user->id, withSession ? QStringLiteral("user-1") : QStringLiteral("new-user"));
        // A session that came at once leaves no verifier behind.
        QCOMPARE(f.secrets.values().contains(QStringLiteral("supabase_session-code-verifier")), !withSession);
    }

    // A caller may outlive the client it called through. Destroying the client
    // ends every waiting call with the client-closed error, whether it waits on a
    // session refresh or on its own request: no crash, no hang, no frame left behind.
    void destroyingTheClientEndsEveryWaitingCall_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("onRefresh"); // false: its own request is in flight
        // Five kinds in two situations each. A refresh gets a single row, added below, because the
        // request it waits on is itself the refresh.
        for (const char *kind : {"function after refresh", "function", "table", "storage", "user"}) {
            QTest::addRow("%s, in flight", kind) << QString::fromLatin1(kind) << false;
            QTest::addRow("%s, waiting on a refresh", kind) << QString::fromLatin1(kind) << true;
        }
        QTest::newRow("refresh, in flight") << "refresh" << true;
    }
    void destroyingTheClientEndsEveryWaitingCall()
    {
        QFETCH(QString, kind);
        QFETCH(bool, onRefresh);
        WireFixture f;
        // Short-lived, so that the clock can expire it: every call then refreshes first.
        f.signIn(QStringLiteral("access-1"), QStringLiteral("refresh-1"), 30);
        f.route([&](const RecordedRequest &r) {
            const bool refresh = r.path() == QLatin1String("/auth/v1/token");
            CannedReply reply = CannedReply::json(200, refresh ? sessionBody(QStringLiteral("access-2"), QStringLiteral("refresh-2"))
                                                               : QByteArray("{}"));
            // Holds one sort of request and lets the other through. With `onRefresh` the refresh
            // hangs. Without it a refresh is answered at once, so `invokeAfterRefresh` gets past
            // it and hangs on the function request.
            reply.hold = refresh == onRefresh;
            return reply;
        });
        if (onRefresh && kind != QLatin1String("refresh")) {
            // One second past the 30 s lifetime, so the token has expired and the call started
            // below cannot go out with it.
            f.clock.advance(31s); // the automatic refresh starts and is held
            QTRY_COMPARE(f.server.heldCount(), 1);
        }
        QCoro::Task<> call = startCall(kind, *f.client);
        // In the waiting rows the count was already 1 and must still be 1: the call joined the
        // refresh under way and sent nothing itself. In the other rows this is the call's own
        // request.
        QTRY_COMPARE(f.server.heldCount(), 1);
        QVERIFY(!call.isReady());

        f.client.reset();
        // The held reply is never released, so destroying the client is the only thing that can
        // end the call.
        QTRY_VERIFY(call.isReady());
        try {
            // The task is already finished, so this just hands over its result, which has to be
            // the exception.
            runTask(std::move(call));
            QFAIL("the call succeeded");
        } catch (const NetworkError &error) {
            QCOMPARE(error.text(), QString::fromLatin1(backendtext::clientClosed));
        }
        if (onRefresh && kind != QLatin1String("refresh"))
            QCOMPARE(f.server.requests().size(), 2); // the sign-in and the refresh: the call itself never went
    }

    void concurrentRefreshesShareOneRequest()
    {
        WireFixture f;
        f.signIn();
        f.route([](const RecordedRequest &) {
            CannedReply reply = CannedReply::json(200, sessionBody(QStringLiteral("access-2"), QStringLiteral("refresh-2")));
            reply.hold = true;
            return reply;
        });
        QList<AuthState> states;
        auto subscription = f.client->auth().onAuthStateChange().listen([&](const AuthState &s) { states << s; });

        std::vector<QCoro::Task<Session>> callers;
        // All ten calls start before any reply can arrive, so the later nine find a refresh
        // already running.
        for (int i = 0; i < 10; ++i)
            callers.push_back(f.client->auth().refreshSession());
        QTRY_COMPARE(f.server.heldCount(), 1);
        f.server.releaseHeld();
        const QList<Session> sessions = runTask(awaitAll(std::move(callers)));

        QCOMPARE(refreshRequests(f.server), 1);
        // The old refresh token is the one sent, and a single time. A second request with it could
        // be refused as already used.
        QCOMPARE(f.server.requests().last().body, QByteArray(R"({"refresh_token":"refresh-1"})"));
        QCOMPARE(f.server.requests().last().query(), QByteArray("grant_type=refresh_token"));
        for (const Session &session : sessions)
            QCOMPARE(session.accessToken, QStringLiteral("access-2"));
        // The new refresh token must also reach the store; otherwise the next start would restore
        // the old one.
        QVERIFY(f.secrets.values().value(QStringLiteral("supabase_session")).contains(QStringLiteral("refresh-2")));
        // The listener was added after the sign-in, so `SignedIn` is the replayed current state.
        // Ten callers then lead to a single `TokenRefreshed`.
        QCOMPARE(eventsOf(states), (QList{AuthChangeEvent::SignedIn, AuthChangeEvent::TokenRefreshed}));
    }

    // The refresh is due one minute before expiry, 3600 - 60 = 3540. A token of 30 s has no minute
    // to spare, so half its life is used: 15.
    void autoRefreshRunsAheadOfExpiry_data()
    {
        QTest::addColumn<int>("lifetime");
        QTest::addColumn<int>("refreshAfter");
        QTest::newRow("an hour: a minute before") << 3600 << 3540;
        QTest::newRow("short-lived: at half-time") << 30 << 15;
    }

    void autoRefreshRunsAheadOfExpiry()
    {
        QFETCH(int, lifetime);
        QFETCH(int, refreshAfter);
        WireFixture f;
        f.signIn(QStringLiteral("access-1"), QStringLiteral("refresh-1"), lifetime);
        f.route([&](const RecordedRequest &) {
            return CannedReply::json(200, sessionBody(QStringLiteral("access-2"), QStringLiteral("refresh-2"), lifetime));
        });
        const QDateTime signedInAt = f.clock.now();
        // One timer must be pending, not several: a leftover one would refresh the same session
        // twice.
        QCOMPARE(f.clock.pendingCount(), 1);
        QCOMPARE(f.clock.nextDue(), signedInAt.addSecs(refreshAfter));
        f.clock.advance(std::chrono::seconds(refreshAfter));
        QTRY_COMPARE(f.client->auth().currentSession()->accessToken, QStringLiteral("access-2"));
        QCOMPARE(refreshRequests(f.server), 1);
        // The next one is planned from the new token.
        QCOMPARE(f.clock.nextDue(), signedInAt.addSecs(2 * refreshAfter));
    }

    // `secondsLeft` places the stored token's expiry relative to the clock, and a negative value
    // means it has passed. `refreshed` and `kept` say which token is in use afterwards and whether
    // there is a session at all.
    void restoreOnInitialize_data()
    {
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<int>("refreshStatus"); // 0: the server cannot be reached
        QTest::addColumn<int>("userStatus");    // the auth server's answer on the restored token
        QTest::addColumn<bool>("refreshed");
        QTest::addColumn<bool>("kept");

        QTest::newRow("fresh: used as it is") << 3000 << 200 << 200 << false << true;
        // The token is still valid for 30 s, but too close to its end to be used as it is.
        QTest::newRow("nearly expired: refreshed") << 30 << 200 << 200 << true << true;
        QTest::newRow("expired: refreshed") << -600 << 200 << 200 << true << true;
        QTest::newRow("refused: dropped") << -600 << 400 << 200 << false << false;
        // An expired session survives a network failure, as only an answer from the server can
        // show that it is no longer good. The last part of the test brings the server back.
        QTest::newRow("unreachable: kept") << -600 << 0 << 200 << false << true;
        // Signed by another project or revoked: one refresh decides.
        QTest::newRow("token refused: refreshed") << 3000 << 200 << 403 << true << true;
        QTest::newRow("token refused, refresh refused: dropped") << 3000 << 400 << 401 << false << false;
        // A 500 says nothing about the token, so no refresh should be tried. The row would show
        // one: the refresh is set to be refused, and the session would then be dropped.
        QTest::newRow("auth server fault: kept") << 3000 << 400 << 500 << false << true;
    }

    void restoreOnInitialize()
    {
        QFETCH(int, secondsLeft);
        QFETCH(int, refreshStatus);
        QFETCH(int, userStatus);
        QFETCH(bool, refreshed);
        QFETCH(bool, kept);
        WireFixture f;
        Session stored = *Session::fromResponse(json::parse(sessionBody(QStringLiteral("old"), QStringLiteral("refresh-old"))).toMap(),
                                                f.clock.nowMs());
        // The expiry is kept in seconds while the clock gives milliseconds. This replaces the
        // value that came from the reply body.
        stored.expiresAt = f.clock.nowMs() / 1000 + secondsLeft;
        // The session has to be in the store before `initialize()` runs, since that is where it is
        // picked up.
        runTask(f.secrets.write(QStringLiteral("supabase_session"), QString::fromUtf8(stored.toStored())));
        f.route([&](const RecordedRequest &r) {
            if (r.path() == QLatin1String("/auth/v1/user"))
                return userStatus == 200 ? CannedReply::json(200, json::write(userObject(QStringLiteral("user-1"))))
                                         : CannedReply::json(userStatus, R"({"code":"bad_jwt","message":"invalid JWT"})");
            if (refreshStatus == 400)
                return CannedReply::json(400, R"({"code":"refresh_token_already_used","message":"Invalid Refresh Token: Already Used"})");
            return CannedReply::json(200, sessionBody(QStringLiteral("new"), QStringLiteral("refresh-new")));
        });
        // Remembered so that the server can come back on the same port; the client keeps the
        // address it was created with.
        const quint16 port = f.server.serverPort();
        auto client = f.makeClient();
        if (refreshStatus == 0)
            f.server.stop();

        QList<AuthState> states;
        auto subscription = client->auth().onAuthStateChange().listen([&](const AuthState &s) { states << s; });
        runTask(client->initialize());
        // Runs the event loop once, as auth events are delivered from it and not inside the call.
        QTest::qWait(0);

        // One event in every row. A refresh made during the start does not show up as a separate
        // `TokenRefreshed`; listeners just see the outcome.
        QCOMPARE(eventsOf(states), QList{AuthChangeEvent::InitialSession});
        QCOMPARE(states.first().session.has_value(), kept);
        QCOMPARE(client->auth().currentSession().has_value(), kept);
        if (kept)
            QCOMPARE(client->auth().currentSession()->accessToken, refreshed ? QStringLiteral("new") : QStringLiteral("old"));
        // Store and memory must agree: a dropped session is deleted from the store too, or the
        // next start would try it again.
        QCOMPARE(f.secrets.values().contains(QStringLiteral("supabase_session")), kept);

        if (refreshStatus == 0) {
            // Back online: the retry a second later goes through.
            QVERIFY(f.server.start(port));
            f.clock.advance(1s);
            QTRY_COMPARE(client->auth().currentSession()->accessToken, QStringLiteral("new"));
            QVERIFY(f.secrets.values().value(QStringLiteral("supabase_session")).contains(QStringLiteral("refresh-new")));
            QCOMPARE(eventsOf(states).last(), AuthChangeEvent::TokenRefreshed);
        }
    }

    void refusedRefreshSignsOut()
    {
        WireFixture f;
        f.signIn();
        f.route([](const RecordedRequest &) {
            return CannedReply::json(400, R"({"code":"refresh_token_not_found","message":"Invalid Refresh Token: Refresh Token Not Found"})");
        });
        QList<AuthState> states;
        auto subscription = f.client->auth().onAuthStateChange().listen([&](const AuthState &s) { states << s; });
        QString text;
        QCOMPARE(errorKind(f.client->auth().refreshSession(), &text), BackendError::Kind::Auth);
        QCOMPARE(text, QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
        QVERIFY(!f.client->auth().currentSession());
        // Waited for, not compared at once, because the entry may leave the store a little after
        // the error reaches the caller.
        QTRY_VERIFY(!f.secrets.values().contains(QStringLiteral("supabase_session")));
        QCOMPARE(eventsOf(states), (QList{AuthChangeEvent::SignedIn, AuthChangeEvent::SignedOut}));
        // Nothing is left to refresh.
        QCOMPARE(errorKind(f.client->auth().refreshSession(), &text), BackendError::Kind::Auth);
        // The route would still answer with the "Not Found" text, so this different text shows
        // that the client refused by itself, without using the reply.
        QCOMPARE(text, QStringLiteral("Auth session missing!"));
    }

    void signOut_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("server answers") << true;
        QTest::newRow("server unreachable") << false;
    }

    void signOut()
    {
        QFETCH(bool, reachable);
        WireFixture f;
        f.signIn();
        f.route([](const RecordedRequest &) { return CannedReply{204}; });
        if (!reachable)
            f.server.stop();
        QList<AuthState> states;
        auto subscription = f.client->auth().onAuthStateChange().listen([&](const AuthState &s) { states << s; });
        // Lets the replayed `SignedIn` arrive first. If the sign-out came before it, the listener
        // would be given the later state and the sequence below would not hold.
        QTRY_COMPARE(states.size(), 1);
        // Must not throw in either row: a server that cannot be reached does not stop the user
        // from signing out on this device.
        runTask(f.client->auth().signOut());

        QVERIFY(!f.client->auth().currentSession());
        QVERIFY(!f.secrets.values().contains(QStringLiteral("supabase_session")));
        QCOMPARE(eventsOf(states), (QList{AuthChangeEvent::SignedIn, AuthChangeEvent::SignedOut}));
        QVERIFY(!states.last().session);
        if (reachable) {
            const RecordedRequest logout = f.server.requests().last();
            QCOMPARE(logout.path(), QStringLiteral("/auth/v1/logout"));
            QCOMPARE(logout.query(), QByteArray("scope=local"));
            // The logout request still needs the token of the session being ended, so the token
            // must be read before the session is cleared.
            QCOMPARE(logout.header("Authorization"), QByteArray("Bearer access-1"));
        }
    }

    void authEventsReplayTheCurrentStateToEachSubscriber()
    {
        WireFixture f;
        f.route([](const RecordedRequest &request) {
            if (request.path() == QLatin1String("/auth/v1/user"))
                return CannedReply::json(200, json::write(userObject()));
            return CannedReply::json(200, sessionBody(QStringLiteral("access-2"), QStringLiteral("refresh-2")));
        });
        QList<AuthState> early;
        auto first = f.client->auth().onAuthStateChange().listen([&](const AuthState &s) { early << s; });
        runTask(f.client->initialize());
        QTest::qWait(0);
        QCOMPARE(eventsOf(early), QList{AuthChangeEvent::InitialSession}); // once, not twice

        f.signIn();
        // Only the middle attribute is set. The two empty ones must be left out of the body, not
        // sent as null.
        runTask(f.client->auth().updateUser(UserAttributes{std::nullopt, QStringLiteral("new-password"), std::nullopt}));
        QCOMPARE(f.server.requests().last().method, QByteArray("PUT"));
        QCOMPARE(f.server.requests().last().body, QByteArray(R"({"password":"new-password"})"));

        QList<AuthState> late;
        auto second = f.client->auth().onAuthStateChange().listen([&](const AuthState &s) { late << s; });
        QVERIFY(late.isEmpty()); // delivered from the event loop, not inside listen()
        QTRY_COMPARE(late.size(), 1);
        // A late subscriber gets the latest event alone, not the three that came before it
        // subscribed.
        QCOMPARE(late.first().event, AuthChangeEvent::UserUpdated);
        QCOMPARE(late.first().session->accessToken, QStringLiteral("access-1"));
        QCOMPARE(eventsOf(early), (QList{AuthChangeEvent::InitialSession, AuthChangeEvent::SignedIn,
                                         AuthChangeEvent::UserUpdated}));

        // After this the refresh below reaches `early` but not `late`, whose size stays at 1.
        second.cancel();
        runTask(f.client->auth().refreshSession());
        QCOMPARE(late.size(), 1);
        QCOMPARE(early.last().event, AuthChangeEvent::TokenRefreshed);
    }
};

// The class has Q_OBJECT in a .cpp, so its moc output must be included at the end of this same
// file; the class definition has to come before it.
VORMELD_TEST_GUILESS_MAIN(TestBackendWire)
#include "tst_backend_wire.moc"
