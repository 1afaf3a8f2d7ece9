/*
 * Checks over HTTP and socket connections that a signed-in user reads, changes and is told of
 * their own rows only. Most tests start a fresh WireBackend, sign up two or more users, let one
 * write rows, then have the other or the bare anon key try to reach them, comparing statuses,
 * error codes and returned rows. The table shapes drive both the cross-user matrix and the helpers
 * that build rows, so a row owned through a parent gets its parent made first. Rows only the
 * server may write go in through the backend's service call instead of a request. The remaining
 * tests cover the version catalog, invitations, profiles, paging and filters.
 */
#include "wire_client.h"
#include "support/test_main.h"

#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Makes an update or delete answer with the rows it touched, so an empty array shows that nothing
// matched. The same PATCH without it answers 204 and no such list, as the invitation test expects.
const Headers representation{{"Prefer", "return=representation"}};

// How to make a row of each served table for a user: the owner column, or
// the parent table and its reference for rows owned through a parent.
struct TableShape
{
    // Column that decides whose row it is: a user id when parentTable is empty, else the id of a
    // row in parentTable.
    QString ownerColumn;
    // Empty for rows that carry the user's id themselves; ownerValue() ends its recursion on that.
    QString parentTable;
    // The other columns makeRow() sends. The owner column is left out here and added per user.
    QJsonObject extra;
};

// Each key becomes one row of crossUserMatrix, so a table added here gets the whole set of checks.
// Looking up a table that is not listed yields an empty shape, and makeRow() would then insert an
// empty column name.
const QHash<QString, TableShape> &shapes()
{
    static const QHash<QString, TableShape> all{
        {"customers", {"user_id", {}, {{"name", "Secret customer"}}}},
        {"conversations", {"user_id", {}, {{"subject", "Secret"}}}},
        {"messages", {"conversation_id", "conversations", {{"sender", "user"}, {"content", "Secret"}}}},
        {"ai_drafts", {"conversation_id", "conversations", {{"draft_text", "Secret"}}}},
        {"invoices", {"user_id", {}, {{"invoice_number", "INV-001"}}}},
        {"invoice_items", {"invoice_id", "invoices", {{"description", "Secret"}}}},
        {"appointments", {"user_id", {}, {{"title", "Secret"}}}},
        {"social_posts", {"user_id", {}, {{"content", "Secret"}}}},
        {"social_accounts", {"user_id", {}, {{"account_name", "Secret"}}}},
        {"profiles", {"id", {}, {{"first_name", "Secret"}}}},
        {"team_members", {"owner_user_id", {}, {{"member_email", "x@example.com"}}}},
        {"gmail_tokens", {"user_id", {}, {{"email_address", "a@gmail.example"}}}},
        {"gmail_threads", {"user_id", {}, {{"subject", "Secret"}}}},
        {"domain_mail_accounts", {"user_id", {}, {{"email_address", "a@example.com"}}}},
        {"oauth_debug_logs", {"user_id", {}, {{"log", "Secret"}}}},
    };
    return all;
}

} // namespace

// Qt Test runs each private slot as a test and pairs it with the slot of the same name ending in
// _data, calling the test once per data row. The helpers above the slots are plain private
// methods, so they are not run as tests.
class TstSecurity : public QObject
{
    Q_OBJECT

    // One backend and administrator for the rows of versionDownloadAddressesAreHttps.
    std::unique_ptr<WireBackend> m_versions;
    // Signed up together with m_versions and usable only against that backend; it holds nothing
    // until the first data row has run.
    WireUser m_admin;

    // The value of `table`'s owner column for `user`: their id, or a parent row of theirs.
    QString ownerValue(WireBackend &b, const WireUser &user, const QString &table)
    {
        // The lookup on a const hash returns a copy; binding it to a const reference keeps that
        // copy alive to the end of the method.
        const TableShape &shape = shapes()[table];
        if (shape.parentTable.isEmpty())
            return user.id;
        // Each call for a child table inserts a new parent row, written as the user. For
        // "messages" it makes a conversation through makeRow(), whose own owner value is the
        // user's id, and returns that conversation's id. Two calls therefore give two different
        // parents.
        return b.insert(user, shape.parentTable.toLatin1(), makeRow(b, user, shape.parentTable)).value("id").toString();
    }
    // Builds the row without inserting it, though ownerValue() may insert a parent on the way.
    // Tests use this to have one user send a row that belongs to another.
    QJsonObject makeRow(WireBackend &b, const WireUser &user, const QString &table)
    {
        QJsonObject row = shapes()[table].extra;
        row.insert(shapes()[table].ownerColumn, ownerValue(b, user, table));
        // A test makes several invoices for the same user, directly or as parents of items, and
        // the fixed number in the shape would repeat, so each gets a random one.
        if (row.contains("invoice_number"))
            row.insert("invoice_number", QUuid::createUuid().toString());
        return row;
    }

    // For these tables the matrix expects 403 for a user's update and waits for no UPDATE event.
    // Deleting stays open to the owner, so those checks run for them as well.
    static bool serverWritten(const QString &table)
    {
        return table == "gmail_tokens" || table == "domain_mail_accounts";
    }
    // A row of the user's own, written as the user or, for the tables only the
    // server writes, as the server.
    QJsonObject ownRow(WireBackend &b, const WireUser &user, const QString &table)
    {
        const QJsonObject row = makeRow(b, user, table);
        if (!serverWritten(table))
            return b.insert(user, table.toLatin1(), row);
        // The service call works with variant maps, not JSON. A refused insert comes back as an
        // empty map, which is why callers check that the row is not empty.
        return QJsonObject::fromVariantMap(b.backend.insertRowAsService(table, row.toVariantMap()));
    }

private slots:
    void crossUserMatrix_data()
    {
        QTest::addColumn<QString>("table");
        QStringList tables = shapes().keys();
        // The order of a hash's keys is not fixed; sorting gives the data rows the same order on
        // each run.
        tables.sort();
        for (const QString &t : tables)
            QTest::newRow(qPrintable(t)) << t;
    }
    void crossUserMatrix()
    {
        QFETCH(QString, table);
        const QByteArray path = "/rest/v1/" + table.toLatin1();
        const QString ownerColumn = shapes()[table].ownerColumn;
        WireBackend b;
        const WireUser a = b.signUp("a@example.com");
        const WireUser other = b.signUp("b@example.com");

        // A and B connect with different version strings, so both are exercised by every table.
        // The third socket joins with the anon key in place of a user's token.
        WireSocket aSocket(b, "1.0.0");
        WireSocket bSocket(b, "2.0.0");
        WireSocket anonSocket(b, "1.0.0");
        const QJsonArray changes{QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", table}}};
        QCOMPARE(aSocket.join("realtime:a", changes, a.accessToken, "1").value("payload").toObject().value("status"),
                 QJsonValue("ok"));
        QCOMPARE(bSocket.join("realtime:b", changes, other.accessToken, "1").value("payload").toObject().value("status"),
                 QJsonValue("ok"));
        QCOMPARE(anonSocket.join("realtime:anon", changes, QString::fromLatin1(b.anonKey()), "1")
                     .value("payload").toObject().value("status"),
                 QJsonValue("ok"));
        // The system event of each channel is taken before A's row is written, so that no change
        // happens while a channel is still being set up.
        aSocket.nextEvent("system");
        bSocket.nextEvent("system");
        anonSocket.nextEvent("system");

        const QJsonObject aRow = ownRow(b, a, table);
        QVERIFY(!aRow.isEmpty());
        const QByteArray byId = path + "?id=eq." + aRow.value("id").toString().toLatin1();
        QCOMPARE(aSocket.nextEvent("postgres_changes").value("payload").toObject().value("data").toObject()
                     .value("type"), QJsonValue("INSERT"));

        // B reads nothing of A's, one row or all.
        QCOMPARE(b.request("GET", path, {}, WireBackend::as(other)).array(), QJsonArray());
        // Asking for a single object turns "no rows" into 406, where the plain list read above
        // gives an empty array.
        QCOMPARE(b.request("GET", byId, {}, WireBackend::as(other, {{"Accept", "application/vnd.pgrst.object+json"}})).status,
                 406);
        // B's update and delete touch nothing (a table only the server writes
        // refuses every update outright; team owners may change only an
        // invitation's date and status).
        const QString changeable = table == "team_members" ? "invited_at" : "created_at";
        WireReply r = b.request("PATCH", byId, json(QJsonObject{{changeable, "2000-01-01T00:00:00Z"}}),
                                WireBackend::as(other, representation));
        QCOMPARE(r.status, serverWritten(table) ? 403 : 200);
        if (!serverWritten(table))
            QCOMPARE(r.array(), QJsonArray());
        r = b.request("DELETE", byId, {}, WireBackend::as(other, representation));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array(), QJsonArray());
        const WireReply stillThere = b.request("GET", byId, {}, WireBackend::as(a));
        QCOMPARE(stillThere.array().size(), 1);
        // B tried to write the year 2000 into this column. Comparing it with the value A's row was
        // created with shows that the update changed nothing, beyond merely reporting no rows.
        QCOMPARE(stillThere.array().first().toObject().value(changeable), aRow.value(changeable));

        // B can neither write a row owned by A nor upsert over A's row.
        r = b.request("POST", path, json(makeRow(b, a, table)), WireBackend::as(other));
        // A signed-in user gets 403 for a refused write and a caller with only the anon key gets
        // 401 further down; both carry 42501, PostgreSQL's code for insufficient privilege.
        QCOMPARE(r.status, 403);
        QCOMPARE(r.object().value("code").toString(), QString("42501"));
        // The row names B as owner but carries the id of A's row, so merging duplicates would turn
        // the insert into an update of A's row. It must be refused, not skipped silently. For
        // profiles the id is also the owner column, so this replaces B's id with A's.
        QJsonObject over = makeRow(b, other, table);
        over.insert("id", aRow.value("id"));
        r = b.request("POST", path, json(over), WireBackend::as(other, {{"Prefer", "resolution=merge-duplicates"}}));
        QCOMPARE(r.status, 403);
        QCOMPARE(r.object().value("code").toString(), QString("42501"));

        // B cannot hand a row of their own over to A.
        if (table != "profiles") {
            // Left out for profiles, whose owner column is the row's own id. For a child table the
            // new owner value is a fresh parent of A's, so a message of B's would move into A's
            // conversation.
            const QJsonObject bRow = ownRow(b, other, table);
            QVERIFY(!bRow.isEmpty());
            r = b.request("PATCH", path + "?id=eq." + bRow.value("id").toString().toLatin1(),
                          json(QJsonObject{{ownerColumn, ownerValue(b, a, table)}}), WireBackend::as(other));
            QCOMPARE(r.status, 403);
            // The first row is the one just made: B's earlier attempts on this table were refused,
            // and A's rows do not show up in B's read.
            QCOMPARE(b.request("GET", path, {}, WireBackend::as(other)).array().first().toObject().value(ownerColumn),
                     bRow.value(ownerColumn));
        }

        // The anon key alone reads and writes nothing.
        QCOMPARE(b.request("GET", path).array(), QJsonArray());
        r = b.request("POST", path, json(makeRow(b, a, table)));
        QCOMPARE(r.status, 401);
        QCOMPARE(r.object().value("code").toString(), QString("42501"));

        // A's later changes reach A's channel only.
        if (!serverWritten(table)) {
            b.request("PATCH", byId, json(QJsonObject{{changeable, "2001-01-01T00:00:00Z"}}), WireBackend::as(a));
            QCOMPARE(aSocket.nextEvent("postgres_changes").value("payload").toObject().value("data").toObject()
                         .value("type"), QJsonValue("UPDATE"));
        }
        // Runs for the tables only the server writes too: their owner may delete a row though not
        // update it.
        b.request("DELETE", byId, {}, WireBackend::as(a));
        QCOMPARE(aSocket.nextEvent("postgres_changes").value("payload").toObject().value("data").toObject()
                     .value("type"), QJsonValue("DELETE"));
        // B's channel need not be silent, since B's own row was inserted above and may be
        // reported. Each frame is therefore judged by its owner column. The anon channel owns
        // nothing and has to stay quiet.
        while (bSocket.pending() > 0) {
            const QJsonObject f = bSocket.next();
            const QJsonObject record = f.value("payload").toObject().value("data").toObject().value("record").toObject();
            QVERIFY2(record.value(ownerColumn) != aRow.value(ownerColumn), "B saw a row of A's");
        }
        QVERIFY(anonSocket.quiet());
    }

    void catalogTableIsReadByAllAndWrittenByAdmins()
    {
        WireBackend b;
        const WireUser plain = b.signUp("plain@example.com");
        const WireUser admin = b.signUp("admin@example.com");
        const WireUser tester = b.signUp("tester@example.com");
        QVERIFY(b.backend.setUserRole("admin@example.com", "admin"));
        QVERIFY(b.backend.setUserRole("tester@example.com", "tester"));
        const QJsonObject version{{"platform", "windows"}, {"version", "2.0.0.1"}, {"force_update", false}};

        WireReply r = b.request("POST", "/rest/v1/app_versions", json(version), WireBackend::as(plain));
        QCOMPARE(r.status, 403);
        QCOMPARE(b.request("POST", "/rest/v1/app_versions", json(version)).status, 401);
        QCOMPARE(b.request("POST", "/rest/v1/app_versions", json(version), WireBackend::as(admin)).status, 201);
        // The same version is stored a second time, so the table now holds two rows; the later
        // count of 2 relies on both inserts.
        QCOMPARE(b.request("POST", "/rest/v1/app_versions", json(version), WireBackend::as(tester)).status, 201);

        // Sent without a user, so this also shows that the catalog can be read with the anon key
        // alone.
        r = b.request("GET", "/rest/v1/app_versions?platform=eq.windows&order=created_at.desc&limit=1");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 1);
        QCOMPARE(r.array().first().toObject().value("version").toString(), QString("2.0.0.1"));

        // Without a filter the update, like the delete after it, is aimed at every row. The empty
        // arrays and the count of 2 show that a plain user reaches none of them.
        r = b.request("PATCH", "/rest/v1/app_versions", json(QJsonObject{{"version", "9"}}),
                      WireBackend::as(plain, representation));
        QCOMPARE(r.array(), QJsonArray());
        r = b.request("DELETE", "/rest/v1/app_versions", {}, WireBackend::as(plain, representation));
        QCOMPARE(r.array(), QJsonArray());
        QCOMPARE(b.request("GET", "/rest/v1/app_versions").array().size(), 2);

        // Demoted, the admin writes nothing more (roles are read at each request).
        QVERIFY(b.backend.setUserRole("admin@example.com", "none"));
        // The admin's access token is the one from before the demotion, so a role remembered in
        // the token or from an earlier request would make this 201.
        QCOMPARE(b.request("POST", "/rest/v1/app_versions", json(version), WireBackend::as(admin)).status, 403);
    }

    // Qt Test calls this once after the last test, so the shared backend ends with the test run
    // and not only when the test object is destroyed.
    void cleanupTestCase() { m_versions.reset(); }

    // The update prompt hands download_url to the browser: only an https
    // address is stored, by an insert or an update, whoever writes it.
    void versionDownloadAddressesAreHttps_data()
    {
        QTest::addColumn<QJsonValue>("address");
        QTest::addColumn<bool>("stored");
        QTest::newRow("https") << QJsonValue("https://example.com/setup.msix") << true;
        QTest::newRow("https in capitals") << QJsonValue("HTTPS://example.com/setup.msix") << true;
        // A version without an address is valid; the rule applies only to an address that is
        // given.
        QTest::newRow("none") << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("http") << QJsonValue("http://example.com/setup.msix") << false;
        // The right scheme is not enough: something has to follow it.
        QTest::newRow("only the scheme") << QJsonValue("https://") << false;
        QTest::newRow("a file") << QJsonValue("file:///C:/setup.exe") << false;
        QTest::newRow("a script") << QJsonValue("javascript:alert(1)") << false;
        // The address begins with a space, so a check that looks for the scheme anywhere in the
        // text would wrongly accept it.
        QTest::newRow("https later in the text") << QJsonValue(" https://example.com") << false;
    }
    void versionDownloadAddressesAreHttps()
    {
        QFETCH(QJsonValue, address);
        QFETCH(bool, stored);
        // Created by whichever data row runs first, so a single row can also be run on its own.
        // Later rows reuse the backend and find the earlier rows' versions in the table.
        if (!m_versions) {
            m_versions = std::make_unique<WireBackend>();
            m_admin = m_versions->signUp("admin@example.com");
            QVERIFY(m_versions->backend.setUserRole("admin@example.com", "admin"));
        }
        WireBackend &b = *m_versions;
        const WireUser &admin = m_admin;
        // Each row's own version, so that its rows are told apart.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QJsonObject version{{"platform", "windows"}, {"version", tag}, {"download_url", address}};
        WireReply r = b.request("POST", "/rest/v1/app_versions", json(version), WireBackend::as(admin));
        QCOMPARE(r.status, stored ? 201 : 400);
        // 23514 is PostgreSQL's code for a violated check constraint: the value is refused, not
        // the writer, who is an admin here.
        if (!stored)
            QCOMPARE(r.object().value("code").toString(), QString("23514"));

        // The same through an update of a row that has a sound address.
        QJsonObject sound = version;
        sound.insert("version", tag + " old");
        sound.insert("download_url", "https://example.com/old.msix");
        QCOMPARE(b.request("POST", "/rest/v1/app_versions", json(sound), WireBackend::as(admin)).status, 201);
        // The tags contain spaces, so the value has to be encoded: "a file old" becomes
        // "a%20file%20old". The " old" ending keeps the filter from matching the row inserted
        // first under the bare tag.
        const QByteArray byVersion = "/rest/v1/app_versions?version=eq." + QUrl::toPercentEncoding(tag + " old");
        r = b.request("PATCH", byVersion, json(QJsonObject{{"download_url", address}}),
                      WireBackend::as(admin, representation));
        QCOMPARE(r.status, stored ? 200 : 400);
        // Other columns of a row stay writable.
        r = b.request("PATCH", byVersion, json(QJsonObject{{"force_update", true}}), WireBackend::as(admin, representation));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 1);
        // The service call is bound by the rule as well: it returns an empty map for a refused
        // address, so emptiness is expected exactly when the address may not be stored.
        QCOMPARE(b.backend.insertRowAsService("app_versions", version.toVariantMap()).isEmpty(), !stored);
    }

    void teamOwnersWriteOnlyInvitationsRenewalsAndRemovals()
    {
        WireBackend b;
        const WireUser a = b.signUp("a@example.com");
        const WireUser other = b.signUp("b@example.com");
        const QByteArray path = "/rest/v1/team_members";
        // Takes the extra columns by value and adds the owner and address last, so these two win
        // over the same names in the extras. The answer lists the new row, from which the id is
        // read below.
        auto invite = [&](const WireUser &owner, const QString &email, QJsonObject extra = {}) {
            extra.insert("owner_user_id", owner.id);
            extra.insert("member_email", email);
            return b.request("POST", path, json(extra), WireBackend::as(owner, representation));
        };
        const WireReply first = invite(a, "bob@example.com");
        QCOMPARE(first.status, 201);
        const QByteArray byId = path + "?id=eq." + first.array().first().toObject().value("id").toString().toLatin1();

        // One open invitation per address and owner, refused with the wire's text.
        const WireReply twice = invite(a, "bob@example.com");
        QCOMPARE(twice.status, 409);
        QCOMPARE(twice.object().value("code").toString(), QString("23505"));
        QVERIFY(twice.object().value("message").toString().contains("duplicate key value violates unique constraint"));
        // The limit counts per owner, so another owner may invite the same address.
        QCOMPARE(invite(other, "bob@example.com").status, 201);

        // Acceptance is the backend's: an owner cannot write it, on insert or update.
        QCOMPARE(invite(a, "carl@example.com", {{"status", "active"}}).status, 403);
        QCOMPARE(invite(a, "carl@example.com", {{"role", "admin"}}).status, 403);
        QCOMPARE(invite(a, "carl@example.com", {{"member_user_id", other.id}}).status, 403);
        // Each change is sent alone, so one refused column cannot hide that another is let
        // through.
        for (const QJsonObject &change : {QJsonObject{{"status", "active"}}, QJsonObject{{"member_email", "x@example.com"}},
                                          QJsonObject{{"accepted_at", "2026-01-01T00:00:00Z"}}}) {
            const WireReply r = b.request("PATCH", byId, json(change), WireBackend::as(a));
            QCOMPARE(r.status, 403);
            QCOMPARE(r.object().value("code").toString(), QString("42501"));
        }
        QCOMPARE(b.request("PATCH", byId, json(QJsonObject{{"invited_at", "2026-02-01T00:00:00Z"}}), WireBackend::as(a)).status,
                 204);
        // Removal ends the open invitation, which frees the address for the invite that follows.
        QCOMPARE(b.request("PATCH", byId, json(QJsonObject{{"status", "removed"}}), WireBackend::as(a)).status, 204);
        // A removed member may be invited again.
        QCOMPARE(invite(a, "bob@example.com").status, 201);
        // Only bob's second invitation is left: the first is removed, carl's were refused and the
        // other owner's is not visible to A. It was sent without a status, so it also shows that a
        // new invitation starts as pending.
        QCOMPARE(b.request("GET", path + "?status=eq.pending", {}, WireBackend::as(a)).array().size(), 1);
    }

    void profilesAreKeyedByTheUsersId()
    {
        WireBackend b;
        const WireUser a = b.signUp("a@example.com");
        const WireUser other = b.signUp("b@example.com");
        // A missing id is not filled in from the token; the row is refused just like one with
        // another user's id.
        QCOMPARE(b.request("POST", "/rest/v1/profiles", json(QJsonObject{{"first_name", "No id"}}), WireBackend::as(a)).status,
                 403);
        QCOMPARE(b.request("POST", "/rest/v1/profiles", json(QJsonObject{{"id", other.id}}), WireBackend::as(a)).status, 403);
        QCOMPARE(b.request("POST", "/rest/v1/profiles", json(QJsonObject{{"id", a.id}}), WireBackend::as(a)).status, 201);
    }

    // The pages of a child table's list, counted on the first page and then
    // read ahead and back, hold the reader's rows only, and as many as the
    // count told: whether or not another user's rows are there when the first
    // page is read, or come between two pages (pages that found only the
    // reader's rows read without the rule until something is committed).
    // `otherWrites` is the page before which another user writes items of
    // theirs (-1: before the first page; `pages`: never); `filter` narrows the
    // reader's read.
    void pagesOfAChildTableHoldTheReadersRows_data()
    {
        QTest::addColumn<int>("otherWrites");
        QTest::addColumn<QByteArray>("filter");
        // Has to equal the constant of the same name in the test: 5 means "never" only because the
        // pages read there are numbered up to 4.
        constexpr int pages = 5;
        QTest::newRow("the reader's rows only") << pages << QByteArray();
        QTest::newRow("another user's rows before the first page") << -1 << QByteArray();
        QTest::newRow("another user's rows before the second page") << 1 << QByteArray();
        QTest::newRow("another user's rows before the last page") << pages - 1 << QByteArray();
        // Each quantity is 0 or more, so the filter is present in the query but drops no row.
        QTest::newRow("filtered, another user's rows before the last page")
            << pages - 1 << QByteArray("&quantity=gte.0");
        // Quantities run from 0 to 9, so four of the reader's ten rows remain and pages 2 to 4 are
        // empty. The other user's rows match this filter too, so only the ownership rule keeps
        // them out.
        QTest::newRow("filtered to a few of the reader's rows, another user's before the first page")
            << -1 << QByteArray("&quantity=lt.4");
        // Here the filter by itself already excludes the other user's rows, whose description is
        // that user's address.
        QTest::newRow("filtered to the reader's rows, another user's before the first page")
            << -1 << QByteArray("&description=eq.reader@example.com");
    }
    void pagesOfAChildTableHoldTheReadersRows()
    {
        QFETCH(int, otherWrites);
        QFETCH(QByteArray, filter);
        constexpr int pageRows = 2;
        constexpr int pages = 5;
        WireBackend b;
        const WireUser reader = b.signUp("reader@example.com");
        const WireUser other = b.signUp("other@example.com");
        // Items of random ids, so that the other user's fall between the reader's.
        const auto writeItems = [&](const WireUser &user, int count) {
            // One new invoice per call holds all its items. The items are sent in a single
            // request, and each description carries the writer's address so that a row's owner can
            // be read off the result.
            const QString invoice = ownerValue(b, user, "invoice_items");
            QJsonArray items;
            for (int i = 0; i < count; ++i)
                items << QJsonObject{{"invoice_id", invoice}, {"quantity", i}, {"description", user.email}};
            QCOMPARE(b.request("POST", "/rest/v1/invoice_items", json(items), WireBackend::as(user)).status, 201);
        };
        // The fixed order by id is what makes pages comparable with slices of the whole list. The
        // limit and offset are appended to this text, so they have to begin with "&".
        const QByteArray path = "/rest/v1/invoice_items?select=id,description&order=id.asc" + filter;
        const auto read = [&](const QByteArray &query, Headers more = {}) {
            return b.request("GET", path + query, {}, WireBackend::as(reader, std::move(more)));
        };
        // Cuts page p out of a full list: with 2 rows a page, page 4 is the rows at 8 and 9. Past
        // the end it gives an empty array, which is what the four-row filter expects from page 2
        // on.
        const auto rowsOf = [&](const QJsonArray &rows, int p) {
            return QJsonArray::fromVariantList(rows.toVariantList().mid(p * pageRows, pageRows));
        };
        const QByteArray firstPage = "&limit=" + QByteArray::number(pageRows);
        const Headers counted{{"Prefer", "count=exact"}};

        writeItems(reader, pageRows * pages);
        if (otherWrites < 0)
            writeItems(other, pageRows * pages);
        const WireReply all = read("");
        QCOMPARE(all.status, 200);
        // The reference for every later page. It is read before the other user's late writes,
        // which must leave it unchanged.
        const QJsonArray whole = all.array();
        // The first page has to be only part of the list, or the 206 expected below would not
        // apply.
        QVERIFY(whole.size() > pageRows);
        for (const QJsonValue &row : whole)
            QCOMPARE(row.toObject().value("description").toString(), reader.email);
        // The total counts the reader's matching rows only: "0-1/10" for ten rows, "0-1/4" with
        // the filter that leaves four.
        const QByteArray range = QStringLiteral("0-%1/%2").arg(pageRows - 1).arg(whole.size()).toLatin1();
        const WireReply first = read(firstPage, counted);
        QCOMPARE(first.status, 206);
        QCOMPARE(first.header("content-range"), range);
        QCOMPARE(first.array(), rowsOf(whole, 0));
        // Every page in order, then ahead of the last one read and back.
        QList<int> order;
        for (int p = 1; p < pages; ++p)
            order << p;
        // The pages are read as 1, 2, 3, 4, 4, 2, so the last page is read twice in a row before
        // going back.
        order << pages - 1 << 2;
        bool written = false;
        for (const int p : order) {
            // Page 4 comes up twice, and the flag keeps the other user's rows from being written a
            // second time. The values -1 and 5 match no page, so nothing is written here for them.
            if (p == otherWrites && !written) {
                writeItems(other, pageRows * pages);
                written = true;
            }
            const WireReply r =
                read(firstPage + "&offset=" + QByteArray::number(p * pageRows));
            QCOMPARE(r.status, 200);
            QCOMPARE(r.array(), rowsOf(whole, p));
        }
        // Counted again after any late writes: the total and the full list must still be those
        // from the start.
        const WireReply again = read(firstPage, counted);
        QCOMPARE(again.header("content-range"), range);
        QCOMPARE(read("").array(), whole);
    }

    void filtersCannotWidenWhatAUserSees()
    {
        WireBackend b;
        const WireUser a = b.signUp("a@example.com");
        const WireUser other = b.signUp("b@example.com");
        b.insert(a, "customers", {{"user_id", a.id}, {"name", "A's"}});
        // Each query would take in A's row if the ownership rule were not applied on top of it:
        // the first and last match by name whatever the owner, the second asks for A's id
        // outright. An "or" must not become an alternative to that rule.
        for (const QByteArray &query :
             {QByteArray("or=(user_id.eq." + a.id.toLatin1() + ",name.not.is.null)"),
              QByteArray("user_id=eq." + a.id.toLatin1()), QByteArray("or=(name.like.*,name.is.null)")}) {
            const WireReply r = b.request("GET", "/rest/v1/customers?" + query, {}, WireBackend::as(other));
            // The query itself is accepted, so the empty array means that no row was visible and
            // not that the filter failed to parse.
            QCOMPARE(r.status, 200);
            QCOMPARE(r.array(), QJsonArray());
        }
    }
};

VORMELD_TEST_MAIN(TstSecurity)
#include "tst_security.moc"
