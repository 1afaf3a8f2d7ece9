#pragma once

// Whether two values are equal and of the same types all the way down, as a
// JSON reader must give them (QVariant's own == takes 1 and 1.0 for equal).
// Header-only, so the fuzz targets can use it too.

#include <QVariant>

#include <cmath>

namespace vormeld::test {

inline bool sameTyped(const QVariant &a, const QVariant &b)
{
    if (a.metaType() != b.metaType())
        return false;
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            if (!sameTyped(it.value(), y.value(it.key())))
                return false;
        }
        return true;
    }
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameTyped(x[i], y[i]))
                return false;
        }
        return true;
    }
    if (a.typeId() == QMetaType::Double)
        return std::signbit(a.toDouble()) == std::signbit(b.toDouble()) && a.toDouble() == b.toDouble();
    return a == b;
}

} // namespace vormeld::test
