#pragma once

#include <QColor>
#include <QIcon>

namespace vormeld::tour {

// The drawn icons of the tour: the pages' badges, the tips and the buttons.
enum class TourIcon {
    Sparkle, Robot, Calendar, Group, Receipt, Megaphone, Mail, PersonAdd, Gear, // page badges
    Dashboard, Compass, Palette, PlusCircle, Send, Link, Bell, History, Search, Document, Shield,
    Briefcase, ArrowBack, ArrowForward, Rocket,
};

QIcon icon(TourIcon which, const QColor &color);

} // namespace vormeld::tour
