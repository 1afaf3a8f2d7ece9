#include "features/invoices/invoice_status.h"

#include "data/row_reader.h"
#include "platform/format/money_format.h"
#include "ui/widgets/icons.h"

#include <QLocale>

#include <cmath>

namespace vormeld {

QString invoiceStatus(const Row &invoice)
{
    const QVariant status = invoice.value(QStringLiteral("status"));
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

std::optional<double> readReal(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    bool ok = false;
    const double real = value.toString().toDouble(&ok);
    if (!ok || !std::isfinite(real))
        return std::nullopt;
    return real;
}

InvoiceTotals storedInvoiceTotals(const Row &invoice)
{
    InvoiceTotals totals;
    for (const QVariant &entry : invoice.value(QStringLiteral("items")).toList()) {
        const Row item = entry.toMap();
        totals.subtotal += readReal(item.value(QStringLiteral("quantity"))).value_or(1)
                           * readReal(item.value(QStringLiteral("unit_price"))).value_or(0);
    }
    totals.taxRate = readReal(invoice.value(QStringLiteral("tax_rate"))).value_or(0);
    totals.discount = readReal(invoice.value(QStringLiteral("discount"))).value_or(0);
    totals.taxAmount = totals.subtotal * totals.taxRate / 100;
    totals.total = totals.subtotal + totals.taxAmount - totals.discount;
    return totals;
}

double summaryInvoiceTotal(const Row &invoice, const QList<Row> &items)
{
    double subtotal = 0;
    for (const Row &item : items) {
        const RowReader r(item);
        subtotal += r.optionalNumber(QStringLiteral("quantity")).value_or(0)
                    * r.optionalNumber(QStringLiteral("unit_price")).value_or(0);
    }
    const RowReader r(invoice);
    const double taxRate = r.optionalNumber(QStringLiteral("tax_rate")).value_or(0);
    const double discount = r.optionalNumber(QStringLiteral("discount")).value_or(0);
    return subtotal * taxRate / 100 + subtotal - discount;
}

QString taxLabel(double rate)
{
    const QString number = rate == std::floor(rate) ? formatFixed(rate, 0) : formatFixed(rate, 1);
    return QStringLiteral("Tax (") + number + QStringLiteral("%)");
}

QString quantityText(double quantity)
{
    if (quantity == std::floor(quantity) && std::abs(quantity) < 1e15)
        return QString::number(qlonglong(quantity));
    return QString::number(quantity, 'g', QLocale::FloatingPointShortest);
}

} // namespace vormeld
