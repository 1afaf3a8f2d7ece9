#pragma once

#include <QColor>
#include <QIcon>

namespace vormeld {

// The drawn pictures of the customer screens, in one colour each, on the 24-unit
// icon grid.
enum class CustomerIcon {
    Search,
    Close,
    People,
    PersonAdd,
    Person,
    Business,
    Edit,
    Info,
    Mail,
    Phone,
    Globe,
    LocationPin,
    Cake,
    Label,
    Target,
    Notes,
    ArrowDown,
    ArrowUp,
    OpenInNew,
    Back,
    ChevronRight,
    ChatBubble,
    Receipt,
    CalendarMonth,
    Event,
    Sparkle,
    Group,
    MailUnread,
    Camera,
    Facebook,
    Clock,
    Delete,
    DeleteForever,
    LinkOff,
    Warning,
};

QIcon customerIcon(CustomerIcon icon, const QColor &color);

} // namespace vormeld
