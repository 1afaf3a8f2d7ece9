#include "platform/format/money.h"

#include <QByteArray>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vormeld {

namespace {

using Wide = __int128;

constexpr qint64 kMaxCents = std::numeric_limits<qint64>::max();

// The range is symmetric: -2^63 becomes -(2^63 - 1). Money's cents are set only through here, so
// negating them cannot overflow.
qint64 saturated(Wide value)
{
    if (value > Wide(kMaxCents))
        return kMaxCents;
    if (value < -Wide(kMaxCents))
        return -kMaxCents;
    return qint64(value);
}

// `n` must be at most 38: 10^38 still fits in 128 signed bits, 10^39 does not. scaledProduct
// checks this before it calls.
Wide powerOfTen(int n)
{
    Wide p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// value / divisor rounded half away from zero (divisor > 0).
Wide dividedRounded(Wide value, Wide divisor)
{
    // Integer division cuts toward zero: -7 / 2 starts as -3 with remainder -1, and since 1 >= 2 -
    // 1 it moves on to -4. The direction comes from `value`, because a quotient of 0 has lost its
    // sign.
    Wide quotient = value / divisor;
    Wide remainder = value % divisor;
    if (remainder < 0)
        remainder = -remainder;
    // remainder >= divisor / 2, written so that it cannot overflow.
    if (remainder >= divisor - remainder)
        quotient += value < 0 ? -1 : 1;
    return quotient;
}

// a × digits × 10^exponent rounded half away from zero, saturated. |a| and
// |digits| are below 2^63 and 10^17, so their product fits in 128 bits.
qint64 scaledProduct(qint64 a, qint64 digits, int exponent)
{
    Wide product = Wide(a) * Wide(digits);
    if (product == 0)
        return 0;
    if (exponent >= 0) {
        // The limit is tested before each step, so the product passes 2^63 by at most one factor
        // of ten before the loop ends, and a huge exponent costs only a few rounds.
        for (int i = 0; i < exponent; ++i) {
            if (product > Wide(kMaxCents) || product < -Wide(kMaxCents))
                return saturated(product);
            product *= 10;
        }
        return saturated(product);
    }
    // |product| < 10^36, so below 10^-37 of it rounds to 0 (and 10^38 fits).
    if (-exponent > 38)
        return 0;
    return saturated(dividedRounded(product, powerOfTen(-exponent)));
}

} // namespace

// Reads the number from its text: 1500 is written "1.5e+03", giving digits 15 with one fraction
// digit, so the exponent is 3 - 1 = 2. In the same way 0.155, "1.55e-01", becomes 155 × 10^-3.
std::optional<Decimal> Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // "d.ddde±xx": at most 17 significant digits, the shortest that read back;
    // written in place, as each number of a long read passes here.
    char buffer[32];
    const char *text = buffer;
    // The longest text, a sign, 17 digits with a point and "e-308", takes 24 characters, so the
    // buffer has room and the error code is not looked at.
    const char *end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const char *e = std::find(text, end, 'e');
    qint64 digits = 0;
    int fractionDigits = 0;
    bool inFraction = false;
    bool negative = false;
    for (const char *c = text; c < e; ++c) {
        if (*c == '-') {
            negative = true;
        } else if (*c == '.') {
            inFraction = true;
        } else {
            digits = digits * 10 + (*c - '0');
            if (inFraction)
                ++fractionDigits;
        }
    }
    // std::from_chars accepts a minus sign but no plus, so the plus is stepped over.
    const char *exponentText = e + 1 < end && e[1] == '+' ? e + 2 : e + 1;
    int exponent = 0;
    std::from_chars(exponentText, end, exponent);
    exponent -= fractionDigits;
    // Zero has to leave here, as the loop below would never end on it; -0.0 becomes plain zero
    // too.
    if (digits == 0)
        return Decimal();
    // Equality compares digits and exponent, and isWhole looks at the exponent alone, so each
    // value needs this one form without trailing zeros.
    while (digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }
    return Decimal(negative ? -digits : digits, exponent);
}

std::optional<Decimal> Decimal::fromStored(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    bool ok = false;
    const double real = value.toString().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return fromDouble(real);
}

QString Decimal::toString() const
{
    if (m_digits == 0)
        return QStringLiteral("0");
    // Below 10^17 in magnitude, so the negation cannot overflow.
    QString digits = QString::number(m_digits < 0 ? -m_digits : m_digits);
    if (m_exponent >= 0) {
        digits += QString(m_exponent, u'0');
    } else {
        // For 1 × 10^-3 the digits "1" are padded to "0001", and the point goes in three places
        // from the end: "0.001".
        const qsizetype fraction = -m_exponent;
        if (digits.size() <= fraction)
            digits.prepend(QString(fraction - digits.size() + 1, u'0'));
        digits.insert(digits.size() - fraction, u'.');
    }
    return (m_digits < 0 ? QStringLiteral("-") : QString()) + digits;
}

double Decimal::toDouble() const
{
    return QStringView(toString()).toDouble();
}

Money Money::fromCents(qint64 cents)
{
    Money money;
    money.m_cents = saturated(cents);
    return money;
}

// The 2 added to the exponent turns dollars into cents: 12.5 is 125 × 10^-1, so 125 × 10^1 = 1250
// cents.
Money Money::fromDecimal(const Decimal &amount)
{
    return fromCents(scaledProduct(1, amount.digits(), amount.exponent() + 2));
}

Money Money::fromProduct(const Decimal &a, const Decimal &b)
{
    return fromCents(scaledProduct(a.digits(), b.digits(), a.exponent() + b.exponent() + 2));
}

std::optional<Money> Money::fromDouble(double amount)
{
    const auto decimal = Decimal::fromDouble(amount);
    return decimal ? std::optional<Money>(fromDecimal(*decimal)) : std::nullopt;
}

std::optional<Money> Money::fromStored(const QVariant &value)
{
    const auto decimal = Decimal::fromStored(value);
    return decimal ? std::optional<Money>(fromDecimal(*decimal)) : std::nullopt;
}

Money Money::times(const Decimal &factor) const
{
    return fromCents(scaledProduct(m_cents, factor.digits(), factor.exponent()));
}

// The 2 taken off is the division by 100; the amount is in cents already. $10.00 at 8.25 is 1000 ×
// 825 × 10^-4 = 82.5, so 83 cents.
Money Money::percent(const Decimal &rate) const
{
    return fromCents(scaledProduct(m_cents, rate.digits(), rate.exponent() - 2));
}

Money Money::operator+(Money other) const
{
    // Added in 128 bits, since two amounts near the limit would overflow 64 bits before saturated
    // could clamp them.
    return fromCents(saturated(Wide(m_cents) + Wide(other.m_cents)));
}

Money Money::operator-(Money other) const
{
    return fromCents(saturated(Wide(m_cents) - Wide(other.m_cents)));
}

QString Money::toPlainText() const
{
    return fixedPointText(m_cents, 2);
}

double Money::toDouble() const
{
    // Below 2^53 the cents are exact as a double, and one division rounds
    // once: the nearest double to the amount, as reading its text gives.
    constexpr qint64 exact = qint64(1) << 53;
    if (m_cents > -exact && m_cents < exact)
        return double(m_cents) / 100.0;
    return QStringView(toPlainText()).toDouble();
}

std::optional<qint64> roundedRatio(qint64 numerator, qint64 denominator, qint64 factor)
{
    if (denominator == 0)
        return std::nullopt;
    Wide value = Wide(numerator) * Wide(factor);
    Wide divisor = denominator;
    // dividedRounded needs a positive divisor, so the sign moves to the numerator. This happens
    // after widening, because -2^63 has no 64-bit negation.
    if (divisor < 0) {
        divisor = -divisor;
        value = -value;
    }
    return saturated(dividedRounded(value, divisor));
}

QString fixedPointText(qint64 scaled, int decimals)
{
    const bool negative = scaled < 0;
    // The magnitude as unsigned, so that the most negative value has one too.
    const qulonglong magnitude = negative ? qulonglong(-(scaled + 1)) + 1 : qulonglong(scaled);
    QString digits = QString::number(magnitude);
    if (decimals > 0) {
        // Leaves at least one digit before the point: 5 with two decimals becomes "005", then
        // "0.05".
        if (digits.size() <= decimals)
            digits.prepend(QString(decimals - digits.size() + 1, u'0'));
        digits.insert(digits.size() - decimals, u'.');
    }
    return (negative ? QStringLiteral("-") : QString()) + digits;
}

InvoiceTotals InvoiceTotals::of(const QList<InvoiceLine> &lines, const Decimal &taxRate, Money discount)
{
    InvoiceTotals totals;
    for (const InvoiceLine &line : lines)
        totals.subtotal += line.amount();
    totals.taxRate = taxRate;
    totals.taxAmount = totals.subtotal.percent(taxRate);
    totals.discount = discount;
    // Tax is taken on the subtotal before the discount: $100.00 at 10 less $20.00 is 100 + 10 - 20
    // = $90.00. The total may go below zero.
    totals.total = totals.subtotal + totals.taxAmount - discount;
    return totals;
}

QList<InvoiceLine> storedInvoiceLines(const QVariantList &items)
{
    QList<InvoiceLine> lines;
    lines.reserve(items.size());
    for (const QVariant &entry : items) {
        // An entry that is not a map reads as an empty one and still gives a line, 1 × 0, so lines
        // and items keep the same count and order.
        const QVariantMap item = entry.toMap();
        lines.append({Decimal::fromStored(item.value(QStringLiteral("quantity"))).value_or(Decimal::whole(1)),
                      Decimal::fromStored(item.value(QStringLiteral("unit_price"))).value_or(Decimal())});
    }
    return lines;
}

InvoiceTotals storedInvoiceTotals(const QVariantMap &invoice, const QVariantList &items)
{
    return InvoiceTotals::of(storedInvoiceLines(items),
                             Decimal::fromStored(invoice.value(QStringLiteral("tax_rate"))).value_or(Decimal()),
                             Money::fromStored(invoice.value(QStringLiteral("discount"))).value_or(Money()));
}

} // namespace vormeld
