#pragma once

// An optional text as a column of a data-driven test. Declared once here, since
// the test files of a folder may be compiled as one unit.

#include <QMetaType>
#include <QString>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)
