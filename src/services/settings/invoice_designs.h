#pragma once

#include <QList>
#include <QString>

namespace vormeld {

// The invoice PDF designs the settings record's `invoiceTheme` names, in the
// order they are offered. Every screen that lets the user choose one reads this
// list, so the choices stay the same everywhere.
struct InvoiceDesign
{
    QString id;
    QString label;
};

inline const QList<InvoiceDesign> &invoiceDesigns()
{
    static const QList<InvoiceDesign> designs{
        {QStringLiteral("classic"), QStringLiteral("Classic")},
        {QStringLiteral("modern"), QStringLiteral("Modern")},
        {QStringLiteral("minimal"), QStringLiteral("Minimal")},
        {QStringLiteral("bold"), QStringLiteral("Bold")},
    };
    return designs;
}

} // namespace vormeld
