/*
 * Turns the texts and times of stored schedule rows into what the schedule shows, and holds the
 * fixed choices for kinds and meeting places. A row's `entry_type` text becomes an EntryType, from
 * which label, colour and icon follow. Appointment is the fallback in both directions, so an
 * unknown text still yields a kind that can be drawn. No function here keeps changing state, so
 * the order of calls does not matter.
 */
#include "features/schedule/entry_kinds.h"

#include "platform/format/date_format.h"

namespace vormeld {

const QList<EntryType> &EntryTypeExt::all()
{
    static const QList<EntryType> types{EntryType::appointment, EntryType::event, EntryType::meeting,
                                        EntryType::other};
    return types;
}

EntryType EntryTypeExt::fromString(const QString &stored)
{
    if (stored == QLatin1String("event"))
        return EntryType::event;
    if (stored == QLatin1String("meeting"))
        return EntryType::meeting;
    if (stored == QLatin1String("other"))
        return EntryType::other;
    return EntryType::appointment;
}

QString EntryTypeExt::name(EntryType type)
{
    // Appointment leaves the switch by `break` and takes the last return. With no default case, a
    // compiler can warn when a new enumerator is not handled here.
    switch (type) {
    case EntryType::event:
        return QStringLiteral("event");
    case EntryType::meeting:
        return QStringLiteral("meeting");
    case EntryType::other:
        return QStringLiteral("other");
    case EntryType::appointment:
        break;
    }
    return QStringLiteral("appointment");
}

QString EntryTypeExt::label(EntryType type)
{
    switch (type) {
    case EntryType::event:
        return QStringLiteral("Event");
    case EntryType::meeting:
        return QStringLiteral("Meeting");
    case EntryType::other:
        return QStringLiteral("Other");
    case EntryType::appointment:
        break;
    }
    return QStringLiteral("Appointment");
}

QColor EntryTypeExt::color(EntryType type)
{
    switch (type) {
    case EntryType::event:
        // The QRgb constructor ignores alpha, so these six-digit values give opaque colours.
        return QColor(0x9C27B0);
    case EntryType::meeting:
        return QColor(0x009688);
    case EntryType::other:
        return QColor(0xFF9800);
    case EntryType::appointment:
        break;
    }
    return QColor(0x2196F3);
}

icons::AppIcon EntryTypeExt::icon(EntryType type)
{
    switch (type) {
    case EntryType::event:
        return icons::AppIcon::Celebration;
    case EntryType::meeting:
        return icons::AppIcon::Group;
    case EntryType::other:
        return icons::AppIcon::MoreHoriz;
    case EntryType::appointment:
        break;
    }
    return icons::AppIcon::EventAvailable;
}

namespace schedule {

namespace {

std::optional<QDateTime> timeOf(const Row &row, const char *column)
{
    const QVariant value = row.value(QString::fromLatin1(column));
    // A null, or a value that is not text, counts as no time; whether a text is a date is left to
    // the parser.
    if (value.isNull() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return parseIsoDateTime(value.toString());
}

} // namespace

std::optional<QDateTime> entryStart(const Row &row)
{
    return timeOf(row, "start_time");
}

std::optional<QDateTime> entryEnd(const Row &row)
{
    return timeOf(row, "end_time");
}

QString displayTitle(const Row &row)
{
    if (EntryTypeExt::fromString(row.value(QStringLiteral("entry_type")).toString()) == EntryType::other) {
        const QString label = row.value(QStringLiteral("custom_label")).toString();
        // An empty label falls through to the title. With label "Dentist" and title "Visit", kind
        // other shows "Dentist" and an event shows "Visit".
        if (!label.isEmpty())
            return label;
    }
    return row.value(QStringLiteral("title")).toString();
}

QString entryStatus(const Row &row)
{
    const QVariant status = row.value(QStringLiteral("status"));
    // A null gives the default; other values pass through unchecked, so callers must cope with a
    // status they do not know.
    return status.isNull() ? QStringLiteral("scheduled") : status.toString();
}

QString durationLabel(int minutes)
{
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    // 90 leaves a rest of 30 and gives "1h 30m"; 120 leaves 0 and gives "2h".
    const int rest = minutes % 60;
    return rest ? QStringLiteral("%1h %2m").arg(minutes / 60).arg(rest) : QStringLiteral("%1h").arg(minutes / 60);
}

QString reminderLabel(int minutes)
{
    // From 60 up the integer division keeps the whole hours: 120 gives "2h before".
    return minutes < 60 ? QStringLiteral("%1m before").arg(minutes) : QStringLiteral("%1h before").arg(minutes / 60);
}

const QStringList &meetingPlatforms()
{
    static const QStringList platforms{
        QStringLiteral("In Person"), QStringLiteral("Microsoft Teams"), QStringLiteral("Zoom"),
        QStringLiteral("Google Meet"), QStringLiteral("Discord"), QStringLiteral("Phone Call"),
        QStringLiteral("Slack"), QStringLiteral("Other")};
    return platforms;
}

bool platformHasLink(const QString &platform)
{
    // Compared by exact text, so a place that is not in the list above counts as having a link.
    return platform != QLatin1String("In Person") && platform != QLatin1String("Phone Call");
}

} // namespace schedule

} // namespace vormeld
