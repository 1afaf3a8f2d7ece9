/*
 * Turns one invoice row and the app's settings into the bytes of an A4 PDF. invoicePdf() first
 * gathers what is printed into a sheet, then lets one of four designs add its header and call
 * body() for the part they share. Boxes are built against the PDF writer and collected in a flow
 * document, and drawing comes last, in render(). The writer therefore has to have its resolution
 * and page layout before the printer is made, and the sheet and writer have to outlive the
 * printer.
 */
#include "features/invoices/invoice_pdf.h"

#include "features/invoices/invoice_status.h"
#include "features/invoices/pdf_layout.h"
#include "platform/format/money.h"
#include "platform/format/money_format.h"
#include "services/settings/app_settings.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace vormeld {

using pdf::BoxPtr;

namespace {

// Used for the document and again as the side padding of the coloured band. At the writer's 72
// dpi, a unit is one point.
constexpr double kInset = 40;
constexpr double kTotalsWidth = 210;

// Everything a design prints, read from the row and the settings once.
struct InvoiceSheet
{
    QString businessName;
    QString customerName;
    QString customerEmail;
    QString number;
    QString issueDate;
    QString dueDate;
    QString notes;
    QString status;
    QColor statusColor;
    InvoiceTotals totals;
    QVariantList items;
    QImage logo; // null: none
};

// The status comes from invoiceStatus(), as it does in the list, so the paper and the screen name
// the same one.
InvoiceSheet sheetOf(const Row &invoice, const AppSettings &settings)
{
    InvoiceSheet sheet;
    sheet.businessName = settings.businessName;
    sheet.customerName = rowText(invoice, "customer_name");
    sheet.customerEmail = rowText(invoice, "customer_email");
    sheet.number = rowText(invoice, "invoice_number");
    sheet.issueDate = rowText(invoice, "issue_date");
    sheet.dueDate = rowText(invoice, "due_date");
    sheet.notes = rowText(invoice, "notes");
    sheet.status = invoiceStatus(invoice);
    sheet.statusColor = invoicePdfStatusColor(sheet.status);
    sheet.totals = storedInvoiceTotals(invoice);
    sheet.items = invoice.value(QStringLiteral("items")).toList();
    if (!settings.logoBase64.isEmpty()) {
        // One bad character rejects the whole text instead of being skipped. The logo then stays
        // null, as it does when the bytes are no image Qt can read, and the designs leave it out
        // through hasLogo().
        const auto decoded = QByteArray::fromBase64Encoding(settings.logoBase64.toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            sheet.logo = QImage::fromData(*decoded);
    }
    return sheet;
}

// What the designs differ in below their headers.
struct Look
{
    // The designs fill this struct by position, so a field moved or put in between shifts the
    // values in their Look{...} lists.
    bool subtle = false;   // the bill-to colours of the minimal design
    bool minimal = false;  // thin dividers, a table without lines
    QColor headerFill;
    QColor headerText;
    QColor accent;         // the total's value; invalid: #263238
    QColor divider = QColor(0xB0BEC5);
    double notesSize = 11;
    QColor notesCaption = QColor(0x546E7A);
    QColor notesText = QColor(0x455A64);
};

// Builds one document's boxes on the writer it is measured on.
class SheetPrinter
{
public:
    // Keeps a pointer to the writer and a reference to the sheet, not copies, so both must live as
    // long as the printer.
    SheetPrinter(QPdfWriter &writer, const InvoiceSheet &sheet)
        : m_device(&writer), m_sheet(sheet), m_document(&writer, kInset)
    {
    }

    pdf::FlowDocument &document() { return m_document; }

    // Hands the writer to each text box, so text is measured on the device it is printed on.
    BoxPtr text(const QString &value, double size, QColor color, bool bold = false,
                Qt::Alignment align = Qt::AlignLeft, double letterSpacing = 0) const
    {
        return pdf::text(m_device, value, pdf::TextStyle{size, bold, color, letterSpacing, align});
    }

    // Text and fill are both parameters because the designs use them opposite ways: white on the
    // status colour in classic and bold, the status colour on white in modern.
    BoxPtr badge(double size, QColor foreground, QColor fill, double radius, double padX, double padY) const
    {
        return pdf::padded(text(m_sheet.status.toUpper(), size, foreground, true), QMarginsF(padX, padY, padX, padY),
                           fill, radius);
    }

    BoxPtr logo(double height, double maxWidth) const { return pdf::logo(m_sheet.logo, height, maxWidth); }
    bool hasLogo() const { return !m_sheet.logo.isNull(); }

    // Two columns with equal shares, the customer on the left and the dates on the right. An empty
    // name, email or due date leaves its line out, so no blank row or bare label is printed.
    BoxPtr billTo(bool subtle) const
    {
        const QColor caption = subtle ? QColor(0x9E9E9E) : QColor(0x78909C);
        std::vector<BoxPtr> left{text(QStringLiteral("BILL TO"), 9, caption, true, Qt::AlignLeft, 1), pdf::gap(4)};
        if (!m_sheet.customerName.isEmpty())
            left.push_back(text(m_sheet.customerName, 13, subtle ? QColor(0x424242) : QColor(0x263238), true));
        if (!m_sheet.customerEmail.isEmpty())
            left.push_back(text(m_sheet.customerEmail, 11, caption));

        // The issue date has no such test: its label is printed even when the value is empty.
        std::vector<BoxPtr> right{detailRow(QStringLiteral("Issue Date"), m_sheet.issueDate)};
        if (!m_sheet.dueDate.isEmpty())
            right.push_back(detailRow(QStringLiteral("Due Date"), m_sheet.dueDate));
        return pdf::flexRow({{pdf::column(std::move(left)), 1}, {pdf::column(std::move(right), Qt::AlignRight), 1}});
    }

    pdf::Table itemsTable(QColor fill, QColor headerText, bool minimal) const
    {
        const auto cell = [this](const QString &value, QColor color, bool bold, Qt::Alignment align) {
            return pdf::padded(text(value, 11, color, bold, align), QMarginsF(6, 6, 6, 6));
        };
        // Header and body rows go through this one lambda, so they get the same shares, 4, 1, 2
        // and 2 of 9, and the columns line up. It reads cells[0] to cells[3], so a caller must
        // pass four.
        const auto row = [](std::vector<BoxPtr> cells) {
            return pdf::flexRow({{cells[0], 4}, {cells[1], 1}, {cells[2], 2}, {cells[3], 2}});
        };
        pdf::Table table;
        table.lines = !minimal;
        table.header = pdf::padded(row({cell(QStringLiteral("Description"), headerText, true, Qt::AlignLeft),
                                        cell(QStringLiteral("Qty"), headerText, true, Qt::AlignLeft),
                                        cell(QStringLiteral("Unit Price"), headerText, true, Qt::AlignLeft),
                                        cell(QStringLiteral("Total"), headerText, true, Qt::AlignRight)}),
                                   QMarginsF(), fill);
        const QColor body(0x263238);
        // Numbers come from these lines, but descriptions from m_sheet.items at the same position.
        // The loop relies on storedInvoiceLines() giving one line per item in the same order.
        const QList<InvoiceLine> lines = storedInvoiceLines(m_sheet.items);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const InvoiceLine &line = lines.at(i);
            table.rows.push_back(row({cell(rowText(m_sheet.items.at(i).toMap(), "description"), body, false,
                                           Qt::AlignLeft),
                                      cell(quantityText(line.quantity), body, false, Qt::AlignLeft),
                                      cell(formatUnitPrice(line.unitPrice), body, false, Qt::AlignLeft),
                                      cell(formatMoney(line.amount()), body, false, Qt::AlignRight)}));
        }
        return table;
    }

    // The accent colours only the value of the last row; its label keeps the grey of totalRow().
    // An invalid accent falls back to the dark body colour.
    BoxPtr totals(QColor accent, double dividerThickness) const
    {
        const QColor plain(0x455A64);
        const InvoiceTotals &t = m_sheet.totals;
        std::vector<BoxPtr> rows;
        for (const InvoiceTotalRow &row : invoiceTotalRows(t, u"- "))
            rows.push_back(totalRow(row.label, row.amount, plain));
        rows.push_back(pdf::divider(QColor(0x90A4AE), dividerThickness));
        rows.push_back(totalRow(QStringLiteral("TOTAL"), formatMoney(t.total),
                                accent.isValid() ? accent : QColor(0x263238), 14, true));
        return pdf::alignRight(pdf::column(std::move(rows)), kTotalsWidth);
    }

    // Everything below a design's header, the same in all four but for `look`.
    void body(const Look &look)
    {
        // Goes to both the rule above the total and the one above the notes, so the two match
        // within a design.
        const double thickness = look.minimal ? 0.5 : 1;
        m_document.add(billTo(look.subtle));
        m_document.add(pdf::gap(20));
        m_document.addTable(itemsTable(look.headerFill, look.headerText, look.minimal));
        m_document.add(pdf::gap(16));
        m_document.add(totals(look.accent, thickness));
        // Stops before the rule and the caption, so that neither is printed with nothing below it.
        if (m_sheet.notes.isEmpty())
            return;
        m_document.add(pdf::gap(20));
        m_document.add(pdf::divider(look.divider, thickness));
        m_document.add(pdf::gap(8));
        m_document.add(text(QStringLiteral("Notes"), look.notesSize, look.notesCaption, true));
        m_document.add(pdf::gap(4));
        m_document.addParagraph(m_sheet.notes, pdf::TextStyle{look.notesSize, false, look.notesText});
    }

    const InvoiceSheet &sheet() const { return m_sheet; }

private:
    // Label and value are spans of one text, which lets the label be bold on the same line. The
    // gap belongs to the row, so the last row has one under it too.
    BoxPtr detailRow(const QString &label, const QString &value) const
    {
        const Qt::Alignment right = Qt::AlignRight;
        return pdf::column({pdf::spans(m_device, {{label + QStringLiteral(": "), {10, true, QColor(0x78909C), 0, right}},
                                                  {value, {10, false, QColor(0x455A64), 0, right}}}),
                            pdf::gap(4)},
                           Qt::AlignRight);
    }

    // The defaults are for the ordinary rows; the total passes 14 and bold. The padding of 3 above
    // and below puts 6 between two neighbouring rows.
    BoxPtr totalRow(const QString &label, const QString &value, QColor valueColor, double size = 11,
                    bool bold = false) const
    {
        return pdf::padded(pdf::spread(text(label, size, QColor(0x455A64), bold),
                                       text(value, size, valueColor, bold, Qt::AlignRight), Qt::AlignVCenter),
                           QMarginsF(0, 3, 0, 3));
    }

    QPaintDevice *m_device;
    const InvoiceSheet &m_sheet;
    pdf::FlowDocument m_document;
};

// The header is part of the normal flow here, not a band. Each gap is added together with the logo
// or name it sets apart, so a missing one leaves no hole.
void printClassic(SheetPrinter &p)
{
    const InvoiceSheet &s = p.sheet();
    std::vector<BoxPtr> left;
    if (p.hasLogo()) {
        left.push_back(p.logo(50, 160));
        left.push_back(pdf::gap(8));
    }
    left.push_back(p.text(QStringLiteral("INVOICE"), 28, QColor(0x37474F), true));
    left.push_back(p.text(QStringLiteral("#") + s.number, 14, QColor(0x607D8B)));
    if (!s.businessName.isEmpty()) {
        left.push_back(pdf::gap(4));
        left.push_back(p.text(s.businessName, 12, QColor(0x546E7A), true));
    }
    // Aligned at the top, so the badge stays level with the first line however tall the left
    // column grows.
    p.document().add(
        pdf::spread(pdf::column(std::move(left)), p.badge(11, Qt::white, s.statusColor, 6, 12, 6), Qt::AlignTop));
    p.document().add(pdf::gap(20));
    p.document().add(pdf::divider(QColor(0xB0BEC5), 1));
    p.document().add(pdf::gap(16));
    // The last QColor() is an invalid accent, which makes totals() print the total in its default
    // dark colour.
    p.body(Look{false, false, QColor(0xECEFF1), QColor(0x455A64), QColor()});
}

// The modern and bold designs: a coloured band across the first page.
struct BandLook
{
    // Also filled by position. In the modern design, 24, 40, 140, 6 after the fill are padY,
    // logoHeight, logoWidth and logoGap.
    QColor fill;
    double padY;
    double logoHeight, logoWidth, logoGap;
    double nameSize;
    double titleSize, titleSpacing;
    QColor numberColor;
    double badgeGap;
    QColor badgeText, badgeFill;
    double badgePadX, badgePadY;
};

// The header is handed over with setBand() instead of add(), and brings its own side padding of
// kInset because its fill extends beyond the text.
void printBanded(SheetPrinter &p, const BandLook &band)
{
    const InvoiceSheet &s = p.sheet();
    std::vector<BoxPtr> left;
    if (p.hasLogo()) {
        left.push_back(p.logo(band.logoHeight, band.logoWidth));
        left.push_back(pdf::gap(band.logoGap));
    }
    if (!s.businessName.isEmpty())
        left.push_back(p.text(s.businessName, band.nameSize, Qt::white, true));
    std::vector<BoxPtr> right{
        p.text(QStringLiteral("INVOICE"), band.titleSize, Qt::white, true, Qt::AlignRight, band.titleSpacing),
        p.text(QStringLiteral("#") + s.number, 13, band.numberColor, false, Qt::AlignRight),
        pdf::gap(band.badgeGap),
        p.badge(10, band.badgeText, band.badgeFill, 4, band.badgePadX, band.badgePadY),
    };
    p.document().setBand(pdf::padded(pdf::spread(pdf::column(std::move(left)),
                                                 pdf::column(std::move(right), Qt::AlignRight), Qt::AlignVCenter),
                                     QMarginsF(kInset, band.padY, kInset, band.padY), band.fill));
    // The band's colour returns as the fill of the table header, under white text, and as the
    // accent of the total.
    p.body(Look{false, false, band.fill, Qt::white, band.fill});
}

void printModern(SheetPrinter &p)
{
    // White at 70 % opacity, so the invoice number takes on some of the band's blue and stands
    // back behind the title.
    QColor number(Qt::white);
    number.setAlphaF(0.7);
    const QColor status = p.sheet().statusColor;
    printBanded(p, BandLook{QColor(0x1565C0), 24, 40, 140, 6, 16, 22, 0, number, 8, status, Qt::white, 10, 4});
}

// Differs from the modern design only in its values: a darker band, a larger title with letter
// spacing 4, and the badge's colours the other way round.
void printBold(SheetPrinter &p)
{
    const QColor status = p.sheet().statusColor;
    printBanded(p, BandLook{QColor(0x1A1A2E), 30, 44, 150, 8, 14, 30, 4, QColor(0xBDBDBD), 10, Qt::white, status,
                            12, 5});
}

// With a logo, the business name is a small grey caption under it; without one, the name becomes
// the heading itself, in bold 15. The status is plain coloured text, with no badge.
void printMinimal(SheetPrinter &p)
{
    const InvoiceSheet &s = p.sheet();
    std::vector<BoxPtr> left;
    if (p.hasLogo()) {
        left.push_back(p.logo(45, 150));
        if (!s.businessName.isEmpty()) {
            left.push_back(pdf::gap(4));
            left.push_back(p.text(s.businessName, 11, QColor(0x757575)));
        }
    } else if (!s.businessName.isEmpty()) {
        left.push_back(p.text(s.businessName, 15, QColor(Qt::black), true));
    }
    std::vector<BoxPtr> right{
        p.text(QStringLiteral("Invoice #") + s.number, 13, QColor(0x616161), false, Qt::AlignRight),
        pdf::gap(4),
        p.text(s.status.toUpper(), 10, s.statusColor, true, Qt::AlignRight),
    };
    p.document().add(pdf::spread(pdf::column(std::move(left)), pdf::column(std::move(right), Qt::AlignRight)));
    p.document().add(pdf::gap(28));
    p.document().add(pdf::divider(QColor(0xE0E0E0), 0.5));
    p.document().add(pdf::gap(16));
    // Only the first five fields are given by position; those set below replace defaults that the
    // classic and banded designs keep.
    Look look{true, true, QColor(0xF5F5F5), QColor(0x616161), QColor()};
    look.divider = QColor(0xE0E0E0);
    look.notesSize = 10;
    look.notesCaption = QColor(0x757575);
    look.notesText = QColor(0x616161);
    p.body(look);
}

} // namespace

// Colours for print, kept apart from invoiceStatusColor(), which the list uses. The comparison is
// case-sensitive, and any status not named here gets the last colour.
QColor invoicePdfStatusColor(const QString &status)
{
    if (status == QLatin1String("paid"))
        return QColor(0x43A047);
    if (status == QLatin1String("sent"))
        return QColor(0x1E88E5);
    if (status == QLatin1String("overdue"))
        return QColor(0xE53935);
    if (status == QLatin1String("cancelled"))
        return QColor(0x78909C);
    return QColor(0xFB8C00);
}

QByteArray invoicePdf(const Row &invoice, const AppSettings &settings)
{
    const InvoiceSheet sheet = sheetOf(invoice, settings);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // Lives in an inner scope, so the writer and the printer and painter that use it are gone
        // before the bytes are returned.
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Vormeld AI"));
        writer.setTitle(QStringLiteral("Invoice ") + sheet.number);
        // At 72 dpi one device unit is one point, so a text size of 28 means 28 points and an A4
        // page is about 595 by 842. This has to be set before SheetPrinter measures anything.
        writer.setResolution(72);
        // The page itself has no margins, so a band can run to the paper's edges; the text is kept
        // in by kInset.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));

        SheetPrinter printer(writer, sheet);
        const QString &design = settings.invoiceTheme;
        // An empty or unknown theme name ends in the classic design.
        if (design == QLatin1String("modern"))
            printModern(printer);
        else if (design == QLatin1String("minimal"))
            printMinimal(printer);
        else if (design == QLatin1String("bold"))
            printBold(printer);
        else
            printClassic(printer);

        // Started only now, when the design has added all its boxes and render() can draw the
        // complete document.
        QPainter painter(&writer);
        painter.setRenderHint(QPainter::Antialiasing);
        printer.document().render(writer, painter);
        // Ending the painter completes the PDF in the buffer, and it must happen while the writer
        // still exists.
        painter.end();
    }
    return bytes;
}

// Control characters and those Windows forbids in file names each become an underscore, so the
// name keeps its length: "A/7:2" gives "Invoice_A_7_2.pdf". An empty number gives "Invoice_.pdf".
QString invoicePdfFileName(const Row &invoice)
{
    QString number = rowText(invoice, "invoice_number");
    for (QChar &c : number) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringView(u"/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    return QStringLiteral("Invoice_") + number + QStringLiteral(".pdf");
}

} // namespace vormeld
