#pragma once

#include "platform/backend/json.h"

#include <QByteArray>
#include <QColor>
#include <QString>

namespace vormeld {

struct AppSettings;

// The colour a status prints in (a badge, or the status text of the minimal design).
QColor invoicePdfStatusColor(const QString &status);

// The PDF of a stored invoice (the row with its "items") in the design the
// settings name (`invoiceTheme`: "modern", "minimal", "bold"; anything else is
// classic), with the settings' business name and logo. A4 pages without margin;
// the table continues on further pages when it does not fit on one. A logo that
// does not decode is left out.
QByteArray invoicePdf(const Row &invoice, const AppSettings &settings);

// "Invoice_" + the number + ".pdf", every character a Windows or Linux file name
// cannot hold made "_" (the document itself keeps the number as typed).
QString invoicePdfFileName(const Row &invoice);

} // namespace vormeld
