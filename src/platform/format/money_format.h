#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace vormeld {

class Decimal;
class Money;
struct InvoiceTotals;

// Amounts as en-US shows them: "$1,234.50", "-$12.00". A value that rounds to
// zero has no sign.
QString formatMoney(const Money &amount);
// The same for a number that is not held as Money: rounded half away from zero
// to cents on its shortest decimal text (Money::fromDouble), so 2.675 gives
// "$2.68" although the double is slightly below 2.675.
QString formatMoney(double amount);
// A unit price as stored: the money format with every decimal it has, at least
// two ("$0.155", "$19.99", "$1,250.00").
QString formatUnitPrice(const Decimal &price);

// "Tax (8.875%)", "Tax (8%)": the rate that is charged, without trailing zeros,
// so that the printed rate gives the printed tax.
QString taxLabel(const Decimal &rate);

// The rows that an invoice prints above its total, in order: "Subtotal"; the tax
// row when the rate is above 0; "Discount" when the discount is above 0, its
// amount after `minus`. `name` tells the rows apart ("subtotal", "tax",
// "discount"). The invoice page, its PDF and its e-mail print these.
struct InvoiceTotalRow
{
    const char *name;
    QString label;
    QString amount;
};
QList<InvoiceTotalRow> invoiceTotalRows(const InvoiceTotals &totals, QStringView minus);

// The short form without decimals used for summary cards and chart axes:
// "$950", "$1.3K", "$12K", "$5M", "$1.2B", "$3T"; one decimal while the
// shortened number is below 10, none from there on, trailing ".0" dropped. A
// value that rounds up to the next unit is shown in it (999,950 gives "$1M").
QString formatCompactMoney(const Money &amount);
// The same for a scale value that is not an amount (a chart's axis).
QString formatCompactMoney(double amount);

// The same short form for counts, without the symbol: "950", "1.3K", "5M".
QString formatCompactNumber(double value);

// The value with exactly `decimals` decimals and no grouping, rounded the same
// way: formatFixed(24.95, 1) is "25.0".
QString formatFixed(double value, int decimals);

} // namespace vormeld
