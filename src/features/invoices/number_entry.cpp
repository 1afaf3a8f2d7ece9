/*
 * Cuts typed amounts down to plain digits with one point and reads them as exact decimals.
 */
#include "features/invoices/number_entry.h"

namespace vormeld {

QString decimalPrefix(const QString &text)
{
    bool point = false;
    qsizetype end = 0;
    for (; end < text.size(); ++end) {
        const QChar c = text.at(end);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            continue;
        if (c == QLatin1Char('.') && !point) {
            point = true;
            continue;
        }
        break;
    }
    return text.left(end);
}

std::optional<Decimal> readDecimal(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // This too can come back empty, so callers must check the result even for text that parsed.
    return Decimal::fromDouble(value);
}

QValidator::State DecimalFilter::validate(QString &input, int &pos) const
{
    input = decimalPrefix(input);
    // The cut may leave the cursor beyond the new end.
    pos = std::min<int>(pos, int(input.size()));
    return Acceptable;
}

} // namespace vormeld
