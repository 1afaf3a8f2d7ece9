/*
 * Turns amounts and numbers into display text by working on strings of decimal digits, so rounding
 * follows the digits a reader would write down. Doubles that are not finite are answered first;
 * the others are split by decimalOf, or become a Money, which centsText splits. The compact forms
 * then shift the point, round and add a unit letter. Except in unit prices, the minus is decided
 * after rounding, from the digits to be shown.
 */
#include "platform/format/money_format.h"

#include "platform/format/money.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vormeld {

namespace {

// A non-negative number as decimal digits: `whole` has no leading zeros (but is
// at least "0"), `fraction` may be empty.
struct DigitText
{
    QString whole;
    QString fraction;

    bool isZero() const
    {
        return std::all_of(whole.cbegin(), whole.cend(), [](QChar c) { return c == u'0'; })
               && std::all_of(fraction.cbegin(), fraction.cend(), [](QChar c) { return c == u'0'; });
    }
};

// The shortest decimal text that reads back as the same double, so 2.675 is
// "2.675" and not the binary value just below it. `magnitude` is finite, >= 0.
DigitText decimalOf(double magnitude)
{
    // The 'f' format never writes an exponent, so cutting at the point is enough even for very
    // large values.
    const QString text = QString::number(magnitude, 'f', QLocale::FloatingPointShortest);
    const qsizetype point = text.indexOf(u'.');
    if (point < 0)
        return {text, {}};
    return {text.left(point), text.mid(point + 1)};
}

// Rounds half away from zero to exactly `places` decimals.
DigitText rounded(const DigitText &value, int places)
{
    // Padding to one digit more than is kept makes sure digits[keep] exists. 2.675 to two places
    // is "2675" with keep 3: the 5 rounds "267" up to "268", split as "2" and "68".
    QString digits = value.whole + value.fraction.leftJustified(places + 1, u'0');
    const qsizetype keep = value.whole.size() + places;
    const bool up = digits[keep] >= u'5';
    digits.truncate(keep);
    if (up) {
        qsizetype i = keep - 1;
        for (; i >= 0 && digits[i] == u'9'; --i)
            digits[i] = u'0';
        if (i < 0)
            digits.prepend(u'1');
        else
            digits[i] = QChar(digits[i].unicode() + 1);
    }
    // Counted from the right end, because a carry can add a digit: 9.96 to one place goes from
    // "99" to "100", which is "10" and "0".
    const qsizetype wholeSize = digits.size() - places;
    return {digits.left(wholeSize), digits.mid(wholeSize)};
}

// The value divided by 10^power (whole has more than `power` digits).
DigitText shifted(const DigitText &value, qsizetype power)
{
    const qsizetype split = value.whole.size() - power;
    return {value.whole.left(split), value.whole.mid(split) + value.fraction};
}

QString grouped(const QString &whole)
{
    QString out;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: "1234567" gets
        // one before the 2 and one before the 5.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += u',';
        out += whole[i];
    }
    return out;
}

// A minus only where the shown digits are not all zero: -0.001 shows as "$0.00".
QString sign(double value, const DigitText &shown)
{
    return value < 0 && !shown.isZero() ? QStringLiteral("-") : QString();
}

QString nonFinite(double value, const QString &symbol)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return (value < 0 ? QStringLiteral("-") : QString()) + symbol + QStringLiteral("∞");
}

// `exact` is the magnitude's digits; `negative` its sign.
QString compact(const DigitText &exact, bool negative, const QString &symbol)
{
    static const char *const units[] = {"", "K", "M", "B", "T"};
    constexpr int lastUnit = 4;

    // One to three whole digits give no unit, four to six give K, and so on. Beyond T there is no
    // larger unit, so 10^15 shows as "1000T".
    int unit = std::min(int((exact.whole.size() - 1) / 3), lastUnit);
    const DigitText scaled = shifted(exact, 3 * unit);
    // One decimal is kept only beside a single whole digit: 1250 shows as "1.3K", 12500 as "13K".
    // Without a unit the value is rounded to a whole number.
    DigitText shown = rounded(scaled, unit > 0 && scaled.whole.size() == 1 ? 1 : 0);
    // Rounding can carry into a fourth digit: 999500 is 999.5K, which rounds to 1000K and is
    // written "1M" instead.
    if (shown.whole.size() > 3 && unit < lastUnit) {
        ++unit;
        shown = {QStringLiteral("1"), {}};
    }
    // Drops a zero decimal, so 2000 is "2K" and not "2.0K".
    while (shown.fraction.endsWith(u'0'))
        shown.fraction.chop(1);

    QString text = sign(negative ? -1.0 : 1.0, shown) + symbol + shown.whole;
    if (!shown.fraction.isEmpty())
        text += u'.' + shown.fraction;
    return text + QLatin1String(units[unit]);
}

QString compact(double value, const QString &symbol)
{
    if (!std::isfinite(value))
        return nonFinite(value, symbol);
    return compact(decimalOf(std::abs(value)), value < 0, symbol);
}

// The digits of a whole number of cents' magnitude.
DigitText centsText(const Money &amount)
{
    const QString plain = (amount.sign() < 0 ? -amount : amount).toPlainText();
    // toPlainText writes two decimals for any amount, so the point is always found.
    const qsizetype point = plain.indexOf(u'.');
    return {plain.left(point), plain.mid(point + 1)};
}

} // namespace

QString formatMoney(double amount)
{
    const QString symbol = QStringLiteral("$");
    if (!std::isfinite(amount))
        return nonFinite(amount, symbol);
    // Money::fromDouble gives nothing only for values that are not finite, and those have returned
    // above, so the optional holds an amount.
    return formatMoney(*Money::fromDouble(amount));
}

QString formatMoney(const Money &amount)
{
    const DigitText shown = centsText(amount);
    return sign(amount.sign() < 0 ? -1.0 : 1.0, shown) + QStringLiteral("$") + grouped(shown.whole) + u'.'
           + shown.fraction;
}

// Pads to two decimals but never rounds, so the price shown is the one the line amount is worked
// out from: 2 is "$2.00", 1234.5 is "$1,234.50" and 0.155 stays "$0.155".
QString formatUnitPrice(const Decimal &price)
{
    QString digits = price.toString();
    const bool negative = digits.startsWith(u'-');
    if (negative)
        digits.remove(0, 1);
    const qsizetype point = digits.indexOf(u'.');
    const QString whole = point < 0 ? digits : digits.left(point);
    const QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    return (negative ? QStringLiteral("-") : QString()) + QStringLiteral("$") + grouped(whole) + u'.'
           + fraction.leftJustified(2, u'0');
}

QString taxLabel(const Decimal &rate)
{
    return QStringLiteral("Tax (") + rate.toString() + QStringLiteral("%)");
}

// Gives the rows that lead up to the total, not the total itself. Tax and discount appear only
// when above zero, and the caller chooses the minus sign written before the discount.
QList<InvoiceTotalRow> invoiceTotalRows(const InvoiceTotals &totals, QStringView minus)
{
    QList<InvoiceTotalRow> rows{{"subtotal", QStringLiteral("Subtotal"), formatMoney(totals.subtotal)}};
    if (totals.taxRate.sign() > 0)
        rows.append({"tax", taxLabel(totals.taxRate), formatMoney(totals.taxAmount)});
    if (totals.discount.sign() > 0)
        rows.append({"discount", QStringLiteral("Discount"), minus.toString() + formatMoney(totals.discount)});
    return rows;
}

QString formatCompactMoney(const Money &amount)
{
    return compact(centsText(amount), amount.sign() < 0, QStringLiteral("$"));
}

QString formatCompactMoney(double amount)
{
    return compact(amount, QStringLiteral("$"));
}

QString formatCompactNumber(double value)
{
    return compact(value, QString());
}

QString formatFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return nonFinite(value, QString());
    // A negative `decimals` counts as 0, since rounded needs a place count of at least 0.
    const DigitText shown = rounded(decimalOf(std::abs(value)), std::max(decimals, 0));
    QString text = sign(value, shown) + shown.whole;
    if (decimals > 0)
        text += u'.' + shown.fraction;
    return text;
}

} // namespace vormeld
