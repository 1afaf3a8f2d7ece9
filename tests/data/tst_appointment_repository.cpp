// The appointment repository against the local backend, in a zone with summer
// time: the month window's local bounds, entries written and rewritten, the live
// list, and the free-slot suggestions at a given moment; on the wire, the columns
// that are written or left out, and entries whose times cannot be read.

#include "data/repositories/appointment_repository.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/wire_helpers.h"
#include "platform/format/date_format.h"
#include "repository_harness.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "support/time_zone.h"

#include <QTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// A zone with summer time, so local month bounds and working hours differ from UTC.
VORMELD_TEST_TIME_ZONE("America/New_York");

// The tests write to this table directly when they need rows the repository's own methods do not
// produce, such as one that is completed or has no status.
const QString appointments = QStringLiteral("appointments");

// A local time written "yyyy-MM-dd HH:mm" or "yyyy-MM-dd HH:mm:ss".
QDateTime local(const QString &text)
{
    // The longer form is tried first; a text without seconds does not match it and gives an
    // invalid value, which leads to the shorter form. The result is in the test's time zone, and a
    // text matching neither form stays invalid.
    const QDateTime withSeconds = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return withSeconds.isValid() ? withSeconds : QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Seconds are always printed, so both forms local() accepts end up comparable: "2026-05-11 09:00"
// becomes "2026-05-11 09:00:00".
QString localText(const QDateTime &moment)
{
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Every entry lasts one hour, and the description and the other optional values stay unset, so a
// test sees in its own lines what it adds.
AppointmentValues entry(const QString &title, const QDateTime &start, const QString &kind = QStringLiteral("appointment"))
{
    AppointmentValues values;
    values.customerName = QStringLiteral("Ann Lee");
    values.title = title;
    values.start = start;
    values.end = start.addSecs(3600);
    values.entryType = kind;
    return values;
}

// Another user's entry at that moment.
void createForSomeoneElse(BackendFixture &f, const QDateTime &start)
{
    // A second user on the same backend shares the table, so only the restriction to the signed-in
    // user keeps this row out of the results.
    const AppointmentRepository theirs(*f.signUpUser().client, f.clock());
    runTask(theirs.createAppointment(entry(QStringLiteral("someone else's"), start)));
}

// Keeps the order of the rows, so a comparison with a list of titles checks the sorting as well as
// the selection.
QStringList titles(const QList<Row> &rows)
{
    QStringList values;
    for (const Row &row : rows)
        values << row.value(QStringLiteral("title")).toString();
    return values;
}

} // namespace

// Two kinds of set-up are used. Tests with a BackendFixture run the repository against a backend
// that really stores, filters and streams rows, and so check results. Tests with a WireFixture
// answer with prepared replies and look at the recorded requests, which allows malformed rows and
// exact column lists.
class TestAppointmentRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The months are chosen for their UTC bounds. In New York, March 2026 runs from 05:00 UTC on
    // the 1st to 04:00 UTC on 1 April, and November from 04:00 UTC on the 1st to 05:00 UTC on 1
    // December. A fixed offset would misplace one end of each.
    void monthWindow_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::newRow("December runs to January of the next year") << 12 << 2025;
        QTest::newRow("March, summer time begins") << 3 << 2026;
        QTest::newRow("November, summer time ends") << 11 << 2026;
    }

    // Places entries on and one millisecond before each bound, to show that the window includes
    // its start and excludes its end.
    void monthWindow()
    {
        QFETCH(int, month);
        QFETCH(int, year);
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const AppointmentRepository repository(*user.client, f.clock());
        const QDateTime first(QDate(year, month, 1), QTime(0, 0));
        // addMonths carries into the next year: 2025-12-01 becomes 2026-01-01. Midnight is then
        // taken anew in local time, so a change of offset within the month does not shift the
        // bound.
        const QDateTime next(first.date().addMonths(1), QTime(0, 0));
        // Written out of order, so the result's order is the query's.
        for (const AppointmentValues &values :
             {entry(QStringLiteral("after"), next), entry(QStringLiteral("middle"), QDateTime(QDate(year, month, 15), QTime(12, 0))),
              entry(QStringLiteral("first"), first), entry(QStringLiteral("other kind"), first, QStringLiteral("meeting")),
              entry(QStringLiteral("last"), next.addMSecs(-1)), entry(QStringLiteral("before"), first.addMSecs(-1))})
            runTask(repository.createAppointment(values));
        // Same moment and same kind as the entry "first", so only its owner sets it apart.
        createForSomeoneElse(f, first);

        const QList<Row> rows = runTask(repository.fetchByTypeAndMonth(QStringLiteral("appointment"), month, year));
        // "last" lies 1 ms before the next month and is in; "after" lies exactly on it and is out,
        // as is "before", 1 ms ahead of the month. "other kind" starts within the window but is
        // dropped for its type.
        QCOMPARE(titles(rows), (QStringList{"first", "middle", "last"}));
        QCOMPARE(titles(runTask(repository.fetchByTypeAndMonth(QStringLiteral("meeting"), month, year))),
                 QStringList{"other kind"});
    }

    // Fills in every optional value first, so that the later update has something to clear in each
    // column.
    void entriesAreWrittenAndRewritten()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const AppointmentRepository repository(*user.client, f.clock());
        AppointmentValues values =
            entry(QStringLiteral("Roof check"), local(QStringLiteral("2026-05-05 10:00")), QStringLiteral("meeting"));
        values.description = QStringLiteral("Bring the ladder");
        values.customLabel = QStringLiteral("Site visit");
        values.location = QStringLiteral("Main St 1");
        values.durationMinutes = 60;
        values.expectedOutcome = QStringLiteral("A quote");
        values.meetingPlatform = QStringLiteral("Zoom");
        values.meetingLink = QStringLiteral("https://zoom.example/j/1");
        const Row created = runTask(repository.createAppointment(values));
        QCOMPARE(created.value(QStringLiteral("user_id")).toString(), user.id);
        QCOMPARE(created.value(QStringLiteral("status")).toString(), QStringLiteral("scheduled"));
        QVERIFY(created.value(QStringLiteral("conversation_id")).isNull());
        // In May New York is four hours behind UTC, so 10:00 local is stored as 14:00, and the end
        // an hour later as 15:00.
        QCOMPARE(created.value(QStringLiteral("start_time")).toString(), QStringLiteral("2026-05-05T14:00:00.000Z"));
        QCOMPARE(created.value(QStringLiteral("end_time")).toString(), QStringLiteral("2026-05-05T15:00:00.000Z"));
        QCOMPARE(created.value(QStringLiteral("duration_minutes")).toInt(), 60);
        QCOMPARE(created.value(QStringLiteral("meeting_link")).toString(), *values.meetingLink);
        const QString id = created.value(QStringLiteral("id")).toString();
        // Changes the status past the repository, so that the row holds something other than the
        // "scheduled" given on creation. If the update wrote a status of its own, the "completed"
        // expected below would be lost.
        runTask(user.client->from(appointments)
                    .update({{QStringLiteral("status"), QStringLiteral("completed")}})
                    .eq(QStringLiteral("id"), id)
                    .execute());

        // Without a description or the optional values it clears them (the
        // row holds what the dialog showed); the status stays.
        AppointmentValues moved = entry(QStringLiteral("Roof check, moved"), local(QStringLiteral("2026-05-06 13:30")));
        // The kind changes as well: entry() defaults to "appointment", while the row was created
        // as a "meeting". The new start of 13:30 local is 17:30 UTC.
        runTask(repository.updateAppointment(id, moved));
        Row row = runTask(repository.fetchAppointments()).first();
        QCOMPARE(row.value(QStringLiteral("title")).toString(), QStringLiteral("Roof check, moved"));
        QCOMPARE(row.value(QStringLiteral("entry_type")).toString(), QStringLiteral("appointment"));
        QCOMPARE(row.value(QStringLiteral("start_time")).toString(), QStringLiteral("2026-05-06T17:30:00.000Z"));
        QVERIFY(row.value(QStringLiteral("description")).isNull());
        QCOMPARE(row.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        // The column name is passed as the message, so a failure tells which of the six was not
        // cleared.
        for (const char *column :
             {"custom_label", "location", "duration_minutes", "expected_outcome", "meeting_platform", "meeting_link"})
            QVERIFY2(row.value(QLatin1String(column)).isNull(), column);

        moved.description = QStringLiteral("Side entrance");
        // The same values with only a description added, showing that the update writes one when
        // it is given and does not merely clear it.
        runTask(repository.updateAppointment(id, moved));
        QCOMPARE(runTask(repository.fetchAppointments()).first().value(QStringLiteral("description")).toString(),
                 QStringLiteral("Side entrance"));
    }

    void liveListFollowsTheUsersEntriesByStart()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const AppointmentRepository repository(*user.client, f.clock());
        // The later entry is created first, so a list in order of creation would fail the
        // comparison below.
        const Row late = runTask(repository.createAppointment(entry(QStringLiteral("late"), local(QStringLiteral("2026-05-07 15:00")))));
        runTask(repository.createAppointment(entry(QStringLiteral("early"), local(QStringLiteral("2026-05-05 09:00")))));
        createForSomeoneElse(f, local(QStringLiteral("2026-05-06 09:00")));

        QList<QList<Row>> events;
        // The subscription has to be kept in a variable for as long as events are wanted. It is
        // declared after `events`, so it is destroyed first and the handler cannot write to a list
        // that is gone.
        const Subscription subscription = repository.subscribeToAppointments().listen([&](const QList<Row> &rows) { events << rows; });
        // The first event carries the whole current list, not one event per row.
        QTRY_COMPARE(events.size(), 1);
        QCOMPARE(titles(events.last()), (QStringList{"early", "late"}));

        runTask(repository.createAppointment(entry(QStringLiteral("middle"), local(QStringLiteral("2026-05-06 11:00")))));
        // The change reaches the list some time after the insert has completed, so the latest
        // event is looked up again on each try.
        QTRY_COMPARE(titles(events.last()), (QStringList{"early", "middle", "late"}));
        const QString customerId = QStringLiteral("6f1c1f0e-0000-4000-8000-00000000000c");
        runTask(repository.linkToCustomer(late.value(QStringLiteral("id")).toString(), customerId));
        // "late" has the latest start and is therefore the last row of the latest event.
        QTRY_COMPARE(events.last().last().value(QStringLiteral("customer_id")).toString(), customerId);
        runTask(repository.deleteAppointment(late.value(QStringLiteral("id")).toString()));
        QTRY_COMPARE(titles(events.last()), (QStringList{"early", "middle"}));
    }

    // The rows together pin down the search: it begins one hour after now, moves in half-hour
    // steps through one-hour slots on working days from nine, and stops after three slots or once
    // a start would lie more than 14 days ahead.
    void suggestions_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("entries"); // "start|end|status|kind", local; an empty status is none
        QTest::addColumn<QStringList>("expected");
        // 2026-05-05 is a Tuesday, 2026-05-08 a Friday, 2026-05-11 a Monday.
        const QString fridayLate = QStringLiteral("2026-05-08 16:30");
        // Now plus one hour is 11:17:33, and the following slots keep the odd minutes and seconds
        // because nothing rounds them.
        QTest::newRow("minutes and seconds are kept")
            << "2026-05-05 10:17:33" << QStringList()
            << QStringList{"2026-05-05 11:17:33", "2026-05-05 11:47:33", "2026-05-05 12:17:33"};
        // 16:30 plus an hour is 17:30, too late for a one-hour slot, and the two days after that
        // Friday are skipped.
        QTest::newRow("after hours on Friday moves to Monday")
            << fridayLate << QStringList() << QStringList{"2026-05-11 09:00", "2026-05-11 09:30", "2026-05-11 10:00"};
        QTest::newRow("the weekend moves to Monday")
            << "2026-05-09 11:00" << QStringList() << QStringList{"2026-05-11 09:00", "2026-05-11 09:30", "2026-05-11 10:00"};
        // 06:15 plus an hour is 07:15, which is moved up to 09:00 with the minutes dropped.
        QTest::newRow("before nine starts at nine")
            << "2026-05-11 06:15" << QStringList() << QStringList{"2026-05-11 09:00", "2026-05-11 09:30", "2026-05-11 10:00"};
        // The slot at 16:30 ends at 17:30 and still counts. One at 17:00 would end at 18:00, so
        // the third suggestion is the next morning's 09:00.
        QTest::newRow("a slot may end in hour 17")
            << "2026-05-05 15:00" << QStringList() << QStringList{"2026-05-05 16:00", "2026-05-05 16:30", "2026-05-06 09:00"};
        // The entry from 09:00 to 10:00 rules out the slots at 09:00 and 09:30. The one at 10:00
        // begins as the entry ends and stays free.
        QTest::newRow("a busy entry blocks what overlaps, not what touches")
            << fridayLate << QStringList{"2026-05-11 09:00|2026-05-11 10:00|scheduled|appointment"}
            << QStringList{"2026-05-11 10:00", "2026-05-11 10:30", "2026-05-11 11:00"};
        QTest::newRow("a cancelled entry blocks nothing")
            << fridayLate << QStringList{"2026-05-11 09:00|2026-05-11 10:00|cancelled|appointment"}
            << QStringList{"2026-05-11 09:00", "2026-05-11 09:30", "2026-05-11 10:00"};
        // The entry runs until 10:15, so the slot at 10:00 still overlaps it and 10:30 is the
        // first one free.
        QTest::newRow("an entry of another kind, without a status, is busy")
            << fridayLate << QStringList{"2026-05-11 08:30|2026-05-11 10:15||event"}
            << QStringList{"2026-05-11 10:30", "2026-05-11 11:00", "2026-05-11 11:30"};
        // The limit applies to a slot's start: 2026-05-19 10:00 is exactly 14 days after now and
        // is offered although it ends at 11:00. The next start, 10:30, is past the limit, so the
        // list holds one slot instead of three.
        QTest::newRow("a slot exactly 14 days ahead is offered")
            << "2026-05-05 10:00" << QStringList{"2026-05-05 00:00|2026-05-19 10:00|scheduled|appointment"}
            << QStringList{"2026-05-19 10:00"};
        // The entry lasts half an hour longer than in the row above, which takes the only slot
        // left within the limit. The result is then an empty list, not an error.
        QTest::newRow("nothing later than 14 days ahead")
            << "2026-05-05 10:00" << QStringList{"2026-05-05 00:00|2026-05-19 10:30|scheduled|appointment"} << QStringList();
        QTest::newRow("everything taken")
            << "2026-05-05 10:00" << QStringList{"2026-05-01 00:00|2026-06-01 00:00|confirmed|meeting"} << QStringList();
    }

    void suggestions()
    {
        QFETCH(QString, now);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        BackendFixture f;
        BackendFixture::User &user = f.user();
        for (const QString &entry : entries) {
            // split() keeps empty parts, so "||" gives an empty status and the kind stays at index
            // 3.
            const QStringList parts = entry.split(QLatin1Char('|'));
            // Inserted directly because createAppointment() writes the status "scheduled" itself,
            // while these rows need cancelled, confirmed or none. An empty status is sent as null.
            runTask(user.client->from(appointments)
                        .insert({{QStringLiteral("user_id"), user.id},
                                 {QStringLiteral("start_time"), toIsoUtc(local(parts[0]))},
                                 {QStringLiteral("end_time"), toIsoUtc(local(parts[1]))},
                                 {QStringLiteral("status"), parts[2].isEmpty() ? QVariant() : QVariant(parts[2])},
                                 {QStringLiteral("entry_type"), parts[3]}})
                        .execute());
        }
        // A clock of its own sets the moment for the suggestions only; the backend and the user's
        // session stay on the fixture's clock.
        ManualClock clock(local(now));
        const QList<QDateTime> found = runTask(AppointmentRepository(*user.client, clock).suggestAvailableSlots());
        QStringList texts;
        for (const QDateTime &slot : found) {
            // Checked separately because localText() converts to local time, so a slot returned in
            // UTC would give the same text.
            QCOMPARE(slot.timeSpec(), Qt::LocalTime);
            texts << localText(slot);
        }
        QStringList wanted;
        for (const QString &e : expected)
            wanted << localText(local(e));
        QCOMPARE(texts, wanted);
    }

    // Years of past entries fill more than one capped reply; the entries still
    // ahead block their hours all the same.
    void suggestionsPastALongHistory()
    {
        // If only the first part of the history were read, the entry that matters today could be
        // left out and 11:00 would be offered.
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const QDateTime now = local(QStringLiteral("2026-05-05 10:00"));
        QList<Row> rows;
        const auto add = [&](const QDateTime &start, int minutes) {
            rows << Row{{QStringLiteral("user_id"), user.id},
                        {QStringLiteral("start_time"), toIsoUtc(start)},
                        {QStringLiteral("end_time"), toIsoUtc(start.addSecs(minutes * 60))},
                        {QStringLiteral("status"), QStringLiteral("completed")},
                        {QStringLiteral("entry_type"), QStringLiteral("appointment")}};
        };
        // One entry a day at 10:00, from yesterday back to 1100 days ago; none of them reaches
        // into the hours that are searched.
        for (int i = 0; i < 1100; ++i)
            add(now.addDays(-1 - i), 60);
        // Until 11:30 today: the first slots would be 11:00, 11:30 and 12:00.
        add(now.addSecs(-3600), 150);
        runTask(user.client->from(appointments).insert(rows).execute());
        ManualClock clock(now);
        const QList<QDateTime> found = runTask(AppointmentRepository(*user.client, clock).suggestAvailableSlots());
        QStringList texts;
        for (const QDateTime &slot : found)
            texts << localText(slot);
        // The last entry runs from 09:00 for 150 minutes, to 11:30. It overlaps the slot at 11:00
        // and only touches the one at 11:30. Its status is "completed", which blocks time just as
        // "scheduled" does.
        QCOMPARE(texts, (QStringList{"2026-05-05 11:30:00", "2026-05-05 12:00:00", "2026-05-05 12:30:00"}));
    }

    // Times as the hosted server writes them are read; a time that cannot be
    // read is an error, unless its entry is cancelled and so not looked at.
    void entryTimesAreReadStrictly_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("expected"); // local hours of Monday 2026-01-05
        // In January New York is five hours behind UTC, so the entry covers 09:00 to 10:00 local
        // and the first free slot is at 10:00.
        QTest::newRow("hosted form: microseconds and an offset")
            << QByteArray(R"([{"id":"e1","status":"scheduled","start_time":"2026-01-05T14:00:00.123456+00:00",)"
                          R"("end_time":"2026-01-05T15:00:00+00:00"}])")
            << QString() << QStringList{"10:00", "10:30", "11:00"};
        QTest::newRow("start is null")
            << QByteArray(R"([{"id":"e2","status":"scheduled","start_time":null,"end_time":"2026-01-05T15:00:00Z"}])")
            << "Exception: Entry e2 has no valid start_time" << QStringList();
        // An absent column gives the same error as a null one. The row has no status either, and
        // an entry without a status is not taken as cancelled.
        QTest::newRow("start is missing")
            << QByteArray(R"([{"id":"e3","end_time":"2026-01-05T15:00:00Z"}])")
            << "Exception: Entry e3 has no valid start_time" << QStringList();
        // The start is readable here, so the error must name the end column.
        QTest::newRow("end is not a time")
            << QByteArray(R"([{"id":"e4","start_time":"2026-01-05T14:00:00Z","end_time":"soon"}])")
            << "Exception: Entry e4 has no valid end_time" << QStringList();
        QTest::newRow("a cancelled entry is not read")
            << QByteArray(R"([{"id":"e5","status":"cancelled","start_time":"soon"}])") << QString()
            << QStringList{"09:00", "09:30", "10:00"};
    }

    void entryTimesAreReadStrictly()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QString, error);
        QFETCH(QStringList, expected);
        WireFixture w; // now: Monday 2026-01-05 04:00 local
        w.signIn();
        // Every request gets the same prepared rows, whatever it asks for, so the repository
        // itself has to cope with what they contain.
        w.route([rows](const RecordedRequest &) { return CannedReply::json(200, rows); });
        const AppointmentRepository repository(*w.client, w.clock);
        QList<QDateTime> found;
        QString failure;
        try {
            // When this throws, `found` stays empty, so the error rows expect no hours; when it
            // succeeds, `failure` stays empty. Both comparisons below therefore hold for either
            // outcome.
            found = runTask(repository.suggestAvailableSlots());
        } catch (const std::exception &e) {
            failure = errorText(e);
        }
        QCOMPARE(failure, error);
        QStringList hours;
        for (const QDateTime &slot : found)
            hours << slot.toString(QStringLiteral("HH:mm"));
        QCOMPARE(hours, expected);
    }

    // Only given optional columns are written on create; an update writes every
    // optional column and the description (null when absent).
    void writtenColumns()
    {
        WireFixture w;
        w.signIn();
        // Drops the requests made by signing in, so that index 0 is the repository's first call.
        w.server.clearRequests();
        w.route([](const RecordedRequest &r) {
            return r.method == "POST" ? CannedReply::json(201, R"({"id":"e1"})") : CannedReply::json(204, {});
        });
        const AppointmentRepository repository(*w.client, w.clock);
        // Kept in alphabetical order because QVariantMap::keys() returns sorted keys.
        // "conversation_id" and "description" are part of a bare create even though entry() sets
        // neither.
        const QStringList base{"conversation_id", "customer_name", "description", "end_time", "entry_type",
                               "start_time", "status", "title", "user_id"};
        const QStringList optional{"custom_label", "duration_minutes", "expected_outcome", "location",
                                   "meeting_link", "meeting_platform"};
        AppointmentValues values = entry(QStringLiteral("Call"), local(QStringLiteral("2026-01-06 10:00")));
        runTask(repository.createAppointment(values));
        values.location = QStringLiteral("Office");
        values.durationMinutes = 45;
        values.customLabel = values.expectedOutcome = values.meetingPlatform = values.meetingLink = QStringLiteral("x");
        runTask(repository.createAppointment(values));
        const AppointmentValues moved = entry(QStringLiteral("Call"), local(QStringLiteral("2026-01-06 11:00")));
        runTask(repository.updateAppointment(QStringLiteral("e1"), moved));

        // One request per call: the update does not read the row first.
        QCOMPARE(w.server.requests().size(), 3);
        const QVariantMap bare = w.server.requests().at(0).json();
        QCOMPARE(bare.keys(), base);
        QVERIFY(bare.value(QStringLiteral("description")).isNull());
        QCOMPARE(bare.value(QStringLiteral("status")).toString(), QStringLiteral("scheduled"));
        QStringList all = base + optional;
        // Joining two sorted lists does not give a sorted one, and the comparison with keys()
        // depends on the order.
        all.sort();
        QCOMPARE(w.server.requests().at(1).json().keys(), all);
        QCOMPARE(w.server.requests().at(1).json().value(QStringLiteral("duration_minutes")).toInt(), 45);

        const RecordedRequest &update = w.server.requests().at(2);
        QCOMPARE(update.method, QByteArray("PATCH"));
        QCOMPARE(update.query(), QByteArray("id=eq.e1"));
        // Without "status", "user_id" and "conversation_id": an update leaves those columns as
        // they are in the row.
        QStringList updated = QStringList{"customer_name", "description", "end_time", "entry_type", "start_time", "title", "updated_at"} + optional;
        updated.sort();
        QCOMPARE(update.json().keys(), updated);
        // value() also returns a null for a key that is not there, so this check relies on the
        // comparison of the keys above to show that the nulls were really sent.
        for (const QString &column : optional + QStringList{QStringLiteral("description")})
            QVERIFY2(update.json().value(column).isNull(), qPrintable(column));
        // The time of the change comes from the repository's clock and is sent by the client.
        QCOMPARE(update.json().value(QStringLiteral("updated_at")).toString(), toIsoUtc(w.clock.now()));
    }

    // Without a signed-in user, reads give empty results, a create fails, and nothing at all goes
    // to the server.
    void signedOut()
    {
        WireFixture w; // now: Monday 2026-01-05 04:00 local
        // A stray request would be answered as a success with no rows, so the results alone could
        // not reveal it; the request count at the end does.
        w.route([](const RecordedRequest &) { return CannedReply::json(200, "[]"); });
        const AppointmentRepository repository(*w.client, w.clock);
        QVERIFY(runTask(repository.fetchAppointments()).isEmpty());
        QVERIFY(runTask(repository.fetchByTypeAndMonth(QStringLiteral("appointment"), 1, 2026)).isEmpty());
        QCOMPARE(failureOf(repository.createAppointment(entry(QStringLiteral("Call"), w.clock.now()))),
                 QStringLiteral("Exception: Not signed in"));
        int events = 0;
        const Subscription subscription = repository.subscribeToAppointments().listen([&](const QList<Row> &) { ++events; });
        // The subscription is already over when listen() returns, so a caller gets neither an
        // event nor an error to wait for.
        QVERIFY(!subscription.isActive());
        // Nobody's entries: every working slot is free.
        QCOMPARE(runTask(repository.suggestAvailableSlots()),
                 (QList<QDateTime>{local(QStringLiteral("2026-01-05 09:00")), local(QStringLiteral("2026-01-05 09:30")),
                                   local(QStringLiteral("2026-01-05 10:00"))}));
        // Gives events that may still be queued a chance to arrive before they are counted as
        // none.
        QCoreApplication::processEvents();
        QCOMPARE(events, 0);
        QVERIFY(w.server.requests().isEmpty());
        // The live list would need a web socket, which is counted apart from the plain requests.
        QCOMPARE(w.server.webSocketCount(), 0);
    }
};

VORMELD_TEST_GUILESS_MAIN(TestAppointmentRepository)
#include "tst_appointment_repository.moc"
