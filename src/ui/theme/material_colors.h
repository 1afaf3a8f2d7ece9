#pragma once

#include <QColor>

// The Material palette shades that screens use by name, beside the theme's
// roles: one definition each, so that two screens asking for "red 600" get
// the same colour.
namespace vormeld::material {

inline const QColor red400(0xFFEF5350u);
inline const QColor red500(0xFFF44336u);
inline const QColor red600(0xFFE53935u);
inline const QColor deepPurple500(0xFF673AB7u);
inline const QColor orange500(0xFFFF9800u);
inline const QColor orange600(0xFFFB8C00u);
inline const QColor orange700(0xFFF57C00u);

} // namespace vormeld::material
