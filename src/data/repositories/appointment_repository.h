#pragma once

#include "data/core_providers.h"
#include "platform/async/stream.h"
#include "platform/backend/json.h"

#include <QCoroTask>
#include <QDateTime>

#include <memory>
#include <optional>

namespace vormeld {

class BackendClient;
class Clock;

// The values of a schedule entry that its dialog writes. `entryType` is the
// kind's stored name ("appointment", "event", "meeting", "other").
struct AppointmentValues
{
    QString customerName;
    QString title;
    std::optional<QString> description;
    QDateTime start;
    QDateTime end;
    QString entryType;
    std::optional<QString> customLabel;
    std::optional<QString> location;
    std::optional<int> durationMinutes;
    std::optional<QString> expectedOutcome;
    std::optional<QString> meetingPlatform;
    std::optional<QString> meetingLink;
};

// The `appointments` table, which holds every schedule entry. Holds only the
// shared client and the clock, so any number may exist. Times are written as
// UTC ISO-8601 text.
class AppointmentRepository
{
public:
    AppointmentRepository(BackendClient &client, Clock &clock) : m_client(client), m_clock(clock) {}

    // The signed-in user's entries, earliest start first, after every change; a
    // stream that delivers nothing when signed out.
    Stream<QList<Row>> subscribeToAppointments() const;
    // The same once; an empty list, without a request, when signed out.
    QCoro::Task<QList<Row>> fetchAppointments() const;
    // The user's entries of one kind that start in that local calendar month
    // (1-12), earliest first; an empty list, without a request, when signed out.
    QCoro::Task<QList<Row>> fetchByTypeAndMonth(QString entryType, int month, int year) const;
    // Inserts a "scheduled" entry for the signed-in user (fails signed out),
    // writing the optional columns only when given. Returns the stored row.
    QCoro::Task<Row> createAppointment(AppointmentValues values) const;
    // Rewrites the entry's values and `updated_at`; the description and the
    // optional columns always (absent clears them), so the row holds what the
    // dialog showed. The status is left as it is.
    QCoro::Task<> updateAppointment(QString appointmentId, AppointmentValues values) const;
    QCoro::Task<> deleteAppointment(QString appointmentId) const;
    QCoro::Task<> linkToCustomer(QString appointmentId, QString customerId) const;
    // Up to three local start times of free one-hour slots, earliest first: from
    // the working moment after now plus one hour in steps of 30 minutes, Monday
    // to Friday, starting at 09:00 or later and ending in hour 17 or earlier, at
    // most 14 days ahead. Every entry that is not "cancelled" is busy. Fails when
    // such an entry has a start or end that is missing or not a date and time.
    QCoro::Task<QList<QDateTime>> suggestAvailableSlots() const;

private:
    BackendClient &m_client;
    Clock &m_clock;
};

inline const auto appointmentRepositoryProvider = Provider<std::shared_ptr<AppointmentRepository>>([](Ref &ref) {
    return std::make_shared<AppointmentRepository>(*ref.watch(backendClientProvider), *ref.watch(clockProvider));
});

} // namespace vormeld
