#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <compare>
#include <optional>

namespace vormeld {

// An exact decimal number, digits × 10^exponent, for the quantities and tax
// rates of invoices. A stored number is read through its shortest decimal text,
// so 1.5 is exactly 1.5 and 0.15 exactly fifteen hundredths, whatever binary
// value the double holds.
class Decimal
{
public:
    constexpr Decimal() = default;
    static constexpr Decimal whole(qint64 value) { return Decimal(value, 0); }
    // Nothing for a value that is not finite.
    static std::optional<Decimal> fromDouble(double value);
    // A stored value (number or numeric text) read through its text; nothing
    // when it is missing, does not read as a number, or is not finite.
    static std::optional<Decimal> fromStored(const QVariant &value);

    bool isZero() const { return m_digits == 0; }
    bool isWhole() const { return m_exponent >= 0; }
    int sign() const { return m_digits > 0 ? 1 : m_digits < 0 ? -1 : 0; }
    // The shortest plain text: "2", "1.5", "-0.001".
    QString toString() const;
    // The nearest double, for a stored JSON number (never for arithmetic).
    double toDouble() const;

    qint64 digits() const { return m_digits; }
    int exponent() const { return m_exponent; }
    bool operator==(const Decimal &) const = default;

private:
    constexpr Decimal(qint64 digits, int exponent) : m_digits(digits), m_exponent(exponent) {}

    // At most 17 significant digits (a double's shortest text), no trailing zeros.
    qint64 m_digits = 0;
    int m_exponent = 0;
};

// An amount of money in whole cents. Every figure that is shown is a Money, so
// it is rounded once, half away from zero, where it is worked out, and sums add
// exactly the cents that were shown. Arithmetic saturates at ±(2^63 − 1) cents
// instead of wrapping.
class Money
{
public:
    constexpr Money() = default;
    static Money fromCents(qint64 cents);
    // Rounded half away from zero to cents.
    static Money fromDecimal(const Decimal &amount);
    // a × b, exactly, then rounded the same way: 1000 × 0.155 is $155.00.
    static Money fromProduct(const Decimal &a, const Decimal &b);
    // Nothing for a value that is not finite.
    static std::optional<Money> fromDouble(double amount);
    // As Decimal::fromStored, then rounded to cents.
    static std::optional<Money> fromStored(const QVariant &value);

    qint64 cents() const { return m_cents; }
    bool isZero() const { return m_cents == 0; }
    int sign() const { return m_cents > 0 ? 1 : m_cents < 0 ? -1 : 0; }

    // This amount × factor, rounded half away from zero to cents.
    Money times(const Decimal &factor) const;
    // This amount × rate / 100, rounded the same way.
    Money percent(const Decimal &rate) const;

    Money operator+(Money other) const;
    Money operator-(Money other) const;
    Money operator-() const { return fromCents(-m_cents); }
    Money &operator+=(Money other) { return *this = *this + other; }
    Money &operator-=(Money other) { return *this = *this - other; }
    auto operator<=>(const Money &) const = default;

    // "1234.50", "-12.00": no symbol, no grouping (e-mails, test messages).
    QString toPlainText() const;
    // The nearest double, for a stored JSON number or a chart's geometry; the
    // cents come back exactly through Money::fromStored below 10^13 dollars.
    double toDouble() const;

private:
    qint64 m_cents = 0;
};

// numerator × factor / denominator rounded half away from zero, exactly;
// nothing when the denominator is 0. roundedRatio(23, 40, 100) is 58 (a whole
// percentage), roundedRatio(50, 200, 1000) is 250 (a percentage in tenths).
std::optional<qint64> roundedRatio(qint64 numerator, qint64 denominator, qint64 factor = 1);

// `scaled` / 10^decimals written with exactly `decimals` decimals and no
// grouping: fixedPointText(-334, 1) is "-33.4"; a value of 0 has no sign.
QString fixedPointText(qint64 scaled, int decimals);

// One invoice's figures, each the amount that is printed: the line amounts are
// quantity × unit price rounded to cents, the subtotal is their sum, the tax is
// subtotal × rate / 100 rounded to cents, and the total is subtotal + tax −
// discount, so the printed figures add up. Quantity and unit price keep the
// decimals they were stored with (a price of 0.155 is not 16 cents); only the
// line amount is rounded.
struct InvoiceLine
{
    Decimal quantity;
    Decimal unitPrice;
    Money amount() const { return Money::fromProduct(quantity, unitPrice); }
};

struct InvoiceTotals
{
    Money subtotal;
    Decimal taxRate;
    Money taxAmount;
    Money discount; // an amount, taken off whatever its sign
    Money total;

    static InvoiceTotals of(const QList<InvoiceLine> &lines, const Decimal &taxRate, Money discount);
};

// The lines of stored item rows (`quantity`, `unit_price`): a missing or
// unreadable quantity counts 1, a missing or unreadable unit price 0.
QList<InvoiceLine> storedInvoiceLines(const QVariantList &items);
// The totals of a stored invoice row (`tax_rate`, `discount`, missing or
// unreadable counting 0) over its item rows. The invoice page, its PDF and the
// local backend's invoice e-mail all use this one rule.
InvoiceTotals storedInvoiceTotals(const QVariantMap &invoice, const QVariantList &items);

} // namespace vormeld

Q_DECLARE_METATYPE(vormeld::Money)
