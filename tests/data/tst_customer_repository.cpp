// The customer repository: each request as it goes on the wire (table, filters,
// order, the escaping of search values, the cascade's steps in order) against a
// recording server, and what the same calls find and change in the local backend.

#include "data/repositories/customer_repository.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/wire_helpers.h"
#include "platform/format/date_format.h"
#include "repository_harness.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;
using namespace vormeld;
using namespace vormeld::test;

namespace {

using Query = QList<std::pair<QString, QString>>;
using Call = std::function<QCoro::Task<>(const CustomerRepository &)>;

// One request the cascade is expected to send, checked against the recorded request at the same
// position. The table is given without the /rest/v1/ prefix, which the test adds. DELETE and GET
// steps leave the body empty, so theirs is not checked.
struct Step
{
    QByteArray method;
    QString table;
    Query query;
    QVariantMap body; // compared when not empty
};

const QString customerId = QStringLiteral("c0000000-0000-4000-8000-000000000001");

// Drops the result, so that calls returning a row and calls returning a list both fit the one Call
// signature. The task is taken by value and so lives in the coroutine frame until its await has
// finished; a reference could outlive the temporary passed in.
template<typename T>
QCoro::Task<> discard(QCoro::Task<T> task)
{
    co_await std::move(task);
}

QString text(const char *s) { return QString::fromUtf8(s); }

// A repository over a signed-in client of the recording server that answers
// every request with an empty list (or one row for single()).
struct Wire
{
    // Declared before the repository, so it is built first and destroyed last: the repository is
    // made from this fixture's client and clock.
    WireFixture f;
    std::unique_ptr<CustomerRepository> repository;

    Wire()
    {
        f.signIn();
        // Drops whatever signing in sent, so the counts in the tests cover the repository's own
        // requests and nothing else.
        f.server.clearRequests();
        f.route([](const RecordedRequest &request) {
            // This Accept value is how a PostgREST client asks for one bare object instead of an
            // array. The reply has to have the matching shape, or calls that expect a single row
            // could not read it.
            const bool single = request.header("Accept") == "application/vnd.pgrst.object+json";
            return CannedReply::json(200, single ? R"({"id":"x"})" : "[]");
        });
        repository = std::make_unique<CustomerRepository>(*f.client, f.clock);
    }
    const QList<RecordedRequest> &requests() const { return f.server.requests(); }
};

// A valid-looking id that differs in its last group: n is written in decimal and padded with zeros
// to 12 digits, so uuid(2) ends in 000000000002. A positive int has at most 10 digits and so
// always fits.
QString uuid(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

} // namespace

// QTest keeps column values as variants, so both types have to be known to the meta-type system.
// The macro must stand at global scope, outside the unnamed namespace, and before the first
// addColumn that uses the type.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(vormeld::CustomerFields)

class TestCustomerRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---- On the wire

    void readsAskForTheirFiltersAndOrder_data()
    {
        // The row carries the call itself as a closure, so a single test body can run repository
        // methods that differ in arguments and in result type.
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Query>("query");
        const QString id = customerId;
        QTest::newRow("customer") << Call([id](const CustomerRepository &r) { return discard(r.fetchCustomer(id)); })
                                  << "/rest/v1/customers" << Query{{"select", "*"}, {"id", "eq." + id}};
        // The id after the name settles the order of customers with equal names, so repeated reads
        // list them alike. The conversations, appointments, invoices and posts below use the same
        // tie-breaker behind their dates.
        QTest::newRow("members") << Call([id](const CustomerRepository &r) { return discard(r.fetchCompanyMembers(id)); })
                                 << "/rest/v1/customers"
                                 << Query{{"select", "*"}, {"company_id", "eq." + id}, {"order", "name.asc,id.asc"}};
        QTest::newRow("conversations")
            << Call([id](const CustomerRepository &r) { return discard(r.fetchConversationsForCustomer(id)); })
            << "/rest/v1/conversations"
            << Query{{"select", "*"}, {"customer_id", "eq." + id}, {"order", "created_at.desc,id.asc"}};
        QTest::newRow("appointments")
            << Call([id](const CustomerRepository &r) { return discard(r.fetchAppointmentsForCustomer(id)); })
            << "/rest/v1/appointments"
            << Query{{"select", "*"}, {"customer_id", "eq." + id}, {"order", "start_time.desc,id.asc"}};
        // Invoices are read with a fixed set of columns rather than with *, so a column that is
        // newly needed has to be added to the repository's list and to this one.
        QTest::newRow("invoices")
            << Call([id](const CustomerRepository &r) { return discard(r.fetchInvoicesForCustomer(id)); })
            << "/rest/v1/invoices"
            << Query{{"select", "id,invoice_number,status,issue_date,due_date,customer_name"},
                     {"customer_id", "eq." + id},
                     {"order", "issue_date.desc,id.asc"}};
        // The name is searched as given, with its outer blanks. Each of %, _ and the backslash
        // gets a backslash in front, so the pattern treats it as an ordinary character; the
        // unescaped * at both ends are PostgREST's wildcards and make it a containment search.
        QTest::newRow("posts, name untrimmed and escaped")
            << Call([](const CustomerRepository &r) { return discard(r.fetchSocialPostsForCustomer(text(" 50%_off\\ "))); })
            << "/rest/v1/social_posts"
            << Query{{"select", "id,platform,topic,content,status,created_at"},
                     {"user_id", "eq.user-1"},
                     {"topic", text("ilike.* 50\\%\\_off\\\\ *")},
                     {"order", "created_at.desc,id.asc"}};
        const QString threadColumns = QStringLiteral("id,subject,snippet,from_email,received_at,is_read");
        // Two layers of escaping meet here. The pattern layer turns john_doe into john\_doe; the
        // value then stands in double quotes inside the or=(...) list, where a backslash has to be
        // doubled, which gives john\\_doe on the wire.
        QTest::newRow("threads, like characters escaped")
            << Call([](const CustomerRepository &r) { return discard(r.fetchEmailsForCustomer(text("john_doe@x.com"))); })
            << "/rest/v1/gmail_threads"
            << Query{{"select", threadColumns},
                     {"user_id", "eq.user-1"},
                     {"or", text("(from_email.ilike.\"*john\\\\_doe@x.com*\",to_email.ilike.\"*john\\\\_doe@x.com*\")")},
                     {"order", "received_at.desc"},
                     {"limit", "30"}};
        // Unquoted, the comma would end the condition and the parenthesis would close the or list.
        // Inside the double quotes both are plain text, and only the quote in the address needs a
        // backslash of its own.
        QTest::newRow("threads, grammar characters quoted")
            << Call([](const CustomerRepository &r) { return discard(r.fetchEmailsForCustomer(text("a\"b,c)d@x.com"))); })
            << "/rest/v1/gmail_threads"
            << Query{{"select", threadColumns},
                     {"user_id", "eq.user-1"},
                     {"or", text("(from_email.ilike.\"*a\\\"b,c)d@x.com*\",to_email.ilike.\"*a\\\"b,c)d@x.com*\")")},
                     {"order", "received_at.desc"},
                     {"limit", "30"}};
    }

    // Runs one row against a fresh server. Query is a list of pairs, not a map, so the parameters
    // must also come in the expected order.
    void readsAskForTheirFiltersAndOrder()
    {
        QFETCH(Call, call);
        QFETCH(QString, path);
        QFETCH(Query, query);
        Wire w;
        runTask(call(*w.repository));
        // Comes first because a failed QCOMPARE leaves the test: the first() calls below need a
        // request to be there. It also shows that the call sent no second request.
        QCOMPARE(w.requests().size(), 1);
        QCOMPARE(w.requests().first().method, QByteArray("GET"));
        QCOMPARE(w.requests().first().path(), path);
        QCOMPARE(decodedQuery(w.requests().first().query()), query);
    }

    // An empty value would give the pattern **, which matches any text, so a customer without a
    // name or address would seem to own every post or thread of the user.
    void blankSearchesSendNothing_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral(" \t ");
    }

    void blankSearchesSendNothing()
    {
        QFETCH(QString, value);
        Wire w;
        QVERIFY(runTask(w.repository->fetchSocialPostsForCustomer(value)).isEmpty());
        QVERIFY(runTask(w.repository->fetchEmailsForCustomer(value)).isEmpty());
        // This is the check that counts. The server answers any request with an empty list, so the
        // two empty results above would also come out if the blank searches had been sent.
        QVERIFY(w.requests().isEmpty());
    }

    // The two searches treat failure differently. The thread search swallows the error, and its
    // caller cannot tell a failed search from one without matches; the post search throws a
    // RestError carrying the server's message.
    void threadFailuresGiveAnEmptyListButPostFailuresReachTheCaller()
    {
        Wire w;
        w.f.route([](const RecordedRequest &) {
            return CannedReply::json(500, R"({"code":"XX000","message":"backend down"})");
        });
        QVERIFY(runTask(w.repository->fetchEmailsForCustomer(QStringLiteral("ann@x.com"))).isEmpty());
        try {
            runTask(w.repository->fetchSocialPostsForCustomer(QStringLiteral("Ann")));
            QFAIL("the failed query did not fail");
        } catch (const RestError &error) {
            QCOMPARE(error.text(), QStringLiteral("backend down"));
        }
        // One request for each call: neither search tries again after the 500.
        QCOMPARE(w.requests().size(), 2);
    }

    void signedOutCallsFailOrFindNothing()
    {
        // The bare fixture is used instead of Wire, whose constructor signs in.
        WireFixture f;
        f.route([](const RecordedRequest &) { return CannedReply::json(200, "[]"); });
        const CustomerRepository repository(*f.client, f.clock);
        // Takes a plain callable so that both kinds of call fit: the subscription, which has to
        // throw from the call itself, and the coroutines, whose exception comes out when runTask
        // waits for them.
        const auto expectNotSignedIn = [](const std::function<void()> &call) {
            try {
                call();
                QFAIL("the call did not fail");
            } catch (const AppException &error) {
                QCOMPARE(error.text(), QStringLiteral("Exception: Not signed in"));
            }
        };
        expectNotSignedIn([&] { (void)repository.subscribeToCustomers(); });
        expectNotSignedIn([&] { runTask(repository.createCustomer({.name = QStringLiteral("Ann")})); });
        expectNotSignedIn([&] { runTask(repository.fetchSocialPostsForCustomer(QStringLiteral("Ann"))); });
        // The thread search gives an empty list here too, where the post search above throws.
        // Signed out or failed, it reports nothing to its caller.
        QVERIFY(runTask(repository.fetchEmailsForCustomer(QStringLiteral("ann@x.com"))).isEmpty());
        // The server would have answered with 200, so the failures above come from the client
        // side, before anything is sent.
        QVERIFY(f.server.requests().isEmpty());
    }

    // The exact columns of the two writes: which are sent, and as what.
    void writesSendExactlyTheirColumns_data()
    {
        QTest::addColumn<bool>("create");
        QTest::addColumn<CustomerFields>("fields");
        // Used only by the update rows: createCustomer takes no such argument, so the create rows
        // just pass false.
        QTest::addColumn<bool>("clearBirthday");
        QTest::addColumn<QVariantMap>("body");
        const QVariant null = QVariant::fromValue(nullptr); // JSON null as the body reads back
        // The seven columns a create sends in every case. E-mail, phone, notes and company go as
        // null when not given, while the other details, such as city or tags, are left out of the
        // body altogether.
        const QVariantMap base{{"user_id", "user-1"}, {"name", "Ann"}, {"email", null}, {"phone", null},
                               {"notes", null},       {"is_company", false}, {"company_id", null}};
        QTest::newRow("create, nothing optional") << true << CustomerFields{.name = "Ann"} << false << base;

        QVariantMap member = base;
        // Inserting a map overwrites the keys that are already there, so the nulls of the base
        // give way to these values and the rest of the base stays.
        member.insert({{"email", "m@x.com"}, {"notes", "Manager"}, {"company_id", customerId}});
        QTest::newRow("create, a company member")
            << true << CustomerFields{.name = "Ann", .email = "m@x.com", .notes = "Manager", .companyId = customerId}
            << false << member;

        QVariantMap full = base;
        // Details that are given join the base columns. An empty source is sent as an empty string
        // here, whereas an update turns an empty detail into null, as the last row of this table
        // shows for the website. The birthday goes as a plain date without a time.
        full.insert({{"is_company", true}, {"city", "Gent"}, {"website", "x.example"}, {"tags", "vip, roof"},
                     {"source", ""}, {"birthday", "1990-05-03"}});
        QTest::newRow("create, some details")
            << true
            << CustomerFields{.name = "Ann", .isCompany = true, .city = "Gent", .website = "x.example",
                              .birthday = QDate(1990, 5, 3), .tags = "vip, roof", .source = ""}
            << false << full;

        // An update sends the detail columns even when nothing is given for them, and then as
        // null. A caller that passes only a new name therefore clears the address, website, tags,
        // source and birthday, and has to pass the current values to keep them.
        const QVariantMap cleared{{"updated_at", "2026-01-05T09:00:00.000Z"},
                                  {"name", "Ann"},
                                  {"is_company", false},
                                  {"address_line1", null}, {"address_line2", null}, {"city", null},
                                  {"state_province", null}, {"postal_code", null}, {"country", null},
                                  {"website", null}, {"secondary_email", null}, {"secondary_phone", null},
                                  {"tags", null}, {"source", null}, {"birthday", null}};
        // The clear flag wins over a birthday given in the same call: 1990-05-03 goes in and null
        // is sent. The company id is given as well but is not among the columns, so this call does
        // not move a customer to another company.
        QTest::newRow("update, nothing given: e-mail, phone and notes untouched")
            << false << CustomerFields{.name = "Ann", .companyId = customerId, .birthday = QDate(1990, 5, 3)}
            << true << cleared;

        QVariantMap given = cleared;
        // For e-mail, phone and notes, not given and blank are different things: not given leaves
        // the column out, while a blank value sends null and erases it. The birthday is sent as
        // given because the clear flag is false.
        given.insert({{"email", "a@x.com"}, {"phone", null}, {"notes", null}, {"city", "Gent"}, {"website", null},
                      {"birthday", "2000-12-31"}});
        QTest::newRow("update, given and blanked")
            << false
            << CustomerFields{.name = "Ann", .email = "a@x.com", .phone = "", .notes = "", .city = "Gent",
                              .website = "", .birthday = QDate(2000, 12, 31)}
            << false << given;
    }

    // The create asks for the new row back with select=*; the update only names its row by id and
    // asks for nothing in return.
    void writesSendExactlyTheirColumns()
    {
        QFETCH(bool, create);
        QFETCH(CustomerFields, fields);
        QFETCH(bool, clearBirthday);
        QFETCH(QVariantMap, body);
        Wire w;
        if (create)
            runTask(w.repository->createCustomer(fields));
        else
            runTask(w.repository->updateCustomer(customerId, fields, clearBirthday));
        QCOMPARE(w.requests().size(), 1);
        const RecordedRequest &request = w.requests().first();
        QCOMPARE(request.method, create ? QByteArray("POST") : QByteArray("PATCH"));
        QCOMPARE(request.path(), QStringLiteral("/rest/v1/customers"));
        const Query query = create ? Query{{"select", "*"}} : Query{{"id", "eq." + customerId}};
        QCOMPARE(decodedQuery(request.query()), query);
        // Whole maps are compared, so a column too many fails just as a missing one does.
        QCOMPARE(request.json(), body);
    }

    // Every step waits for the one before; a refused step ends the cascade there.
    void cascadeRunsItsStepsInOrder_data()
    {
        QTest::addColumn<bool>("withConversations");
        // The number counts the requests of the run with conversations, where the drafts are step
        // 3 and the appointments step 6. A refused request was still sent, so the count in the
        // next column includes it.
        QTest::addColumn<int>("refusedStep"); // 1-based; 0 = none
        QTest::addColumn<int>("sent");
        QTest::newRow("with conversations") << true << 0 << 8;
        QTest::newRow("without conversations") << false << 0 << 6;
        QTest::newRow("drafts refused") << true << 3 << 3;
        QTest::newRow("appointments refused") << true << 6 << 6;
    }

    void cascadeRunsItsStepsInOrder()
    {
        QFETCH(bool, withConversations);
        QFETCH(int, refusedStep);
        QFETCH(int, sent);
        Wire w;
        const QString a = uuid(1);
        const QString b = uuid(2);
        const QByteArray conversationRows =
            withConversations ? QStringLiteral(R"([{"id":"%1"},{"id":"%2"}])").arg(a, b).toUtf8() : "[]";
        w.f.route([&w, refusedStep, conversationRows](const RecordedRequest &request) {
            // The request being answered is already in the recorded list, so the size of the list
            // is its step number, starting at 1.
            const int step = int(w.requests().size());
            CannedReply reply = step == refusedStep
                                    ? CannedReply::json(409, R"({"code":"23503","message":"still referenced"})")
                                    : CannedReply::json(200, request.method == "GET" ? conversationRows : "[]");
            reply.hold = step == 1; // the first reply waits for the test
            return reply;
        });
        // A QCoro task starts running when it is called, so the first request goes out without
        // anyone awaiting the task. It is kept in a variable so that the test can look at the
        // server while the cascade is still under way.
        auto task = w.repository->deleteCustomerAndRelatedData(customerId);
        QTRY_COMPARE(w.f.server.heldCount(), 1);
        QCOMPARE(w.requests().size(), 1); // nothing else goes before the first answer
        w.f.server.releaseHeld();
        try {
            runTask(std::move(task));
            // Both ways out are checked against the row: ending normally is right only when no
            // step was refused, and the catch below is right only when one was.
            QVERIFY(refusedStep == 0);
        } catch (const RestError &error) {
            QVERIFY(refusedStep != 0);
            QCOMPARE(error.text(), QStringLiteral("still referenced"));
        }

        const QString id = customerId;
        const QString ids = QStringLiteral("in.(\"%1\",\"%2\")").arg(a, b);
        // The full sequence is built for each row, and a refused run is compared with its
        // beginning only. Members are unlinked first, and drafts and messages go before the
        // conversations whose ids they carry. The customer's own row goes last, so a step refused
        // earlier leaves it in place and the deletion can be run again.
        QList<Step> steps{
            {"PATCH", "customers", {{"company_id", "eq." + id}}, {{"company_id", QVariant::fromValue(nullptr)}}},
            {"GET", "conversations", {{"select", "id"}, {"customer_id", "eq." + id}, {"order", "id.asc"}}, {}}};
        // Without conversations there are no ids to filter by, so the two deletes that need them
        // are skipped. The delete on conversations itself is still sent, which makes six requests
        // instead of eight.
        if (withConversations) {
            steps.append({"DELETE", "ai_drafts", {{"conversation_id", ids}}, {}});
            steps.append({"DELETE", "messages", {{"conversation_id", ids}}, {}});
        }
        steps.append({"DELETE", "conversations", {{"customer_id", "eq." + id}}, {}});
        steps.append({"DELETE", "appointments", {{"customer_id", "eq." + id}}, {}});
        steps.append({"PATCH", "invoices", {{"customer_id", "eq." + id}}, {{"customer_id", QVariant::fromValue(nullptr)}}});
        steps.append({"DELETE", "customers", {{"id", "eq." + id}}, {}});

        // Shows that nothing was sent after a refused step, and keeps the at(i) calls below within
        // the list.
        QCOMPARE(w.requests().size(), sent);
        for (int i = 0; i < sent; ++i) {
            const RecordedRequest &request = w.requests().at(i);
            const Step &step = steps.at(i);
            QCOMPARE(request.method, step.method);
            QCOMPARE(request.path(), QStringLiteral("/rest/v1/") + step.table);
            QCOMPARE(decodedQuery(request.query()), step.query);
            if (!step.body.isEmpty())
                QCOMPARE(request.json(), step.body);
        }
    }

    // ---- Against the local backend

    void liveListFollowsTheUsersCustomersByName()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        BackendFixture::User &other = f.signUpUser();
        const CustomerRepository mine(*user.client, f.clock());
        runTask(mine.createCustomer({.name = QStringLiteral("Mia")}));
        // Present before the subscription starts, so the very first event would already show it if
        // the list were not limited to the signed-in user.
        runTask(CustomerRepository(*other.client, f.clock()).createCustomer({.name = QStringLiteral("Not mine")}));

        Recorder stream(mine.subscribeToCustomers());
        // Events arrive through the event loop, so the test has to wait; last() needs at least one
        // event to be there.
        QTRY_COMPARE(stream.events.size(), 1);
        QCOMPARE(column(stream.events.last(), "name"), QStringList{"Mia"});

        const Row ann = runTask(mine.createCustomer({.name = QStringLiteral("Ann")}));
        QTRY_COMPARE(column(stream.events.last(), "name"), (QStringList{"Ann", "Mia"}));
        // The new name also moves the row: Ann, Mia becomes Mia, Zoe. The stream has to sort again
        // after an edit, not just replace the row where it stood.
        runTask(mine.updateCustomer(ann.value("id").toString(), {.name = QStringLiteral("Zoe")}));
        QTRY_COMPARE(column(stream.events.last(), "name"), (QStringList{"Mia", "Zoe"}));
        runTask(mine.deleteCustomerAndRelatedData(ann.value("id").toString()));
        QTRY_COMPARE(column(stream.events.last(), "name"), QStringList{"Mia"});
        QVERIFY(stream.errors.isEmpty());
    }

    void createdRowReadsBackAndEditsKeepWhatIsNotGiven()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const CustomerRepository repository(*user.client, f.clock());
        const Row created = runTask(repository.createCustomer(
            {.name = QStringLiteral("Ann"), .email = QStringLiteral("ann@x.com"), .phone = QStringLiteral("555"),
             .city = QStringLiteral("Gent"), .birthday = QDate(1990, 5, 3), .tags = QStringLiteral("vip")}));
        const QString id = created.value("id").toString();
        QCOMPARE(created.value("user_id").toString(), user.id);
        QCOMPARE(created.value("birthday").toString(), QStringLiteral("1990-05-03"));
        // Whole rows are compared, so what the create returns is the row as stored, including the
        // columns the backend filled in.
        QCOMPARE(runTask(repository.fetchCustomer(id)), created);

        // Moves the clock on, so that the updated_at checked below has to be taken at the time of
        // the edit.
        f.clock().advance(1h);
        // The phone is given but blank and so is erased; the e-mail is not given and stays. City
        // and birthday are not given either, but belong to the details an update overwrites, so
        // they become null.
        runTask(repository.updateCustomer(id, {.name = QStringLiteral("Ann B"), .phone = QString(), .isCompany = true}));
        const Row edited = runTask(repository.fetchCustomer(id));
        QCOMPARE(edited.value("name").toString(), QStringLiteral("Ann B"));
        QCOMPARE(edited.value("email").toString(), QStringLiteral("ann@x.com")); // not given: kept
        QVERIFY(edited.value("phone").isNull());                                 // blanked: null
        QVERIFY(edited.value("city").isNull());
        QVERIFY(edited.value("birthday").isNull());
        QCOMPARE(edited.value("is_company"), QVariant(true));
        QCOMPARE(edited.value("updated_at").toString(), toIsoUtc(f.clock().now()));

        try {
            // A well-formed id that no row has: the fetch throws and does not hand back an empty
            // row.
            runTask(repository.fetchCustomer(QStringLiteral("c0000000-0000-4000-8000-00000000ffff")));
            QFAIL("an unknown id gave a row");
        } catch (const RestError &) {
        }
    }

    // What each address finds among the stored threads: containment in the sender
    // or the recipient, any case, with every character of the address literal.
    void threadSearchMatchesTheAddressLiterally_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("subjects");
        // The subjects are listed newest first, the reverse of the order in which the test inserts
        // the threads.
        QTest::newRow("underscore is no wildcard") << "john_doe@x.com" << QStringList{"to john", "from JOHN", "john"};
        QTest::newRow("comma and parenthesis stay inside") << "a,b)@x.com" << QStringList{"comma"};
        QTest::newRow("percent is no wildcard") << "100%@x.com" << QStringList{"percent"};
        QTest::newRow("quote") << "o\"neil@x.com" << QStringList{"quote"};
    }

    void threadSearchMatchesTheAddressLiterally()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, subjects);
        BackendFixture f;
        BackendFixture::User &user = f.user();
        BackendFixture::User &other = f.signUpUser();
        // Each thread is dated one minute after the one before, 09:01, 09:02 and so on, so the
        // order of insertion is also the order of age.
        int minute = 0;
        const auto thread = [&](const QString &owner, const char *subject, const char *from, const char *to) {
            const Row row{{"user_id", owner},
                          {"subject", QString::fromUtf8(subject)},
                          {"from_email", QString::fromUtf8(from)},
                          {"to_email", QString::fromUtf8(to)},
                          {"received_at", QStringLiteral("2026-01-05T09:%1:00.000Z").arg(++minute, 2, 10, QLatin1Char('0'))}};
            QVERIFY(!f.backend().insertRowAsService(QStringLiteral("gmail_threads"), row).isEmpty());
        };
        thread(user.id, "john", "john_doe@x.com", "me@x.com");
        // Would be found if the underscore in john_doe still stood for any one character.
        thread(user.id, "lookalike", "johnXdoe@x.com", "me@x.com");
        thread(user.id, "from JOHN", "Big JOHN_DOE@X.COM.au", "me@x.com");
        thread(user.id, "to john", "me@x.com", "john_doe@x.com");
        // Matches the john search by its sender and the comma search by its recipient, so a
        // missing owner filter would show up in both rows.
        thread(other.id, "not mine", "john_doe@x.com", "a,b)@x.com");
        thread(user.id, "comma", "a,b)@x.com", "me@x.com");
        // Holds the two halves of a,b)@x.com apart, so it would turn up if the address were cut at
        // its comma.
        thread(user.id, "no comma", "b)@x.com", "a@x.com");
        thread(user.id, "percent", "100%@x.com", "me@x.com");
        // Would match 100%@x.com if the percent sign were a wildcard standing for the extra 0.
        thread(user.id, "no percent", "1000@x.com", "me@x.com");
        thread(user.id, "quote", "o\"neil@x.com", "me@x.com");

        const CustomerRepository repository(*user.client, f.clock());
        QCOMPARE(column(runTask(repository.fetchEmailsForCustomer(address)), "subject"), subjects);
    }

    void threadSearchGivesTheThirtyNewest()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        // Forty threads one minute apart, with the number as subject: the newest is 39, and the
        // thirtieth from the top is 39 - 29 = 10.
        for (int i = 0; i < 40; ++i) {
            const Row row{{"user_id", user.id},
                          {"subject", QString::number(i)},
                          {"from_email", "ann@x.com"},
                          {"received_at", toIsoUtc(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i * 60))}};
            QVERIFY(!f.backend().insertRowAsService(QStringLiteral("gmail_threads"), row).isEmpty());
        }
        const QList<Row> rows = runTask(CustomerRepository(*user.client, f.clock()).fetchEmailsForCustomer("ann@x.com"));
        QCOMPARE(rows.size(), 30);
        QCOMPARE(rows.first().value("subject").toString(), QStringLiteral("39"));
        QCOMPARE(rows.last().value("subject").toString(), QStringLiteral("10"));
        // The owner and the recipient are used for filtering but are not among the columns that
        // come back.
        QCOMPARE(rows.first().keys(),
                 (QStringList{"from_email", "id", "is_read", "received_at", "snippet", "subject"}));
    }

    void postSearchMatchesTheNameAnywhereInTheTopic()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        BackendFixture::User &other = f.signUpUser();
        int minute = 0;
        const auto post = [&](const QString &owner, const char *topic) {
            const Row row{{"user_id", owner},
                          {"topic", QString::fromUtf8(topic)},
                          {"created_at", QStringLiteral("2026-01-05T09:%1:00.000Z").arg(++minute, 2, 10, QLatin1Char('0'))}};
            QVERIFY(!f.backend().insertRowAsService(QStringLiteral("social_posts"), row).isEmpty());
        };
        // Searching for "ann" finds this topic and the next, whatever the case and even inside a
        // longer word; "Anxious" lacks the second n and stays out.
        post(user.id, "Meet Ann");
        post(user.id, "Our ANNUAL sale");
        post(user.id, "Anxious");
        post(other.id, "Ann elsewhere");
        post(user.id, "Ann_x");
        // Found by "ann" but not by "Ann_", where the underscore has to be a real one.
        post(user.id, "AnnXx");
        const CustomerRepository repository(*user.client, f.clock());
        QCOMPARE(column(runTask(repository.fetchSocialPostsForCustomer(QStringLiteral("ann"))), "topic"),
                 (QStringList{"AnnXx", "Ann_x", "Our ANNUAL sale", "Meet Ann"}));
        QCOMPARE(column(runTask(repository.fetchSocialPostsForCustomer(QStringLiteral("Ann_"))), "topic"),
                 QStringList{"Ann_x"});
    }

    void customerLinksAndListsItsRecords()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const CustomerRepository repository(*user.client, f.clock());
        const QString company = runTask(repository.createCustomer({.name = "Acme", .isCompany = true})).value("id").toString();
        // Zed is created before Bea, so the expected order can only come from sorting by name.
        runTask(repository.createCustomer({.name = "Zed", .companyId = company}));
        runTask(repository.createCustomer({.name = "Bea", .companyId = company}));
        runTask(repository.createCustomer({.name = "Loner"}));
        QCOMPARE(column(runTask(repository.fetchCompanyMembers(company)), "name"), (QStringList{"Bea", "Zed"}));

        const QString conversation =
            runTask(user.client->from("conversations").insert({{"user_id", user.id}}).select().single()).value("id").toString();
        // The conversation is inserted without a customer; this call is what makes it appear in
        // the customer's list.
        runTask(repository.linkConversation(conversation, company));
        QCOMPARE(column(runTask(repository.fetchConversationsForCustomer(company)), "id"), QStringList{conversation});

        // The dates go in out of order, so neither the order of insertion nor its reverse gives
        // the expected newest-first list.
        for (const char *date : {"2026-01-02", "2026-03-01", "2026-02-01"})
            runTask(user.client->from("invoices")
                        .insert({{"user_id", user.id}, {"customer_id", company}, {"issue_date", QString::fromLatin1(date)},
                                 {"invoice_number", QString::fromLatin1(date)}})
                        .execute());
        const QList<Row> invoices = runTask(repository.fetchInvoicesForCustomer(company));
        QCOMPARE(column(invoices, "issue_date"), (QStringList{"2026-03-01", "2026-02-01", "2026-01-02"}));
        QCOMPARE(invoices.first().keys(),
                 (QStringList{"customer_name", "due_date", "id", "invoice_number", "issue_date", "status"}));

        for (const char *start : {"2026-01-05T09:00:00.000Z", "2026-01-07T09:00:00.000Z"})
            runTask(user.client->from("appointments")
                        .insert({{"user_id", user.id}, {"customer_id", company}, {"start_time", QString::fromLatin1(start)}})
                        .execute());
        QCOMPARE(column(runTask(repository.fetchAppointmentsForCustomer(company)), "start_time"),
                 (QStringList{"2026-01-07T09:00:00.000Z", "2026-01-05T09:00:00.000Z"}));
    }

    // A company with members, conversations (with messages and drafts),
    // appointments and invoices, beside a customer whose records must stay.
    void cascadeRemovesTheCustomersDataAndUnlinksTheRest()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        BackendFixture &fixture = f;
        const CustomerRepository repository(*user.client, f.clock());
        BackendClient &client = *user.client;
        const auto idOf = [](const Row &row) { return row.value("id").toString(); };
        const auto insert = [&client](const char *table, const Row &row) {
            return runTask(client.from(QString::fromLatin1(table)).insert(row).select().single());
        };
        const auto rows = [&client](const char *table, const char *column, const QString &value) {
            return runTask(client.from(QString::fromLatin1(table)).select().eq(QString::fromLatin1(column), value).execute());
        };

        const QString doomed = idOf(runTask(repository.createCustomer({.name = "Acme", .isCompany = true})));
        const QString kept = idOf(runTask(repository.createCustomer({.name = "Bo"})));
        const QString member = idOf(runTask(repository.createCustomer({.name = "Ann", .companyId = doomed})));
        QStringList doomedConversations;
        // The customer to be deleted gets two conversations, so the deletes by conversation id
        // have to cover more than one. The kept customer gets one row in each table, to show that
        // the filters reach no further.
        for (const QString &owner : {doomed, doomed, kept}) {
            const QString conversation = idOf(insert("conversations", {{"user_id", user.id}, {"customer_id", owner}}));
            insert("messages", {{"conversation_id", conversation}, {"sender", "user"}, {"content", "m"}});
            QVERIFY(!fixture.backend().insertRowAsService("ai_drafts", {{"conversation_id", conversation}}).isEmpty());
            insert("appointments", {{"user_id", user.id}, {"customer_id", owner}});
            // All three invoices carry the same customer name, the kept customer's too. After the
            // cascade has emptied customer_id, the name is what the test can still find them by.
            insert("invoices", {{"user_id", user.id}, {"customer_id", owner}, {"customer_name", "Acme"}});
            if (owner == doomed)
                doomedConversations << conversation;
        }

        runTask(repository.deleteCustomerAndRelatedData(doomed));

        QVERIFY(rows("customers", "id", doomed).isEmpty());
        // value(0) gives an empty row when nothing is found, so a member deleted by mistake fails
        // the name check below and does not crash the test.
        const Row memberRow = rows("customers", "id", member).value(0);
        QCOMPARE(memberRow.value("name").toString(), QStringLiteral("Ann"));
        QVERIFY(memberRow.value("company_id").isNull());
        QVERIFY(rows("conversations", "customer_id", doomed).isEmpty());
        // The ids were collected before the deletion because the conversations are gone by now and
        // could no longer lead to their messages and drafts.
        for (const QString &conversation : doomedConversations) {
            QVERIFY(rows("messages", "conversation_id", conversation).isEmpty());
            QVERIFY(rows("ai_drafts", "conversation_id", conversation).isEmpty());
        }
        QVERIFY(rows("appointments", "customer_id", doomed).isEmpty());
        QVERIFY(rows("invoices", "customer_id", doomed).isEmpty());
        const QList<Row> unlinked = rows("invoices", "customer_name", "Acme");
        QCOMPARE(unlinked.size(), 3); // two unlinked, one still the kept customer's
        QCOMPARE(std::count_if(unlinked.cbegin(), unlinked.cend(), [](const Row &r) { return r.value("customer_id").isNull(); }), 2);

        // If the kept conversation had been deleted, the id would be empty here and the two counts
        // below would fail.
        const QString keptConversation = rows("conversations", "customer_id", kept).value(0).value("id").toString();
        QCOMPARE(rows("messages", "conversation_id", keptConversation).size(), 1);
        QCOMPARE(rows("ai_drafts", "conversation_id", keptConversation).size(), 1);
        QCOMPARE(rows("appointments", "customer_id", kept).size(), 1);
        QCOMPARE(rows("customers", "id", kept).size(), 1);

        // Running it again for a customer that is gone finds nothing left to do.
        runTask(repository.deleteCustomerAndRelatedData(doomed));
    }
};

VORMELD_TEST_GUILESS_MAIN(TestCustomerRepository)
#include "tst_customer_repository.moc"
