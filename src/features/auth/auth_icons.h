#pragma once

#include <QColor>
#include <QIcon>

namespace vormeld::featureicons {

// The drawn icons of the sign-in and sign-up pages, in one colour each.
QIcon envelope(const QColor &color);
QIcon lock(const QColor &color);
// A filled circle with a white check: a met rule.
QIcon checkCircle(const QColor &color);
// An empty ring: a rule not met yet.
QIcon emptyCircle(const QColor &color);

} // namespace vormeld::featureicons
