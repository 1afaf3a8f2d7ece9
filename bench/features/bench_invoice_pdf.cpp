// The invoice PDF: the median time of a one-page PDF of each design (ten items,
// a logo) beside two floors measured in the same run: an empty A4 page of the
// PDF writer, and the same texts, rules and logo drawn straight with QPainter at
// fixed positions (no layout). Each design is printed as a ratio to both; the
// layout's cost over the second floor should stay under 2x. Also a three-page
// invoice. The first (cold) run of each is printed apart; warm runs give the
// median. Asserts nothing.
#include "features/invoices/invoice_pdf.h"
#include "features/invoices/pdf_layout.h"
#include "platform/format/money_format.h"
#include "services/settings/app_settings.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace vormeld;

namespace {

// Odd, so that the sorted warm times have one true middle: index 15 / 2 = 7, with seven values on
// either side.
constexpr int kRuns = 15;

// Both figures are in milliseconds.
struct Timing
{
    double cold = 0;
    double median = 0;
};

// Calls `run` 1 + kRuns times, the first call apart. Cold means the first call of this case only:
// what earlier cases loaded in the process stays loaded, so the order of the calls in main affects
// the cold figures.
Timing measure(const std::function<QByteArray()> &run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    Timing timing;
    timing.cold = timer.nsecsElapsed() / 1e6;
    QList<double> warm;
    for (int i = 0; i < kRuns; ++i) {
        timer.restart();
        // The named result lives until the end of the iteration, so freeing it falls after the
        // timer is read.
        const QByteArray bytes = run();
        warm.append(timer.nsecsElapsed() / 1e6);
        Q_UNUSED(bytes);
    }
    std::sort(warm.begin(), warm.end());
    timing.median = warm[warm.size() / 2];
    return timing;
}

// A 3:1 image, the same shape as the 150 x 50 rectangle it is drawn into below. QColor ignores the
// alpha bits of a plain RGB number, so the fill is opaque.
QImage logoImage()
{
    QImage image(600, 200, QImage::Format_ARGB32);
    image.fill(QColor(0xFFB300));
    return image;
}

QString base64Png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// Item i costs 2 x 10.5i = 21i, the amount that straightPage writes out by hand. Its texts repeat
// these values too, so change both together or the two pages no longer carry the same content.
Row invoiceWith(int items)
{
    QVariantList rows;
    for (int i = 1; i <= items; ++i)
        rows.append(Row{{"description", QStringLiteral("Line item number %1").arg(i)}, {"quantity", 2}, {"unit_price", 10.5 * i}});
    return Row{{"invoice_number", "INV-042"}, {"status", "paid"}, {"customer_name", "Ann Example"},
               {"customer_email", "ann@example.com"}, {"issue_date", "2025-03-01"}, {"due_date", "2025-03-31"},
               {"tax_rate", 8.5}, {"discount", 5}, {"notes", "Thank you for your business."}, {"items", rows}};
}

// At 72 dpi one unit is one point, and without margins the origin is the paper's corner. A4 is
// then about 595 x 842 units, so content from x = 40 to 555 leaves 40 on either side.
template<typename Paint>
QByteArray writePdf(Paint paint)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter first, then the writer, which completes the PDF in
        // `bytes` before it is returned. The painter must stay declared after the writer.
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        paint(painter);
    }
    return bytes;
}

// The classic page's texts, rules and logo at fixed places, without measuring anything.
QByteArray straightPage(const QImage &logo)
{
    return writePdf([&](QPainter &p) {
        // `y` is the text's baseline, not its top.
        const auto text = [&](double x, double y, double size, bool bold, const QString &s) {
            p.setFont(pdf::pdfFont(pdf::TextStyle{size, bold}));
            p.drawText(QPointF(x, y), s);
        };
        // Keeping the aspect ratio makes this 624 x 208 pixels, about 300 per inch over 150
        // points. The scaling runs on each call, so its cost is part of this floor.
        p.drawImage(QRectF(40, 40, 150, 50), logo.scaled(625, 208, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        text(40, 126, 28, true, QStringLiteral("INVOICE"));
        text(40, 146, 14, false, QStringLiteral("#INV-042"));
        text(40, 166, 12, true, QStringLiteral("Acme Studio"));
        p.fillRect(QRectF(500, 40, 55, 25), QColor(0x43A047));
        text(512, 57, 11, true, QStringLiteral("PAID"));
        p.fillRect(QRectF(40, 196, 515, 1), QColor(0xB0BEC5));
        text(40, 224, 9, true, QStringLiteral("BILL TO"));
        text(40, 240, 13, true, QStringLiteral("Ann Example"));
        text(40, 254, 11, false, QStringLiteral("ann@example.com"));
        text(420, 224, 10, false, QStringLiteral("Issue Date: 2025-03-01"));
        text(420, 238, 10, false, QStringLiteral("Due Date: 2025-03-31"));
        // The header's top; each row then adds 25, so the tenth starts at 530 and the closing rule
        // lies at 555. The totals continue from there, and the last text lands at 710, still on
        // the page.
        double y = 280;
        p.fillRect(QRectF(40, y, 515, 25), QColor(0xECEFF1));
        for (const auto &[x, label] : {std::pair{46.0, "Description"}, {280.0, "Qty"}, {340.0, "Unit Price"}, {510.0, "Total"}})
            text(x, y + 17, 11, true, QLatin1String(label));
        for (int i = 1; i <= 10; ++i) {
            y += 25;
            p.fillRect(QRectF(40, y, 515, 0.5), QColor(0xCFD8DC));
            text(46, y + 17, 11, false, QStringLiteral("Line item number %1").arg(i));
            text(280, y + 17, 11, false, QStringLiteral("2"));
            text(340, y + 17, 11, false, formatMoney(10.5 * i));
            text(500, y + 17, 11, false, formatMoney(21.0 * i));
        }
        p.fillRect(QRectF(40, y + 25, 515, 1), QColor(0xB0BEC5));
        // The amount is fixed, not summed from the rows: only the cost of formatting and drawing
        // it counts.
        for (const char *label : {"Subtotal", "Tax (8.5%)", "Discount", "TOTAL", "Notes"}) {
            y += 20;
            text(345, y + 40, 11, false, QLatin1String(label));
            text(500, y + 40, 11, false, formatMoney(1234.5));
        }
        text(40, y + 80, 11, false, QStringLiteral("Thank you for your business."));
    });
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // All input is built before any timing. The straight page gets the decoded image, while the
    // settings carry it as base64 PNG text.
    const QImage logo = logoImage();
    AppSettings settings;
    settings.businessName = QStringLiteral("Acme Studio");
    settings.logoBase64 = base64Png(logo);
    const Row tenItems = invoiceWith(10);
    const Row threePages = invoiceWith(75);

    // Both floors come first because every later line divides by their medians: 6 ms against
    // floors of 2 and 4 ms prints 3.0x empty and 1.50x straight.
    const Timing empty = measure([] { return writePdf([](QPainter &) {}); });
    const Timing straight = measure([&] { return straightPage(logo); });
    std::printf("%-26s cold %8.2f ms  median %8.2f ms\n", "empty A4 page", empty.cold, empty.median);
    std::printf("%-26s cold %8.2f ms  median %8.2f ms\n", "straight QPainter page", straight.cold, straight.median);
    for (const char *design : {"classic", "modern", "minimal", "bold"}) {
        settings.invoiceTheme = QLatin1String(design);
        const Timing t = measure([&] { return invoicePdf(tenItems, settings); });
        std::printf("%-26s cold %8.2f ms  median %8.2f ms  %5.1fx empty  %5.2fx straight\n",
                    qPrintable(QStringLiteral("%1, 10 items").arg(QLatin1String(design))), t.cold, t.median,
                    t.median / empty.median, t.median / straight.median);
    }
    // The loop leaves the theme at "bold", so it is set back here. The ratios below still divide
    // by the one-page floors, so they are not comparable with the ten-item ones.
    settings.invoiceTheme = QStringLiteral("classic");
    const Timing pages = measure([&] { return invoicePdf(threePages, settings); });
    std::printf("%-26s cold %8.2f ms  median %8.2f ms  %5.1fx empty  %5.2fx straight\n", "classic, three pages",
                pages.cold, pages.median, pages.median / empty.median, pages.median / straight.median);
    return 0;
}
