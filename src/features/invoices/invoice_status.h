#pragma once

#include "platform/backend/json.h"
#include "platform/format/money.h"

#include <QColor>
#include <QString>


namespace vormeld {

namespace icons {
enum class AppIcon;
}

// The status of an invoice row: its `status`, "draft" when missing. A text
// outside the vocabulary is kept as it is and looks like a draft.
QString invoiceStatus(const Row &invoice);
QColor invoiceStatusColor(const QString &status);
icons::AppIcon invoiceStatusIcon(const QString &status);

// A column's text, empty when the value is missing (the page and the PDF).
QString rowText(const Row &row, const char *column);

// The totals of a stored invoice (the invoice page and its PDF), from the row
// and its "items": a missing or unreadable quantity counts 1, any other missing
// value 0; the discount is an amount taken off whatever its sign. Each figure
// is the printed one (see InvoiceTotals).
InvoiceTotals storedInvoiceTotals(const Row &invoice);

// The total of a stored invoice for the summaries (dashboard, analytics), from
// the invoice row and its item rows, by the same arithmetic as the page, every
// missing value counting 0. A value that is not a number throws an
// AppException naming the column.
Money summaryInvoiceTotal(const Row &invoice, const QList<Row> &items);
// The same from the item rows' lines (summaryInvoiceLine), read once per item
// for a long history's many totals.
Money summaryInvoiceTotal(const Row &invoice, const QList<InvoiceLine> &lines);
// One item row's line for the summaries: its quantity and unit price, missing
// ones 0; a value that is not a number throws naming the column.
InvoiceLine summaryInvoiceLine(const Row &item);

// A whole quantity without decimals (2), any other in its shortest exact form (1.5).
QString quantityText(const Decimal &quantity);

} // namespace vormeld
