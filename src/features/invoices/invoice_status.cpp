/*
 * Reads invoice rows for display and for sums. A row's status becomes a text, which the colour and
 * icon lookups compare exactly, and whatever matches none of their cases gets the draft look.
 * Money takes two paths: the full totals work on the raw rows, while the summaries first read each
 * item through RowReader into a line, so that lines read once can serve several totals.
 */
#include "features/invoices/invoice_status.h"

#include "data/row_reader.h"
#include "ui/widgets/icons.h"

namespace vormeld {

QString invoiceStatus(const Row &invoice)
{
    const QVariant status = invoice.value(QStringLiteral("status"));
    // Null covers both a row without the key and a stored null.
    return status.isNull() ? QStringLiteral("draft") : status.toString();
}

QColor invoiceStatusColor(const QString &status)
{
    if (status == QLatin1String("paid"))
        return QColor(0x4CAF50);
    if (status == QLatin1String("sent"))
        return QColor(0x2196F3);
    if (status == QLatin1String("overdue"))
        return QColor(0xF44336);
    if (status == QLatin1String("cancelled"))
        return QColor(0x9E9E9E);
    return QColor(0xFF9800);
}

icons::AppIcon invoiceStatusIcon(const QString &status)
{
    using icons::AppIcon;
    if (status == QLatin1String("paid"))
        return AppIcon::CheckCircle;
    if (status == QLatin1String("sent"))
        return AppIcon::Send;
    if (status == QLatin1String("overdue"))
        return AppIcon::Warning;
    if (status == QLatin1String("cancelled"))
        return AppIcon::Cancel;
    return AppIcon::EditNote;
}

QString rowText(const Row &row, const char *column)
{
    const QVariant value = row.value(QLatin1String(column));
    return value.isNull() ? QString() : value.toString();
}

InvoiceTotals storedInvoiceTotals(const Row &invoice)
{
    // Without "items" the variant turns into an empty list, so the totals are taken over no lines.
    return storedInvoiceTotals(invoice, invoice.value(QStringLiteral("items")).toList());
}

namespace {

// A number that RowReader accepted is finite (JSON has no other), so it reads.
Decimal summaryDecimal(const RowReader &r, const char *column)
{
    const auto number = r.optionalNumber(QLatin1String(column));
    return number ? Decimal::fromDouble(*number).value_or(Decimal()) : Decimal();
}

} // namespace

InvoiceLine summaryInvoiceLine(const Row &item)
{
    const RowReader r(item);
    return {summaryDecimal(r, "quantity"), summaryDecimal(r, "unit_price")};
}

Money summaryInvoiceTotal(const Row &invoice, const QList<InvoiceLine> &lines)
{
    const RowReader r(invoice);
    // The discount is an amount and becomes Money; the tax rate stays a Decimal.
    return InvoiceTotals::of(lines, summaryDecimal(r, "tax_rate"), Money::fromDecimal(summaryDecimal(r, "discount")))
        .total;
}

Money summaryInvoiceTotal(const Row &invoice, const QList<Row> &items)
{
    QList<InvoiceLine> lines;
    lines.reserve(items.size());
    // The first item that cannot be read ends the whole total with its exception; no partial sum
    // comes back.
    for (const Row &item : items)
        lines.append(summaryInvoiceLine(item));
    return summaryInvoiceTotal(invoice, lines);
}

QString quantityText(const Decimal &quantity)
{
    return quantity.toString();
}

} // namespace vormeld
