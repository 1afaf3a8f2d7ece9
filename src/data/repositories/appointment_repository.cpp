/*
 * Reads and writes schedule entries and works out free one-hour slots from them. The queries go
 * through the shared client, with times turned into UTC text on the way out. Signed out, the reads
 * give nothing, while creating an entry fails. The slot search loads the entries that are still to
 * end, turns them into busy intervals and walks forward through working hours until it has enough
 * free starts or reaches its horizon.
 */
#include "data/repositories/appointment_repository.h"

#include "data/repositories/row_values.h"
#include "data/repositories/signed_in_user.h"
#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"
#include "platform/error/error.h"
#include "platform/format/date_format.h"

#include <algorithm>
#include <utility>

namespace vormeld {

// Each operation reads the session and the clock and builds its query before its
// first wait, so the repository is not touched once a request is under way.

namespace {

const QString appointments = QStringLiteral("appointments");
const QString startTimeColumn = QStringLiteral("start_time");
const QString endTimeColumn = QStringLiteral("end_time");

constexpr int slotSeconds = 60 * 60;
constexpr int stepSeconds = 30 * 60;
// Comes to 1,209,600 seconds, counted from the current time and not from the first candidate.
constexpr qint64 horizonSeconds = 14 * 24 * 60 * 60;
constexpr int maxSlots = 3;
// Together with dayEndHour this allows starts from 09:00 to just before 17:00.
const QTime dayStart(9, 0);
constexpr int dayEndHour = 17;

// The columns an entry may leave out, with null for each absent value.
QList<std::pair<QString, QVariant>> optionalColumns(const AppointmentValues &values)
{
    // Both writers share this list but treat its nulls differently: creating skips them, updating
    // writes them to clear the column.
    return {{QStringLiteral("custom_label"), nullable(values.customLabel)},
            {QStringLiteral("location"), nullable(values.location)},
            {QStringLiteral("duration_minutes"), values.durationMinutes ? QVariant(*values.durationMinutes) : QVariant()},
            {QStringLiteral("expected_outcome"), nullable(values.expectedOutcome)},
            {QStringLiteral("meeting_platform"), nullable(values.meetingPlatform)},
            {QStringLiteral("meeting_link"), nullable(values.meetingLink)}};
}

struct Interval
{
    QDateTime start;
    QDateTime end;
};

// A missing column, a null and a text that does not parse all end in the same exception, so one
// bad busy entry fails the whole slot search instead of passing as free time.
QDateTime entryTime(const Row &row, const QString &column)
{
    const QVariant value = row.value(column);
    const auto moment = value.isNull() ? std::nullopt : parseIsoDateTime(value.toString());
    if (!moment)
        throw AppException(QStringLiteral("Entry %1 has no valid %2").arg(row.value(idColumn).toString(), column));
    return *moment;
}

// Entries that are not cancelled (a missing status counts as busy), of every kind.
QList<Interval> busyIntervals(const QList<Row> &rows)
{
    QList<Interval> busy;
    for (const Row &row : rows) {
        // A missing status reads as empty text, which is not "cancelled", so the entry is busy.
        // The times of a cancelled entry are not parsed, so bad ones there cannot fail the search.
        if (row.value(QStringLiteral("status")).toString() != QLatin1String("cancelled"))
            busy << Interval{entryTime(row, startTimeColumn), entryTime(row, endTimeColumn)};
    }
    return busy;
}

// Both comparisons are strict, so intervals that only touch do not clash: an entry from 10:00 to
// 11:00 blocks a slot starting at 10:30 but leaves the one at 11:00 free.
bool overlapsAny(const QList<Interval> &busy, const QDateTime &start, const QDateTime &end)
{
    return std::any_of(busy.cbegin(), busy.cend(),
                       [&](const Interval &i) { return start < i.end && end > i.start; });
}

// `t` itself inside Monday to Friday 09:00-17:00 local time (minutes and seconds
// kept), else 09:00 of the next working day.
QDateTime nextWorkingMoment(QDateTime t)
{
    t = t.toLocalTime();
    // Each pass moves at most one day and checks the result again: Friday 17:20 becomes Saturday
    // 09:00, then Sunday 09:00, then Monday 09:00, which is returned. The weekend test comes
    // first, so Saturday 07:00 is not moved to 09:00 of the same Saturday.
    for (;;) {
        if (t.date().dayOfWeek() >= Qt::Saturday || t.time().hour() >= dayEndHour)
            t = localDateTime(t.date().addDays(1), dayStart);
        else if (t.time().hour() < dayStart.hour())
            return localDateTime(t.date(), dayStart);
        else
            return t;
    }
}

} // namespace

Stream<QList<Row>> AppointmentRepository::subscribeToAppointments() const
{
    const auto userId = signedInUserId(m_client);
    if (!userId)
        return {};
    StreamOptions options;
    options.eqColumn = userIdColumn;
    options.eqValue = *userId;
    options.orderColumn = startTimeColumn;
    options.ascending = true;
    return m_client.realtime().stream(appointments, options);
}

QCoro::Task<QList<Row>> AppointmentRepository::fetchAppointments() const
{
    const auto userId = signedInUserId(m_client);
    if (!userId)
        co_return QList<Row>();
    const QueryBuilder query =
        m_client.from(appointments).select().eq(userIdColumn, *userId).order(startTimeColumn, true);
    co_return co_await query.executeAll();
}

QCoro::Task<QList<Row>> AppointmentRepository::fetchByTypeAndMonth(QString entryType, int month, int year) const
{
    const auto userId = signedInUserId(m_client);
    if (!userId)
        co_return QList<Row>();
    // The range is half open, from local midnight on the first of the month up to, but not
    // including, local midnight on the first of the next. For month 12 of 2024, addMonths(1) gives
    // 1 January 2025, so the turn of the year needs no case of its own.
    const QDate first(year, month, 1);
    const QueryBuilder query = m_client.from(appointments)
                                   .select()
                                   .eq(userIdColumn, *userId)
                                   .eq(QStringLiteral("entry_type"), entryType)
                                   .gte(startTimeColumn, toIsoUtc(localDateTime(first, QTime(0, 0))))
                                   .lt(startTimeColumn, toIsoUtc(localDateTime(first.addMonths(1), QTime(0, 0))))
                                   .order(startTimeColumn, true);
    co_return co_await query.executeAll();
}

QCoro::Task<Row> AppointmentRepository::createAppointment(AppointmentValues values) const
{
    const QString userId = requireSignedInUserId(m_client);
    Row row{{userIdColumn, userId},
            {QStringLiteral("customer_name"), values.customerName},
            {QStringLiteral("title"), values.title},
            {QStringLiteral("description"), nullable(values.description)},
            {startTimeColumn, toIsoUtc(values.start)},
            {endTimeColumn, toIsoUtc(values.end)},
            {QStringLiteral("conversation_id"), QVariant()},
            {QStringLiteral("status"), QStringLiteral("scheduled")},
            {QStringLiteral("entry_type"), values.entryType}};
    for (const auto &[column, value] : optionalColumns(values)) {
        // Absent values stay out of the insert, so the backend decides what those columns hold.
        if (!value.isNull())
            row.insert(column, value);
    }
    const QueryBuilder query = m_client.from(appointments).insert(row).select();
    co_return co_await query.single();
}

QCoro::Task<> AppointmentRepository::updateAppointment(QString appointmentId, AppointmentValues values) const
{
    Row row{{QStringLiteral("updated_at"), toIsoUtc(m_clock.now())},
            {QStringLiteral("customer_name"), values.customerName},
            {QStringLiteral("title"), values.title},
            {startTimeColumn, toIsoUtc(values.start)},
            {endTimeColumn, toIsoUtc(values.end)},
            {QStringLiteral("entry_type"), values.entryType},
            {QStringLiteral("description"), nullable(values.description)}};
    for (const auto &[column, value] : optionalColumns(values))
        row.insert(column, value);
    const QueryBuilder query = m_client.from(appointments).update(row).eq(idColumn, appointmentId);
    co_await query.execute();
}

QCoro::Task<> AppointmentRepository::deleteAppointment(QString appointmentId) const
{
    const QueryBuilder query = m_client.from(appointments).remove().eq(idColumn, appointmentId);
    co_await query.execute();
}

QCoro::Task<> AppointmentRepository::linkToCustomer(QString appointmentId, QString customerId) const
{
    const QueryBuilder query =
        m_client.from(appointments).update({{QStringLiteral("customer_id"), customerId}}).eq(idColumn, appointmentId);
    co_await query.execute();
}

QCoro::Task<QList<QDateTime>> AppointmentRepository::suggestAvailableSlots() const
{
    const auto userId = signedInUserId(m_client);
    // Only entries that end after now can block a slot; past ones would fill the
    // capped replies of a long history and leave the upcoming ones out.
    const QDateTime now = m_clock.now();
    QList<Interval> busy;
    // Signed out, no request is made and the list stays empty, so the search offers working times
    // as if nothing were booked.
    if (userId) {
        const QueryBuilder query = m_client.from(appointments)
                                       .select()
                                       .eq(userIdColumn, *userId)
                                       .gt(endTimeColumn, toIsoUtc(now))
                                       .order(startTimeColumn, true);
        busy = busyIntervals(co_await query.executeAll());
    }

    QList<QDateTime> suggestions;
    // The minutes are kept, not rounded: on a free Tuesday at 10:10 the results are 11:10, 11:40
    // and 12:10. On a Friday at 16:40 the hour added gives 17:40, so the search starts on Monday
    // at 09:00.
    QDateTime candidate = nextWorkingMoment(now.addSecs(slotSeconds));
    while (suggestions.size() < maxSlots) {
        // A working moment starts at 09:00 or later; the slot may end within hour 17.
        const QDateTime end = candidate.addSecs(slotSeconds);
        // Only the hour of the end is compared: a start at 16:40 ends at 17:40, whose hour is 17,
        // and passes.
        if (end.time().hour() <= dayEndHour && !overlapsAny(busy, candidate, end))
            suggestions << candidate;
        // The step is half a slot and is taken whether or not the candidate was accepted, so two
        // suggestions in a row may overlap.
        candidate = nextWorkingMoment(candidate.addSecs(stepSeconds));
        // Ends the search when busy entries fill the horizon; the result then holds fewer than
        // three times, perhaps none.
        if (candidate > now.addSecs(horizonSeconds))
            break;
    }
    co_return suggestions;
}

} // namespace vormeld
