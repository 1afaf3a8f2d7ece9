#pragma once

// Stored invoices and the figures that every printed form of them shows: the
// invoice page, the PDF and the invoice e-mail. Each line is rounded once to
// the cent from its exact quantity and unit price, the subtotal is the sum of
// the printed lines, the tax is on the printed subtotal, and the printed rate is
// the rate charged.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace vormeld::test {

struct PrintedLine
{
    QString description;
    QString quantity; // as printed
    QString unitPrice;
    QString amount;
};

struct PrintedInvoice
{
    const char *name;
    QVariantList items; // stored rows: description, quantity, unit_price
    QVariant taxRate;
    QVariant discount;
    QList<PrintedLine> lines;
    QString subtotal;
    QString taxLabel; // empty: no tax row
    QString tax;
    QString discountAmount; // empty: no discount row
    QString total;
};

inline QVariantMap storedItem(const QString &description, const QVariant &quantity, const QVariant &price)
{
    return {{QStringLiteral("description"), description},
            {QStringLiteral("quantity"), quantity},
            {QStringLiteral("unit_price"), price}};
}

// Rows a backend may hold (numbers or nothing); a missing quantity counts 1.
inline QList<PrintedInvoice> printedInvoices()
{
    const QVariant none;
    return {
        // 1000 × 0.155 is 155.00, not 1000 × 0.16; 3 × 0.125 = 0.375 rounds up once.
        {"sub-cent prices at 8.875 %",
         {storedItem("Bolts", 1000, 0.155), storedItem("Nuts", 40, 1.499), storedItem("Washers", 3, 0.125)},
         8.875,
         1.25,
         {{"Bolts", "1000", "$0.155", "$155.00"}, {"Nuts", "40", "$1.499", "$59.96"}, {"Washers", "3", "$0.125", "$0.38"}},
         "$215.34",
         "Tax (8.875%)",
         "$19.11",
         "$1.25",
         "$233.20"},
        // 2.5 × 19.99 = 49.975; 8.875 % of 149.98 is 13.310725.
        {"worked by hand",
         {storedItem("Tile", 2.5, 19.99), storedItem("Stamp", 1, 0.01), storedItem("Grout", 3, 33.33)},
         8.875,
         1.25,
         {{"Tile", "2.5", "$19.99", "$49.98"}, {"Stamp", "1", "$0.01", "$0.01"}, {"Grout", "3", "$33.33", "$99.99"}},
         "$149.98",
         "Tax (8.875%)",
         "$13.31",
         "$1.25",
         "$162.04"},
        // 12.345 is just below 12.345 as a double; the stored decimal rounds up.
        {"missing quantity, 7.25 %",
         {storedItem("Visit", none, 12.345), storedItem("Clips", 2, 0.005)},
         7.25,
         0,
         {{"Visit", "1", "$12.345", "$12.35"}, {"Clips", "2", "$0.005", "$0.01"}},
         "$12.36",
         "Tax (7.25%)",
         "$0.90",
         {},
         "$13.26"},
        {"whole rate", {storedItem("Pins", 3, 0.125)}, 8, 0, {{"Pins", "3", "$0.125", "$0.38"}}, "$0.38", "Tax (8%)",
         "$0.03", {}, "$0.41"},
        // 1.5 × 0.15 = 0.225; 12.5 % of the printed 0.23.
        {"half-cent line", {storedItem("Stamps", 1.5, 0.15)}, 12.5, 0, {{"Stamps", "1.5", "$0.15", "$0.23"}}, "$0.23",
         "Tax (12.5%)", "$0.03", {}, "$0.26"},
        {"half-cent tax", {storedItem("Parts", 5, 183.32)}, 12.5, 2.65, {{"Parts", "5", "$183.32", "$916.60"}},
         "$916.60", "Tax (12.5%)", "$114.58", "$2.65", "$1,028.53"},
        {"no tax", {storedItem("Hours", 2, 45)}, 0, 0, {{"Hours", "2", "$45.00", "$90.00"}}, "$90.00", {}, {}, {},
         "$90.00"},
    };
}

// What the PDF's text (pdftotext, blanks run together) holds of them.
inline QStringList pdfTexts(const PrintedInvoice &c)
{
    QStringList texts{QStringLiteral("Subtotal ") + c.subtotal, QStringLiteral("TOTAL ") + c.total};
    for (const PrintedLine &line : c.lines)
        texts << QStringList{line.description, line.quantity, line.unitPrice, line.amount}.join(u' ');
    if (!c.taxLabel.isEmpty())
        texts << c.taxLabel + u' ' + c.tax;
    if (!c.discountAmount.isEmpty())
        texts << QStringLiteral("Discount - ") + c.discountAmount;
    return texts;
}

} // namespace vormeld::test
