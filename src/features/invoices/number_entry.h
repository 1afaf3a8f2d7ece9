#pragma once

#include "platform/format/money.h"

#include <QString>
#include <QValidator>

#include <optional>

namespace vormeld {

// The longest beginning of `text` made of ASCII digits with at most one decimal
// point: "1.2.3" keeps "1.2", "-5" keeps "", "1,5" keeps "1", "12a3" keeps "12".
QString decimalPrefix(const QString &text);

// A field's text as an exact decimal (through the number it reads as, as a
// stored value is); an empty text or a lone point does not read.
std::optional<Decimal> readDecimal(const QString &text);

// The amount fields' input filter: whatever is typed or pasted is cut to its
// decimalPrefix (no sign, no grouping).
class DecimalFilter : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

} // namespace vormeld
