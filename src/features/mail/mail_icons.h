#pragma once

#include <QColor>
#include <QIcon>

namespace vormeld {

// The drawn pictures of the mail screens, in one colour each, on the 24-unit
// icon grid.
enum class MailIcon {
    Back,
    Mail,
    Globe,
    Refresh,
    LinkOff,
    Link,
    Swap,
    Edit,
    Inbox,
    Send,
    Sparkle,
    Error,
    ArrowUp,
    ArrowDown,
    Close,
    Info,
    Reply,
    Check,
};

QIcon mailIcon(MailIcon icon, const QColor &color);

} // namespace vormeld
