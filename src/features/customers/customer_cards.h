#pragma once

#include "platform/backend/json.h"
#include "ui/widgets/icons.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace vormeld::customercards {

// What the cards of the customer page's tabs show for a row, worked out apart
// from the painting so that the rules on missing and unreadable values hold in
// one place. A date that is missing or cannot be read is left out; it is never
// replaced by the present moment.

// The colour family of a status: its chip and, for an invoice, the icon.
enum class Tone { Green, Red, Blue, Orange, Grey };
QColor toneColour(Tone tone);

// The colours of the round icon at the start of a card.
enum class AvatarColours {
    PrimaryContainer,   // the theme's primary container and its text colour
    SecondaryContainer, // the theme's secondary container and its text colour
    StatusTint,         // the status colour on the status colour at 15 %
    Muted,              // the secondary text colour on the highest surface container
};

// One line under the card's title.
struct CardLine
{
    enum class Look {
        Hint,      // small, in the hint colour
        Secondary, // in the secondary text colour
        Note,      // italic, in the hint colour
    };
    QString text;
    Look look = Look::Hint;

    bool operator==(const CardLine &) const = default;
};

struct InfoCard
{
    icons::AppIcon icon = icons::AppIcon::Info;
    QString avatarText; // shown in place of the icon when not empty
    AvatarColours avatar = AvatarColours::PrimaryContainer;
    Tone tone = Tone::Grey; // of a StatusTint avatar and of the chip
    QString title;
    QList<CardLine> lines;
    std::optional<QString> chip; // a status chip at the end, in `tone`
    std::optional<QString> date; // a small date at the end
};

// A conversation: its subject ("No subject") and its last activity.
InfoCard conversationCard(const Row &row);
// An invoice: "Invoice #" and its number ("—"), the issue date as stated, the status chip.
InfoCard invoiceCard(const Row &row);
// A schedule entry: its title ("Appointment") and its start.
InfoCard appointmentCard(const Row &row);
// A social post: its topic ("Social Post"), the platform's icon, its creation day, the status chip.
InfoCard socialPostCard(const Row &row);
// A mail thread: its subject ("(No subject)"), snippet or sender, the time it came; unread stands out.
InfoCard emailThreadCard(const Row &row);
// A company member: the initial, the name, the e-mail and the notes.
InfoCard memberCard(const Row &row);

// What the pop-up of a schedule entry shows.
struct AppointmentDetails
{
    QString title;        // "Appointment" when missing
    QString customerName; // empty when missing
    QString description;  // empty when missing
    QString status;       // capitalized; "Scheduled" when missing
    Tone tone = Tone::Orange;
    std::optional<QString> date; // "EEEE, MMMM d, yyyy" of the start, when it can be read
    std::optional<QString> time; // "h:mm a" of the start, with " – " and the end when that can be read
};
AppointmentDetails appointmentDetails(const Row &row);

// The column's text; none when it is missing or not a text.
std::optional<QString> text(const Row &row, const char *column);

} // namespace vormeld::customercards
