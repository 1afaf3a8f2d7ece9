// Writes the invoice PDF of each design, with a logo and a long invoice, to
// look at the pages (pdftoppm -png -r 60 <file> <prefix>):
//   vormeld-invoice-pdf-gallery [output folder, default /tmp/invoice-pdfs]

#include "features/invoices/invoice_pdf.h"
#include "services/settings/app_settings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

using namespace vormeld;

namespace {

// Draws a disc and a word on a clear 1200 by 400 canvas and returns the PNG bytes as base64 text,
// the form main() stores in AppSettings::logoBase64. The 3:1 shape shows how each design fits a
// wide logo.
QString logoBase64()
{
    QImage image(1200, 400, QImage::Format_ARGB32);
    // A QImage made from a size starts with undefined pixels, so it has to be filled before
    // painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xFFB300));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(20, 20, 360, 360));
    painter.setPen(QColor(0x37474F));
    QFont font;
    font.setPixelSize(200);
    font.setBold(true);
    painter.setFont(font);
    // The text box starts at x = 420, 40 pixels right of the disc, and runs to the right edge at
    // 1200.
    painter.drawText(QRect(420, 0, 780, 400), Qt::AlignVCenter, QStringLiteral("ACME"));
    // Painting ends here because the painter would otherwise stay active on the image while it is
    // encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

Row item(const QString &description, double quantity, double price)
{
    return Row{{QStringLiteral("description"), description},
               {QStringLiteral("quantity"), quantity},
               {QStringLiteral("unit_price"), price}};
}

} // namespace

int main(int argc, char **argv)
{
    // Has to exist before logoBase64() runs, since drawing text needs the application's font
    // system.
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/invoice-pdfs");
    QDir().mkpath(out);

    // The names and notes mix Polish, Greek and Cyrillic letters with a line break, so missing
    // glyphs or lost lines show up in the pages.
    Row invoice{{QStringLiteral("invoice_number"), QStringLiteral("INV-2025/014")},
                {QStringLiteral("status"), QStringLiteral("paid")},
                {QStringLiteral("customer_name"), QStringLiteral("Łukasz Żółć")},
                {QStringLiteral("customer_email"), QStringLiteral("lukasz@example.com")},
                {QStringLiteral("issue_date"), QStringLiteral("2025-03-01")},
                {QStringLiteral("due_date"), QStringLiteral("2025-03-31")},
                {QStringLiteral("tax_rate"), 8.5},
                {QStringLiteral("discount"), 5},
                {QStringLiteral("notes"), QStringLiteral("Payment by bank transfer within 30 days.\nThank you for "
                                                         "your business, Ελένη and Дмитрий send their regards.")}};
    // Covers a description long enough to wrap, a price with cents and a fractional quantity: 1850
    // + 12 × 19.99 + 1.5 × 320 = 2569.88 before discount and tax.
    QVariantList items{item(QStringLiteral("Website redesign: home page, service pages and a contact form with "
                                           "spam protection, delivered in two rounds of review"),
                            1, 1850),
                       item(QStringLiteral("Hosting (monthly)"), 12, 19.99),
                       item(QStringLiteral("Photography, half day"), 1.5, 320)};
    invoice[QStringLiteral("items")] = items;

    // A copy, so the new status and items leave the short invoice as it was.
    Row longInvoice = invoice;
    longInvoice[QStringLiteral("status")] = QStringLiteral("overdue");
    QVariantList many;
    // Quantities cycle through 2, 3, 1 while prices grow by 12.5: row 1 is 2 × 12.50, row 60 is 1
    // × 750.00.
    for (int i = 1; i <= 60; ++i)
        many.append(item(QStringLiteral("Line item number %1").arg(i), i % 3 + 1, 12.5 * i));
    longInvoice[QStringLiteral("items")] = many;

    AppSettings settings;
    settings.businessName = QStringLiteral("Acme Studio of Very Fine Things");
    settings.logoBase64 = logoBase64();
    for (const char *design : {"classic", "modern", "minimal", "bold"}) {
        settings.invoiceTheme = QLatin1String(design);
        // Takes the settings as a parameter so the plain variant can pass its own. The file is
        // closed when QFile goes out of scope.
        const auto write = [&](const QString &name, const Row &row, const AppSettings &s) {
            QFile file(out + u'/' + name + QStringLiteral(".pdf"));
            if (file.open(QIODevice::WriteOnly))
                file.write(invoicePdf(row, s));
        };
        write(QLatin1String(design), invoice, settings);
        write(QLatin1String(design) + QStringLiteral("-long"), longInvoice, settings);
        // An empty row with no logo or business name shows the bare design. The changes are made
        // on a copy, so the next design still has both.
        write(QLatin1String(design) + QStringLiteral("-plain"), Row{}, AppSettings(settings).copyWith(&AppSettings::logoBase64, QString()).copyWith(&AppSettings::businessName, QString()));
    }
    return 0;
}
