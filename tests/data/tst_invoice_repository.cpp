// The invoice repository against the local backend: the next number, invoices
// with their items in written order, and that a failing step of a create or of
// an item replacement never leaves an invoice without items or with lost ones;
// on the wire, the order of the requests and the clean-up after each failing one.

#include "data/repositories/invoice_repository.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/wire_helpers.h"
#include "platform/format/date_format.h"
#include "repository_harness.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace vormeld;
using namespace vormeld::test;

namespace {

const QString invoices = QStringLiteral("invoices");
const QString invoiceItems = QStringLiteral("invoice_items");

// Sets only the customer name, status and issue date. Tests rely on the other fields staying
// unset: an invoice created from these values must come back with a null due date and a null
// customer email.
InvoiceValues someValues()
{
    InvoiceValues values;
    values.customerName = QStringLiteral("Lee Roofing");
    values.status = QStringLiteral("draft");
    values.issueDate = QDate(2026, 3, 1);
    return values;
}

// Quantity and price are QVariant rather than numbers so that a test can pass text such as "many"
// or "cheap", which the backend refuses, and so make the storing of one chosen item fail.
Row item(const QString &description, const QVariant &quantity = 1, const QVariant &unitPrice = 10.5)
{
    return {{QStringLiteral("description"), description},
            {QStringLiteral("quantity"), quantity},
            {QStringLiteral("unit_price"), unitPrice}};
}

// Gives each item the default quantity 1 and price 10.5, so these items differ in their
// description only, which is what descriptions() reads back.
QList<Row> items(const QStringList &descriptions)
{
    QList<Row> list;
    for (const QString &d : descriptions)
        list << item(d);
    return list;
}

// Takes the value found under "items" as it is. A missing value or one that is not a list gives an
// empty result, so a test that must tell a missing list from an empty one has to check for the key
// itself.
QStringList descriptions(const QVariant &itemList)
{
    QStringList values;
    for (const QVariant &row : itemList.toList())
        values << row.toMap().value(QStringLiteral("description")).toString();
    return values;
}

QString idOf(const Row &row)
{
    return row.value(QStringLiteral("id")).toString();
}

// Queries the table through the client and not through the repository, so a leftover invoice shows
// up whatever the repository would make of it. The result covers what the given client may see.
QList<Row> invoicesNumbered(BackendClient &client, const QString &number)
{
    return runTask(client.from(invoices).select().eq(QStringLiteral("invoice_number"), number).execute());
}

// "METHOD table?query" of each request, decoded, without the client's list of
// the columns of a bulk insert.
QStringList requestLines(const RecordingServer &server)
{
    QStringList lines;
    for (const RecordedRequest &r : server.requests()) {
        QStringList parameters;
        // Pairs with an empty name are dropped too. A bulk insert whose only parameter is the
        // column list therefore leaves no parameters and becomes plain "POST invoice_items".
        for (const auto &[name, value] : decodedQuery(r.query())) {
            if (!name.isEmpty() && name != QLatin1String("columns"))
                parameters << name + QLatin1Char('=') + value;
        }
        // Keeps the last path segment only, so a path ending in "/invoices" gives "invoices" and
        // the expected lines do not depend on where the server mounts its tables.
        QString line = QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path().section(QLatin1Char('/'), -1);
        if (!parameters.isEmpty())
            line += QLatin1Char('?') + parameters.join(QLatin1Char('&'));
        lines << line;
    }
    return lines;
}

} // namespace

// Tests with a BackendFixture look at the rows that remain in the local backend; tests with a
// WireFixture answer with canned replies and look at the requests sent. Each test builds its own
// fixture, so neither rows nor clock time carry over between tests or data rows.
class TestInvoiceRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows pin down the rule for the next number: take the digits at the very end of the
    // newest invoice's number, add one, pad to at least three digits and put "INV-" in front.
    // Where no usable digits are found, numbering starts at INV-001.
    void nextInvoiceNumber_data()
    {
        QTest::addColumn<QVariantList>("stored"); // invoice numbers, oldest first; null: no number
        QTest::addColumn<QString>("expected");
        QTest::newRow("no invoices") << QVariantList() << "INV-001";
        QTest::newRow("next of nine") << QVariantList{"INV-009"} << "INV-010";
        // Three digits are a minimum width, not a limit: 999 + 1 is written in full as 1000.
        QTest::newRow("past three digits") << QVariantList{"INV-999"} << "INV-1000";
        // The digits are read as a number, so the old width is lost: 0099 becomes 99, plus one is
        // 100, and no zero is needed to reach three digits.
        QTest::newRow("leading zeros go") << QVariantList{"INV-0099"} << "INV-100";
        QTest::newRow("other prefix") << QVariantList{"A-12"} << "INV-013";
        // The run stops at the hyphen: 7 + 1 gives 008, and 2024 plays no part.
        QTest::newRow("only the last run counts") << QVariantList{"2024-7"} << "INV-008";
        // INV-009 is inserted last and so is the newest. Going by the largest number would give
        // INV-501 instead.
        QTest::newRow("newest, not largest") << QVariantList{"INV-500", "INV-009"} << "INV-010";
        QTest::newRow("no number") << QVariantList{QVariant()} << "INV-001";
        QTest::newRow("no digits") << QVariantList{"DRAFT"} << "INV-001";
        // The digits must be the last characters. The blank after 12 ends the match, so the result
        // is INV-001 and not INV-013.
        QTest::newRow("trailing blank") << QVariantList{"INV-12 "} << "INV-001";
        QTest::newRow("empty") << QVariantList{""} << "INV-001";
        // U+0663 is the Arabic-Indic digit three. Unicode-aware digit matching could accept it and
        // give INV-004; only ASCII digits count here.
        QTest::newRow("non-ASCII digits") << QVariantList{QStringLiteral("INV-\u0663")} << "INV-001";
        // 9223372036854775806 is one below the largest signed 64-bit value, so adding one still
        // fits.
        QTest::newRow("largest that can grow") << QVariantList{"INV-9223372036854775806"} << "INV-9223372036854775807";
        // Here adding one would overflow a signed 64-bit integer, so the number is treated as
        // unusable and numbering starts again at 001.
        QTest::newRow("largest 64-bit value") << QVariantList{"INV-9223372036854775807"} << "INV-001";
        QTest::newRow("beyond 64 bits") << QVariantList{"INV-99999999999999999999999"} << "INV-001";
    }

    void nextInvoiceNumber()
    {
        QFETCH(QVariantList, stored);
        QFETCH(QString, expected);
        BackendFixture f;
        BackendFixture::User &user = f.user();
        // The rows go in through the client because a case may need a number that is null or odd.
        // The user id must then be given by hand, which createInvoice otherwise takes care of.
        for (const QVariant &number : stored) {
            f.clock().advance(1s); // distinct created_at
            runTask(user.client->from(invoices)
                        .insert({{QStringLiteral("user_id"), user.id}, {QStringLiteral("invoice_number"), number}})
                        .execute());
        }
        // The temporary repository lives until the end of the full expression, and runTask
        // finishes the task within it, so the task cannot outlive the repository.
        QCOMPARE(runTask(InvoiceRepository(*user.client, f.clock()).nextInvoiceNumber()), expected);
    }

    void createdInvoiceComesBackWithItsItemsInWrittenOrder()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const InvoiceRepository repository(*user.client, f.clock());
        InvoiceValues values = someValues();
        values.customerEmail = QStringLiteral("ann@lee.example");
        values.dueDate = QDate(2026, 3, 31);
        values.notes = QStringLiteral("Net 30");
        values.taxRate = *Decimal::fromDouble(8.5);
        values.discount = Money::fromCents(20 * 100);
        // The descriptions are deliberately not in alphabetical order, so a result sorted by
        // description would fail the comparison below. The first item also has its own quantity
        // and price, to show that these are stored per item.
        const QList<Row> written{item(QStringLiteral("Zinc"), 3, 12.25), item(QStringLiteral("Anchor")),
                                 item(QStringLiteral("Mortar"))};
        const Row created = runTask(repository.createInvoice(values, QStringLiteral("INV-007"), written));
        // createInvoice returns the invoice row alone; the items are only attached by
        // fetchInvoice.
        QVERIFY(!created.contains(QStringLiteral("items")));
        QCOMPARE(created.value(QStringLiteral("user_id")).toString(), user.id);
        QCOMPARE(created.value(QStringLiteral("invoice_number")).toString(), QStringLiteral("INV-007"));
        QCOMPARE(created.value(QStringLiteral("issue_date")).toString(), QStringLiteral("2026-03-01"));
        QCOMPARE(created.value(QStringLiteral("due_date")).toString(), QStringLiteral("2026-03-31"));
        QCOMPARE(created.value(QStringLiteral("tax_rate")).toDouble(), 8.5);
        // The discount is given in cents and stored in whole currency units: 20 * 100 = 2000 cents
        // comes back as 20.0.
        QCOMPARE(created.value(QStringLiteral("discount")).toDouble(), 20.0);
        QVERIFY(created.value(QStringLiteral("customer_id")).isNull());

        const Row fetched = runTask(repository.fetchInvoice(idOf(created)));
        QCOMPARE(fetched.value(QStringLiteral("customer_email")).toString(), QStringLiteral("ann@lee.example"));
        QCOMPARE(fetched.value(QStringLiteral("notes")).toString(), QStringLiteral("Net 30"));
        const QVariantList itemList = fetched.value(QStringLiteral("items")).toList();
        QCOMPARE(descriptions(itemList), (QStringList{"Zinc", "Anchor", "Mortar"}));
        const Row first = itemList.first().toMap();
        QCOMPARE(first.value(QStringLiteral("quantity")).toDouble(), 3.0);
        QCOMPARE(first.value(QStringLiteral("unit_price")).toDouble(), 12.25);
        // Written in one request, yet each later than the one before: any server
        // that orders by creation time gives this order back.
        for (qsizetype i = 1; i < itemList.size(); ++i)
            QVERIFY(*parseIsoDateTime(itemList[i - 1].toMap().value(QStringLiteral("created_at")).toString())
                    < *parseIsoDateTime(itemList[i].toMap().value(QStringLiteral("created_at")).toString()));

        // Without items and optional values.
        const Row bare = runTask(repository.createInvoice(someValues(), QStringLiteral("INV-008"), {}));
        QVERIFY(bare.value(QStringLiteral("due_date")).isNull());
        QVERIFY(bare.value(QStringLiteral("customer_email")).isNull());
        const Row bareFetched = runTask(repository.fetchInvoice(idOf(bare)));
        // The key is checked first because a missing "items" would also turn into an empty list on
        // the next line. An invoice without items must still carry the list.
        QVERIFY(bareFetched.contains(QStringLiteral("items")));
        QVERIFY(bareFetched.value(QStringLiteral("items")).toList().isEmpty());

        // The id has the form of a UUID but belongs to no invoice. Fetching it must fail rather
        // than return an empty row.
        QVERIFY(!failureOf(repository.fetchInvoice(QStringLiteral("6f1c1f0e-0000-4000-8000-000000000000"))).isEmpty());
    }

    void createWhoseItemsFailLeavesNoInvoice()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const InvoiceRepository repository(*user.client, f.clock());
        // The first item is valid and the second has text as its quantity. This shows that one bad
        // item undoes the whole create, including the good item beside it.
        const QList<Row> broken{item(QStringLiteral("Zinc")), item(QStringLiteral("Anchor"), QStringLiteral("many"))};
        const QString error = failureOf(repository.createInvoice(someValues(), QStringLiteral("INV-001"), broken));
        // The caller must see the backend's complaint about the bad value, not something from the
        // clean-up that follows it.
        QVERIFY2(error.contains(QStringLiteral("invalid input syntax")), qPrintable(error));
        QVERIFY(invoicesNumbered(*user.client, QStringLiteral("INV-001")).isEmpty());
        // Selects without a filter, so an item left behind is found even though its invoice is
        // gone.
        QVERIFY(runTask(user.client->from(invoiceItems).select().execute()).isEmpty());

        // The retry with the same number meets no leftover (numbers are unique per user).
        const Row created = runTask(repository.createInvoice(someValues(), QStringLiteral("INV-001"), items({"Zinc"})));
        QCOMPARE(invoicesNumbered(*user.client, QStringLiteral("INV-001")).size(), 1);
        QCOMPARE(descriptions(runTask(repository.fetchInvoice(idOf(created)))
                                  .value(QStringLiteral("items"))),
                 QStringList{"Zinc"});
    }

    // The expected column is what the owner sees afterwards: the replacement where the call
    // succeeds, and the three stored items, in their old order, where it fails.
    void replaceItems_data()
    {
        QTest::addColumn<QList<Row>>("replacement");
        QTest::addColumn<bool>("ownInvoice");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("new items") << items({"Tile", "Anchor", "Felt", "Nail"}) << true << false
                                   << QStringList{"Tile", "Anchor", "Felt", "Nail"};
        // An empty replacement is a valid request to remove all items, not an error and not a call
        // without effect.
        QTest::newRow("no items") << QList<Row>() << true << false << QStringList();
        // The price "cheap" is refused while "Tile" on its own would be fine. Neither "Tile" may
        // be added nor an old item lost.
        QTest::newRow("a new item cannot be stored")
            << QList<Row>{item(QStringLiteral("Tile")), item(QStringLiteral("Felt"), 1, QStringLiteral("cheap"))} << true
            << true << QStringList{"Zinc", "Anchor", "Mortar"};
        QTest::newRow("another user's invoice") << items({"Tile"}) << false << true << QStringList{"Zinc", "Anchor", "Mortar"};
    }

    void replaceItems()
    {
        QFETCH(QList<Row>, replacement);
        QFETCH(bool, ownInvoice);
        QFETCH(bool, fails);
        QFETCH(QStringList, expected);
        BackendFixture f;
        BackendFixture::User &owner = f.user();
        const InvoiceRepository ownerRepository(*owner.client, f.clock());
        const QList<Row> stored = items({"Zinc", "Anchor", "Mortar"});
        const QString id = idOf(runTask(ownerRepository.createInvoice(someValues(), QStringLiteral("INV-001"), stored)));
        // Moves the clock on so that replacement items are created at a later time than the stored
        // ones.
        f.clock().advance(1s);
        // A second user is signed up only for the row that needs one; otherwise the owner makes
        // the call.
        BackendFixture::User &caller = ownInvoice ? owner : f.signUpUser();

        const QString error = failureOf(InvoiceRepository(*caller.client, f.clock()).replaceItems(id, replacement));
        QCOMPARE(!error.isEmpty(), fails);
        // Reads through the owner's repository even when another user made the call, since the
        // question is whether the owner's items are still intact.
        const Row fetched = runTask(ownerRepository.fetchInvoice(id));
        QCOMPARE(descriptions(fetched.value(QStringLiteral("items"))), expected);
    }

    // A failing step ends the operation and takes back what it wrote so far; the
    // caller gets that step's error, also when the taking back fails.
    void failureAtEachStep_data()
    {
        QTest::addColumn<bool>("create"); // else replaceItems
        QTest::addColumn<QList<int>>("failing"); // 1-based request numbers
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("warning"); // of a failing clean-up
        // Asks for the whole row back, because createInvoice returns it and needs its id for the
        // items and for a possible clean-up.
        const QString insertInvoice = QStringLiteral("POST invoices?select=*");
        const QString insertItems = QStringLiteral("POST invoice_items");
        const QString removeInvoice = QStringLiteral("DELETE invoices?id=eq.inv-1");
        // The old ids are read before anything is written. Later the table holds old and new items
        // of the same invoice, and this list is what tells them apart.
        const QString readOld = QStringLiteral("GET invoice_items?select=id&invoice_id=eq.inv-1&order=id.asc");
        // Unlike the item insert of a create, this one asks for the new ids, since taking the new
        // items back means naming them. A create can simply delete its invoice.
        const QString insertNew = QStringLiteral("POST invoice_items?select=id");
        // Names the old ids besides the invoice. With the invoice filter alone, the request would
        // also delete the items just inserted.
        const QString removeOld = QStringLiteral("DELETE invoice_items?invoice_id=eq.inv-1&id=in.(\"old-1\",\"old-2\")");
        const QString removeNew = QStringLiteral("DELETE invoice_items?invoice_id=eq.inv-1&id=in.(\"new-1\",\"new-2\")");

        QTest::newRow("create: all succeed") << true << QList<int>() << QStringList{insertInvoice, insertItems} << QString() << QString();
        // Nothing has been written when the first request is refused, so no clean-up request may
        // follow.
        QTest::newRow("create: invoice refused") << true << QList<int>{1} << QStringList{insertInvoice} << "step 1 failed" << QString();
        QTest::newRow("create: items refused") << true << QList<int>{2}
                                               << QStringList{insertInvoice, insertItems, removeInvoice} << "step 2 failed"
                                               << QString();
        // Both the items and the removal of the invoice fail. The caller still gets the error of
        // step 2, the cause; step 3 appears only in the logged warning.
        QTest::newRow("create: items and clean-up refused")
            << true << QList<int>{2, 3} << QStringList{insertInvoice, insertItems, removeInvoice} << "step 2 failed"
            << "Could not remove the invoice whose items failed: step 3 failed";
        // The new items are inserted before the old ones are removed, so the invoice has items at
        // every moment, even if the operation stops in between.
        QTest::newRow("replace: all succeed") << false << QList<int>() << QStringList{readOld, insertNew, removeOld} << QString()
                                              << QString();
        QTest::newRow("replace: reading refused") << false << QList<int>{1} << QStringList{readOld} << "step 1 failed" << QString();
        // The new items go out in one request, so a refusal leaves none of them stored, and the
        // old ones have not been touched yet. There is nothing to take back.
        QTest::newRow("replace: new items refused") << false << QList<int>{2} << QStringList{readOld, insertNew}
                                                    << "step 2 failed" << QString();
        // The old items stayed because their removal was refused, so the new ones are removed
        // again; otherwise the invoice would hold both sets.
        QTest::newRow("replace: removing old refused")
            << false << QList<int>{3} << QStringList{readOld, insertNew, removeOld, removeNew} << "step 3 failed"
            << QString();
        QTest::newRow("replace: removing old and clean-up refused")
            << false << QList<int>{3, 4} << QStringList{readOld, insertNew, removeOld, removeNew} << "step 3 failed"
            << "Could not remove the new items of an invoice whose old items stayed: step 4 failed";
    }

    void failureAtEachStep()
    {
        QFETCH(bool, create);
        QFETCH(QList<int>, failing);
        QFETCH(QStringList, expected);
        QFETCH(QString, error);
        QFETCH(QString, warning);
        // Must be registered before the code that logs it runs. QTest also fails the test if the
        // announced warning never comes, so this checks that the warning is really given.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        WireFixture w;
        w.signIn();
        // Drops the requests recorded so far, so that the repository's first request counts as
        // step 1.
        w.server.clearRequests();
        w.route([&w, failing](const RecordedRequest &r) {
            // The request being answered is already in the recorded list, so the size is its
            // 1-based number: 1 for the first, matching the numbers in the failing column.
            const int step = int(w.server.requests().size());
            if (failing.contains(step))
                return CannedReply::json(400, QStringLiteral(R"({"code":"22P02","message":"step %1 failed"})").arg(step).toUtf8());
            // Has to come before the path check: the clean-up "DELETE invoices" has the same path
            // as the insert and would otherwise be answered with an invoice row.
            if (r.method == "DELETE")
                return CannedReply::json(204, {});
            // Supplies the id inv-1 that the expected clean-up line of a create contains. Items
            // have a different last path segment and fall through to the replies below.
            if (r.path().endsWith(QLatin1String("/invoices")))
                return CannedReply::json(201, R"({"id":"inv-1","invoice_number":"INV-001"})");
            if (r.method == "GET")
                return CannedReply::json(200, R"([{"id":"old-1"},{"id":"old-2"}])");
            return CannedReply::json(201, R"([{"id":"new-1"},{"id":"new-2"}])");
        });
        const InvoiceRepository repository(*w.client, w.clock);
        const QList<Row> written = items({"Tile", "Felt"});
        // An empty failure stands for success, which is why the rows where all steps succeed
        // expect an empty error.
        const QString failure = create ? failureOf(repository.createInvoice(someValues(), QStringLiteral("INV-001"), written))
                                       : failureOf(repository.replaceItems(QStringLiteral("inv-1"), written));
        QCOMPARE(failure, error);
        QCOMPARE(requestLines(w.server), expected);
    }

    void updateWritesTheFormsValuesAndClearsAbsentOnes()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const InvoiceRepository repository(*user.client, f.clock());
        // The invoice starts with all its optional text fields and a due date filled in, so that
        // the first update has something to clear or to keep.
        InvoiceValues values = someValues();
        values.customerEmail = QStringLiteral("ann@lee.example");
        values.customerId = QStringLiteral("6f1c1f0e-0000-4000-8000-00000000000a");
        values.dueDate = QDate(2026, 3, 31);
        values.notes = QStringLiteral("Net 30");
        const QString id = idOf(runTask(repository.createInvoice(values, QStringLiteral("INV-001"), {})));

        // Built from scratch instead of copied from the old values, so email, customer id, notes
        // and due date are absent here. The checks after the update depend on that.
        InvoiceValues changed;
        changed.customerName = QStringLiteral("Berg BV");
        changed.status = QStringLiteral("sent");
        changed.issueDate = QDate(2026, 4, 2);
        changed.taxRate = *Decimal::fromDouble(21);
        changed.discount = Money::fromCents(5 * 100);
        runTask(repository.updateInvoice(id, changed, QStringLiteral("INV-007")));
        Row row = runTask(repository.fetchInvoice(id));
        QCOMPARE(row.value(QStringLiteral("customer_name")).toString(), QStringLiteral("Berg BV"));
        QCOMPARE(row.value(QStringLiteral("status")).toString(), QStringLiteral("sent"));
        QCOMPARE(row.value(QStringLiteral("issue_date")).toString(), QStringLiteral("2026-04-02"));
        QCOMPARE(row.value(QStringLiteral("tax_rate")).toDouble(), 21.0);
        QCOMPARE(row.value(QStringLiteral("discount")).toDouble(), 5.0);
        QCOMPARE(row.value(QStringLiteral("invoice_number")).toString(), QStringLiteral("INV-007"));
        // What the form no longer shows is cleared; the due date, which it cannot remove, stays.
        QVERIFY(row.value(QStringLiteral("customer_email")).isNull());
        QVERIFY(row.value(QStringLiteral("customer_id")).isNull());
        QVERIFY(row.value(QStringLiteral("notes")).isNull());
        QCOMPARE(row.value(QStringLiteral("due_date")).toString(), QStringLiteral("2026-03-31"));

        // The second update supplies what the first left out. It shows that cleared fields can be
        // filled again and that a due date, though kept when absent, is replaced when given.
        changed.customerEmail = QStringLiteral("office@berg.example");
        changed.customerId = values.customerId;
        changed.dueDate = QDate(2026, 5, 1);
        changed.notes = QStringLiteral("Thanks");
        runTask(repository.updateInvoice(id, changed, QStringLiteral("INV-007")));
        row = runTask(repository.fetchInvoice(id));
        QCOMPARE(row.value(QStringLiteral("customer_email")).toString(), QStringLiteral("office@berg.example"));
        QCOMPARE(row.value(QStringLiteral("customer_id")).toString(), *values.customerId);
        QCOMPARE(row.value(QStringLiteral("due_date")).toString(), QStringLiteral("2026-05-01"));
        QCOMPARE(row.value(QStringLiteral("notes")).toString(), QStringLiteral("Thanks"));
    }

    void streamFollowsTheUsersInvoicesNewestFirst()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const InvoiceRepository repository(*user.client, f.clock());
        const QString older = idOf(runTask(repository.createInvoice(someValues(), QStringLiteral("INV-001"), {})));
        f.clock().advance(1s);
        const QString newer = idOf(runTask(repository.createInvoice(someValues(), QStringLiteral("INV-002"), {})));
        // Belongs to another user. INV-003 must not appear in any of the lists expected below,
        // although it exists before the subscription starts.
        runTask(InvoiceRepository(*f.signUpUser().client, f.clock()).createInvoice(someValues(), QStringLiteral("INV-003"), {}));

        QList<QStringList> events;
        // Reduces each list to "number/status" texts, so one comparison covers which invoices are
        // present, their order and their status.
        const auto numbers = [](const QList<Row> &rows) {
            QStringList values;
            for (const Row &row : rows)
                values << row.value(QStringLiteral("invoice_number")).toString() + QLatin1Char('/')
                              + row.value(QStringLiteral("status")).toString();
            return values;
        };
        // Declared after events and numbers, which its callback uses by reference. Locals are
        // destroyed in reverse order, so the subscription goes first and the callback cannot reach
        // a destroyed list.
        const Subscription subscription =
            repository.subscribeToInvoices().listen([&](const QList<Row> &rows) { events << numbers(rows); });
        // Delivery is asynchronous, and QTRY_COMPARE runs the event loop while it waits. The first
        // list must arrive without any change to the invoices.
        QTRY_COMPARE(events.size(), 1);
        QCOMPARE(events.last(), (QStringList{"INV-002/draft", "INV-001/draft"}));

        runTask(repository.updateStatus(older, QStringLiteral("paid")));
        // Compares the latest list and not the number of events, so an extra delivery in between
        // does no harm. The paid invoice keeps its place, since the order follows creation and not
        // the last change.
        QTRY_COMPARE(events.last(), (QStringList{"INV-002/draft", "INV-001/paid"}));
        runTask(repository.deleteInvoice(newer));
        QTRY_COMPARE(events.last(), (QStringList{"INV-001/paid"}));
    }

    // The fixture is never signed in here. The route gives a harmless reply to any request, so a
    // request sent by mistake is caught by the count at the end and not by some other error.
    void signedOut()
    {
        WireFixture w;
        w.route([](const RecordedRequest &) { return CannedReply::json(200, "[]"); });
        const InvoiceRepository repository(*w.client, w.clock);
        // Without a user there are no invoices to look at, so the first number is returned instead
        // of an error, unlike createInvoice just below.
        QCOMPARE(runTask(repository.nextInvoiceNumber()), QStringLiteral("INV-001"));
        QCOMPARE(failureOf(repository.createInvoice(someValues(), QStringLiteral("INV-001"), items({"Tile"}))),
                 QStringLiteral("Exception: Not signed in"));
        int events = 0;
        const Subscription subscription = repository.subscribeToInvoices().listen([&](const QList<Row> &) { ++events; });
        QVERIFY(!subscription.isActive());
        // Gives an event that may have been queued the chance to arrive; without this the count
        // would be zero whether or not one was pending.
        QCoreApplication::processEvents();
        QCOMPARE(events, 0);
        // Covers all the calls above: neither the number, the create nor the subscription may
        // contact the server.
        QVERIFY(w.server.requests().isEmpty());
        QCOMPARE(w.server.webSocketCount(), 0);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included below, after the full class definition.
VORMELD_TEST_GUILESS_MAIN(TestInvoiceRepository)
#include "tst_invoice_repository.moc"
