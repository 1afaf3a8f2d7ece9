/*
 * Turns a stored row into the texts, icons and tones that a card or the appointment pop-up shows,
 * without creating widgets or keeping state. The builders read their columns mostly through
 * text(), so a missing value and one of the wrong type end in the same fallback. Moments are
 * parsed first and formatted second, and a failure at either the lookup or the parsing leaves the
 * date out. Statuses are compared as stored and capitalized for display afterwards.
 */
#include "features/customers/customer_cards.h"

#include "features/customers/customer_info.h"
#include "platform/format/date_format.h"
#include "platform/format/string_utils.h"

namespace vormeld::customercards {

using icons::AppIcon;

namespace {

// A moment of the row in local time; none when it is missing or unreadable.
std::optional<QDateTime> localTime(const Row &row, const char *column)
{
    const auto stored = text(row, column);
    return stored ? parseIsoDateTime(*stored) : std::nullopt;
}

// The same in `pattern`.
std::optional<QString> localMoment(const Row &row, const char *column, QStringView pattern)
{
    const auto moment = localTime(row, column);
    return moment ? std::optional<QString>(formatDateTime(*moment, pattern)) : std::nullopt;
}

// The fallback stands in for a missing or non-text value, not for an empty one: a stored subject
// of "" gives an empty title, not "No subject".
QString textOr(const Row &row, const char *column, const QString &fallback)
{
    return text(row, column).value_or(fallback);
}

QList<CardLine> optionalLine(const std::optional<QString> &line)
{
    // Gives a list of one line or none, so a card without a readable date has no blank line under
    // its title.
    return line ? QList<CardLine>{{*line, CardLine::Look::Hint}} : QList<CardLine>{};
}

} // namespace

QColor toneColour(Tone tone)
{
    switch (tone) {
    case Tone::Green: return QColor(0x43, 0xA0, 0x47);
    case Tone::Red: return QColor(0xE5, 0x39, 0x35);
    case Tone::Blue: return QColor(0x1E, 0x88, 0xE5);
    case Tone::Orange: return QColor(0xFB, 0x8C, 0x00);
    // Grey leaves the switch for the shared return, which also covers a value outside the enum.
    // Without a default label, compilers can warn when a new Tone is not handled here.
    case Tone::Grey: break;
    }
    return QColor(0x9E, 0x9E, 0x9E);
}

std::optional<QString> text(const Row &row, const char *column)
{
    const QVariant value = row.value(QLatin1String(column));
    // The type is checked before the conversion because toString() would also turn a number or a
    // bool into text: 12 would pass as "12".
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

InfoCard conversationCard(const Row &row)
{
    InfoCard card;
    card.icon = AppIcon::ChatBubble;
    card.title = textOr(row, "subject", QStringLiteral("No subject"));
    card.lines = optionalLine(localMoment(row, "last_message_at", u"MMM d, h:mm a"));
    return card;
}

InfoCard invoiceCard(const Row &row)
{
    const QString status = textOr(row, "status", QStringLiteral("draft"));
    InfoCard card;
    card.icon = AppIcon::ReceiptFilled;
    card.avatar = AvatarColours::StatusTint;
    // The comparison is exact, so "paid" is green while "Paid", "draft" and an unknown status are
    // grey.
    card.tone = status == QLatin1String("paid")      ? Tone::Green
                : status == QLatin1String("overdue") ? Tone::Red
                : status == QLatin1String("sent")    ? Tone::Blue
                                                     : Tone::Grey;
    card.title = QStringLiteral("Invoice #") + textOr(row, "invoice_number", QStringLiteral("—"));
    // The day the invoice states, whatever the local time zone.
    std::optional<QString> issued;
    if (const auto stored = text(row, "issue_date")) {
        // localMoment() would not do here: midnight UTC on 1 March is still the last day of
        // February five hours west of it.
        if (const auto date = customerinfo::storedDate(*stored))
            issued = formatDate(*date, u"MMM d, yyyy");
    }
    card.lines = optionalLine(issued);
    card.chip = StringUtils::capitalized(status);
    return card;
}

InfoCard appointmentCard(const Row &row)
{
    InfoCard card;
    card.icon = AppIcon::CalendarEvent;
    card.avatar = AvatarColours::SecondaryContainer;
    card.title = textOr(row, "title", QStringLiteral("Appointment"));
    card.lines = optionalLine(localMoment(row, "start_time", u"MMM d, h:mm a"));
    return card;
}

InfoCard socialPostCard(const Row &row)
{
    const QString platform = textOr(row, "platform", QStringLiteral("both"));
    const QString topic = textOr(row, "topic", QString());
    const QString status = textOr(row, "status", QStringLiteral("draft"));
    InfoCard card;
    // "both", which is also the fallback, and unknown platforms share the neutral icon.
    card.icon = platform == QLatin1String("instagram")  ? AppIcon::Camera
                : platform == QLatin1String("facebook") ? AppIcon::Facebook
                                                        : AppIcon::SparklePair;
    card.tone = status == QLatin1String("posted")      ? Tone::Green
                : status == QLatin1String("scheduled") ? Tone::Blue
                                                       : Tone::Grey;
    // Tested for emptiness after textOr(), so an empty stored topic gets the fallback title just
    // like a missing one.
    card.title = topic.isEmpty() ? QStringLiteral("Social Post") : topic;
    card.lines = optionalLine(localMoment(row, "created_at", u"MMM d, yyyy"));
    card.chip = StringUtils::capitalized(status);
    return card;
}

InfoCard emailThreadCard(const Row &row)
{
    const QVariant read = row.value(QStringLiteral("is_read"));
    // Needs a real bool that is false; a missing flag or a number 0 counts as read.
    const bool unread = read.typeId() == QMetaType::Bool && !read.toBool();
    InfoCard card;
    card.icon = unread ? AppIcon::MailUnread : AppIcon::EnvelopeBold;
    card.avatar = unread ? AvatarColours::PrimaryContainer : AvatarColours::Muted;
    card.title = textOr(row, "subject", QStringLiteral("(No subject)"));
    const auto line = text(row, "snippet");
    // This card has its line in every case: the snippet, else the sender, else an empty text. An
    // empty stored snippet is kept and does not bring in the sender.
    card.lines = {{line ? *line : textOr(row, "from_email", QString()), CardLine::Look::Hint}};
    card.date = localMoment(row, "received_at", u"MMM d, h:mm a");
    return card;
}

InfoCard memberCard(const Row &row)
{
    const QString name = customerinfo::name(row);
    InfoCard card;
    card.icon = AppIcon::PersonFilled;
    card.avatarText = customerinfo::initial(name);
    card.title = name;
    if (const auto email = customerinfo::present(row, "email"))
        card.lines.append({*email, CardLine::Look::Secondary});
    if (const auto notes = customerinfo::present(row, "notes"))
        card.lines.append({*notes, CardLine::Look::Note});
    return card;
}

AppointmentDetails appointmentDetails(const Row &row)
{
    const QString status = textOr(row, "status", QStringLiteral("scheduled"));
    AppointmentDetails details;
    details.title = textOr(row, "title", QStringLiteral("Appointment"));
    details.customerName = textOr(row, "customer_name", QString());
    details.description = textOr(row, "description", QString());
    details.status = StringUtils::capitalized(status);
    details.tone = status == QLatin1String("completed")   ? Tone::Green
                   : status == QLatin1String("cancelled") ? Tone::Red
                                                          : Tone::Orange;
    // The end is looked at only once the start could be read, so an entry with just an end shows
    // neither date nor time. The date is that of the start: an entry from 11 PM to 1 AM shows the
    // first day with "11:00 PM – 1:00 AM".
    if (const auto start = localTime(row, "start_time")) {
        details.date = formatDateTime(*start, u"EEEE, MMMM d, yyyy");
        QString time = formatDateTime(*start, u"h:mm a");
        if (const auto end = localMoment(row, "end_time", u"h:mm a"))
            time += QStringLiteral(" – ") + *end;
        details.time = time;
    }
    return details;
}

} // namespace vormeld::customercards
