#pragma once

#include "data/repositories/appointment_repository.h"
#include "platform/async/clock.h"
#include "platform/backend/json.h"
#include "platform/state/providers.h"
#include "ui/widgets/icons.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vormeld {

// The four kinds of schedule entry, in the order the kind selector shows them.
enum class EntryType { appointment, event, meeting, other };

struct EntryTypeExt
{
    static const QList<EntryType> &all();
    // "event", "meeting" and "other" give their kinds; any other text, another
    // capitalisation or a missing value included, gives appointment.
    static EntryType fromString(const QString &stored);
    static QString name(EntryType type);  // the stored name: "appointment"
    static QString label(EntryType type); // "Appointment"
    static QColor color(EntryType type);
    static icons::AppIcon icon(EntryType type);
};

namespace schedule {

// The local start of an entry; nothing when `start_time` is missing or not a
// date and time.
std::optional<QDateTime> entryStart(const Row &row);
std::optional<QDateTime> entryEnd(const Row &row);
// The title an entry shows: for kind other its label when there is one, else
// its title; empty when neither.
QString displayTitle(const Row &row);
// The row's status, "scheduled" when missing.
QString entryStatus(const Row &row);

// "30m", "1h", "1h 30m": under an hour the minutes, else whole hours and any
// remaining minutes.
QString durationLabel(int minutes);
// "15m before", "1h before".
QString reminderLabel(int minutes);

// The meeting places offered, in order; "In Person" and "Phone Call" have no link.
const QStringList &meetingPlatforms();
bool platformHasLink(const QString &platform);

} // namespace schedule

// The live list of the signed-in user's entries, earliest start first; stays
// loading while nobody is signed in, and closes when nothing watches it.
inline const auto appointmentsProvider = StreamProvider<QList<Row>>(
    [](Ref &ref) { return ref.watch(appointmentRepositoryProvider)->subscribeToAppointments(); },
    Lifetime::AutoDispose);

// The day the schedule shows, for the application's lifetime: at first the
// moment of the first read (with its time of day), then the day last picked at
// 00:00.
inline const auto selectedDayProvider =
    StateProvider<QDateTime>([](Ref &ref) { return ref.read(clockProvider)->now().toLocalTime(); });

} // namespace vormeld
