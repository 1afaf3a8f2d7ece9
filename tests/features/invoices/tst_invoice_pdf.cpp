// The invoice PDF read back with poppler's tools: its texts, pages, images and
// colours in each of the four designs.

#include "features/invoices/invoice_pdf.h"
#include "services/settings/app_settings.h"
#include "invoice_rows.h"
#include "pdf_reading.h"
#include "support/invoice_figures.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Builds invoices as plain rows, prints them through invoicePdf and reads the PDF back to check
// its words, page count, images and pixels. baseInvoice gives a complete row that a test copies
// and changes, settingsFor chooses the design, and PdfFile turns the bytes into text, word boxes
// or a rendered page. Data functions that loop over this list pick up a design added to it, while
// designChoice, colours and fileName spell out their own rows. Phrases are mostly looked up after
// words has collapsed the white space, so expected strings are written with single blanks.
const QStringList kDesigns{QStringLiteral("classic"), QStringLiteral("modern"), QStringLiteral("minimal"),
                           QStringLiteral("bold")};

// The one item comes to 2 x 50.00 = 100.00, and tax and discount are 0, so subtotal and total are
// both 100.00 and a case that sets one key can be worked out from there. The dates are expected on
// the page exactly as they are written here.
Row baseInvoice()
{
    return Row{{QStringLiteral("id"), QStringLiteral("i1")},
               {QStringLiteral("invoice_number"), QStringLiteral("INV-007")},
               {QStringLiteral("status"), QStringLiteral("sent")},
               {QStringLiteral("customer_name"), QStringLiteral("Ada Lovelace")},
               {QStringLiteral("customer_email"), QStringLiteral("ada@example.com")},
               {QStringLiteral("issue_date"), QStringLiteral("2025-03-01")},
               {QStringLiteral("due_date"), QStringLiteral("2025-04-01")},
               {QStringLiteral("tax_rate"), 0},
               {QStringLiteral("discount"), 0},
               {QStringLiteral("items"), QVariantList{item(QStringLiteral("Consulting"), 2, 50)}}};
}

// Without a logo argument the stored logo is an empty string, which the logo test uses for its
// page without a picture. The business name is fixed, so two documents differ only by design, logo
// or row.
AppSettings settingsFor(const QString &design, const QString &logo = {})
{
    AppSettings settings;
    settings.invoiceTheme = design;
    settings.businessName = QStringLiteral("Acme Studio");
    settings.logoBase64 = logo;
    return settings;
}

// Paints a plain rectangle, encodes it as PNG in memory and returns it as base64 text, the form in
// which the settings hold a logo.
QString pngBase64(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // The buffer writes through a pointer to this array, so the array is declared first and
    // outlives it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A device has no file name from which the format could be taken, so it is given here.
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// The text with runs of white space made one blank, so that the columns of a
// line read as words.
QString words(const QString &text)
{
    // Line breaks count as white space too, so an expected phrase may run over the end of a
    // printed line.
    return text.simplified();
}

} // namespace

// Qt Test runs the private slots in the order they are declared and fills the rows of a test from
// the slot of the same name with _data added. Renaming one of a pair without the other leaves
// QFETCH without its data.
class TestInvoicePdf : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void printedFigures_data();
    void printedFigures();
    void designChoice_data();
    void designChoice();
    void longInvoiceContinues_data();
    void longInvoiceContinues();
    void aTallLineStaysInsideTheMargins_data();
    void aTallLineStaysInsideTheMargins();
    void logo_data();
    void logo();
    void colours_data();
    void colours();
    void fileName_data();
    void fileName();
};

// Sixteen cases in four designs make 64 rows. The phrases in present must occur in the collapsed
// text and those in absent must not, so a case can prove that an optional line is left out as well
// as that another is printed.
void TestInvoicePdf::texts_data()
{
    QTest::addColumn<QString>("design");
    QTest::addColumn<Row>("invoice");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // The list below fills this by position, so the order of the fields has to match the order
    // inside its braces.
    struct Case
    {
        const char *name;
        Row invoice;
        QStringList present;
        QStringList absent;
    };
    // The key is taken out of the row altogether; an empty value under the key would be a
    // different input.
    Row noNumber = baseInvoice();
    noNumber.remove(QStringLiteral("invoice_number"));
    Row taxed = baseInvoice();
    // 8.5% of 100.00 is 8.50, and 100.00 + 8.50 - 5.00 gives the expected 103.50. The discount is
    // stored as text on purpose: numeric text must be read as a number.
    taxed[QStringLiteral("tax_rate")] = 8.5;
    taxed[QStringLiteral("discount")] = QStringLiteral("5");
    Row noDue = baseInvoice();
    noDue.remove(QStringLiteral("due_date"));
    Row noCustomer = baseInvoice();
    noCustomer.remove(QStringLiteral("customer_name"));
    noCustomer.remove(QStringLiteral("customer_email"));
    Row paid = baseInvoice();
    paid[QStringLiteral("status")] = QStringLiteral("paid");
    Row noStatus = baseInvoice();
    noStatus.remove(QStringLiteral("status"));
    Row names = baseInvoice();
    // Polish, Greek and Cyrillic letters are read back as text, so it is not enough that the page
    // shows them: the PDF must also map its glyphs to the right characters.
    names[QStringLiteral("customer_name")] = QStringLiteral("Łukasz Żółć");
    names[QStringLiteral("notes")] = QStringLiteral("Ελένη sends regards");
    // The null quantity counts 1, hence the expected 1 x 10.00.
    names[QStringLiteral("items")] = QVariantList{item(QStringLiteral("Дмитрий"), QVariant(), 10)};

    // The page's figures, each rounded to the cent where it is printed.
    Row halfCent = baseInvoice();
    // 1.5 x 0.15 is 0.225 and prints as 0.23. The tax is taken from the rounded line: 12.5% of
    // 0.23 is 0.02875, printed as 0.03, for a total of 0.26. The absent $0.22 is what a line
    // rounded down would show.
    halfCent[QStringLiteral("tax_rate")] = 12.5;
    halfCent[QStringLiteral("items")] = QVariantList{item(QStringLiteral("Stamps"), 1.5, 0.15)};
    Row discounted = baseInvoice();
    // 5 x 183.32 is 916.60, and 12.5% of that is 114.575, a half cent that goes up to 114.58. The
    // total is 916.60 + 114.58 - 2.65 = 1,028.53.
    discounted[QStringLiteral("tax_rate")] = 12.5;
    discounted[QStringLiteral("discount")] = 2.65;
    discounted[QStringLiteral("items")] = QVariantList{item(QStringLiteral("Parts"), 5, 183.32)};

    // Another program's text where a number belongs: the quantity counts 1.
    Row unreadable = baseInvoice();
    // Counted as 0, the quantity would print $0.00, so that text is listed as absent. Tax and
    // discount are 0 here and print no line that could contain it.
    unreadable[QStringLiteral("items")] = QVariantList{item(QStringLiteral("Work"), QStringLiteral("two"), 5)};

    Row withNotes = baseInvoice();
    withNotes[QStringLiteral("notes")] = QStringLiteral("Net 30, thank you");

    const QList<Case> cases{
        {"number", baseInvoice(), {"INV-007", "Subtotal $100.00", "TOTAL $100.00", "Consulting 2 $50.00 $100.00"}, {}},
        {"tax 0 and discount 0", baseInvoice(), {"Subtotal", "TOTAL"}, {"Tax", "Discount"}},
        {"tax 8.5 and discount 5", taxed, {"Tax (8.5%) $8.50", "Discount - $5.00", "TOTAL $103.50"}, {}},
        {"due date", baseInvoice(), {"Issue Date: 2025-03-01", "Due Date: 2025-04-01"}, {}},
        {"no due date", noDue, {"Issue Date: 2025-03-01"}, {"Due Date"}},
        {"customer", baseInvoice(), {"Ada Lovelace", "ada@example.com"}, {}},
        {"no customer", noCustomer, {}, {"Ada", "ada@"}},
        {"paid", paid, {"PAID"}, {"SENT"}},
        {"no status", noStatus, {"DRAFT"}, {}},
        {"names of many scripts", names, {"Łukasz Żółć", "Ελένη sends regards", "Дмитрий 1 $10.00 $10.00"}, {}},
        {"notes", withNotes, {"Notes", "Net 30, thank you"}, {}},
        {"half-cent line", halfCent,
         {"Stamps 1.5 $0.15 $0.23", "Subtotal $0.23", "Tax (12.5%) $0.03", "TOTAL $0.26"}, {"$0.22"}},
        {"half-cent tax", discounted,
         {"Parts 5 $183.32 $916.60", "Tax (12.5%) $114.58", "Discount - $2.65", "TOTAL $1,028.53"}, {"$114.57"}},
        {"unreadable quantity", unreadable, {"Work 1 $5.00 $5.00", "TOTAL $5.00"}, {"$0.00"}},
        {"no notes", baseInvoice(), {}, {"Notes"}},
        {"no number", noNumber, {}, {"INV-"}},
    };
    // The design leads the row name, so a failure shows at once which layout broke. The %s needs a
    // char pointer, which qPrintable provides until the end of the statement.
    for (const QString &design : kDesigns)
        for (const Case &c : cases)
            QTest::addRow("%s, %s", qPrintable(design), c.name) << design << c.invoice << c.present << c.absent;
}

void TestInvoicePdf::texts()
{
    QFETCH(QString, design);
    QFETCH(Row, invoice);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    const PdfFile pdf(invoicePdf(invoice, settingsFor(design)));
    // Each of these short invoices has to fit on one page in each design.
    QCOMPARE(pdf.pages(), 1);
    // Qt writes the page box in whole points.
    QCOMPARE(pdf.pageSize(), QStringLiteral("595 x 842 pts (A4)"));
    const QString spaced = words(pdf.text());
    // Letter spacing may set the caption's letters apart; it reads all the same.
    QVERIFY2(QString(spaced).remove(QLatin1Char(' ')).contains(QLatin1String("BILLTO")), qPrintable(spaced));
    for (const QString &expected : present)
        QVERIFY2(spaced.contains(expected), qPrintable(expected + QStringLiteral(" missing in: ") + spaced));
    for (const QString &unexpected : absent)
        QVERIFY2(!spaced.contains(unexpected), qPrintable(unexpected + QStringLiteral(" found in: ") + spaced));

    // The heading: "#" and the number, or "#" alone; "Invoice #" in the minimal design.
    const QString number = invoice.value(QStringLiteral("invoice_number")).toString();
    // If the row has no number, the number is an empty string and the same pattern looks for the
    // bare heading.
    const QString heading = design == QLatin1String("minimal") ? QStringLiteral("Invoice #") : QStringLiteral("#");
    // White space or an end of the text is required on both sides, so #INV-007 does not match
    // inside a longer word, and the bare # fails if anything follows it directly. The escape keeps
    // characters of the number from acting as pattern operators.
    const QRegularExpression headingLine(QStringLiteral("(^|\\s)") + QRegularExpression::escape(heading + number)
                                         + QStringLiteral("(\\s|$)"));
    QVERIFY2(headingLine.match(spaced).hasMatch(), qPrintable(spaced));
}

// A row carries the position of a case and not the case itself, so PrintedInvoice need not be
// known to the meta-type system. The test fetches the list again and takes the same position,
// which holds only while printedInvoices returns the same cases in the same order on each call.
void TestInvoicePdf::printedFigures_data()
{
    QTest::addColumn<QString>("design");
    QTest::addColumn<int>("index");
    const QList<PrintedInvoice> cases = printedInvoices();
    // Qt Test checks a streamed value against the type of its column, so the qsizetype index is
    // cast to the int declared above.
    for (const QString &design : kDesigns)
        for (qsizetype i = 0; i < cases.size(); ++i)
            QTest::addRow("%s, %s", qPrintable(design), cases.at(i).name) << design << int(i);
}

// Every design prints the figures of the invoice page, to the cent.
void TestInvoicePdf::printedFigures()
{
    QFETCH(QString, design);
    QFETCH(int, index);
    // The list is a temporary that ends with this statement, so the case is copied out of it.
    const PrintedInvoice c = printedInvoices().at(index);
    Row invoice = baseInvoice();
    invoice[QStringLiteral("items")] = c.items;
    invoice[QStringLiteral("tax_rate")] = c.taxRate;
    invoice[QStringLiteral("discount")] = c.discount;
    const QString printed = words(PdfFile(invoicePdf(invoice, settingsFor(design))).text());
    for (const QString &figure : pdfTexts(c))
        QVERIFY2(printed.contains(figure), qPrintable(figure + QStringLiteral(" missing in: ") + printed));
    // Compared in both directions: a case with a tax label must print the tax line, and one with
    // an empty label must not. The discount below follows the same rule.
    QCOMPARE(printed.contains(QLatin1String("Tax (")), !c.taxLabel.isEmpty());
    QCOMPARE(printed.contains(QLatin1String("Discount")), !c.discountAmount.isEmpty());
}

// The four known names stand for themselves, while an unknown or empty stored name falls back to
// classic.
void TestInvoicePdf::designChoice_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("printed");
    QTest::newRow("classic") << "classic" << "classic";
    QTest::newRow("modern") << "modern" << "modern";
    QTest::newRow("minimal") << "minimal" << "minimal";
    QTest::newRow("bold") << "bold" << "bold";
    QTest::newRow("unknown") << "foo" << "classic";
    QTest::newRow("empty") << "" << "classic";
}

void TestInvoicePdf::designChoice()
{
    QFETCH(QString, stored);
    QFETCH(QString, printed);
    const PdfFile pdf(invoicePdf(baseInvoice(), settingsFor(stored)));
    // The design is recognised from the finished document alone, so the check does not depend on
    // the settings passed in.
    QCOMPARE(pdfDesign(pdf), printed);
}

void TestInvoicePdf::longInvoiceContinues_data()
{
    QTest::addColumn<QString>("design");
    for (const QString &design : kDesigns)
        QTest::newRow(qPrintable(design)) << design;
}

// Sixty items do not fit on one page in any of the designs. Item i costs i dollars, so the total
// is 60 x 61 / 2 = 1,830.00, and the notes are there to show what follows the table.
void TestInvoicePdf::longInvoiceContinues()
{
    QFETCH(QString, design);
    Row invoice = baseInvoice();
    QVariantList items;
    for (int i = 1; i <= 60; ++i)
        items.append(item(QStringLiteral("Line item number %1").arg(i), 1, i));
    invoice[QStringLiteral("items")] = items;
    invoice[QStringLiteral("notes")] = QStringLiteral("Closing words");

    const PdfFile pdf(invoicePdf(invoice, settingsFor(design)));
    QVERIFY2(pdf.pages() > 1, qPrintable(QString::number(pdf.pages())));
    const QString text = words(pdf.text());
    for (int i = 1; i <= 60; ++i) {
        // The blank at the end closes the number: without it, item 1 would also be counted in
        // items 10 to 19.
        const QString line = QStringLiteral("Line item number %1 ").arg(i);
        QCOMPARE(text.count(line), 1);
    }
    // The header on every page, the band on the first only.
    QCOMPARE(text.count(QLatin1String("Description Qty Unit Price Total")), pdf.pages());
    QCOMPARE(text.count(QLatin1String("BILL")), 1);
    // The counts above have already proved that row 60 is present, so this is not negative. A
    // missing total or note gives -1 and fails the comparisons below.
    const qsizetype lastRow = text.indexOf(QLatin1String("Line item number 60 "));
    QVERIFY(text.indexOf(QLatin1String("TOTAL $1,830.00")) > lastRow);
    QVERIFY(text.indexOf(QLatin1String("Closing words")) > lastRow);
    if (design == QLatin1String("modern") || design == QLatin1String("bold")) {
        // At 18 dpi the 8 pixel corner is 32 points wide, inside the 40 point margin. Table text
        // does not reach it, so only a band drawn again on page 2 would colour it.
        const QColor band = design == QLatin1String("modern") ? QColor(0x1565C0) : QColor(0x1A1A2E);
        QCOMPARE(pixelsNear(pdf.render(2, 18).copy(0, 0, 8, 8), band), 0);
    }
}

void TestInvoicePdf::aTallLineStaysInsideTheMargins_data()
{
    QTest::addColumn<QString>("design");
    for (const QString &design : kDesigns)
        QTest::newRow(qPrintable(design)) << design;
}

// A line whose description is taller than a page goes on over the next page
// below the header again; no word lies outside the content box of its page
// (the band of the modern and bold designs stands above it on the first).
void TestInvoicePdf::aTallLineStaysInsideTheMargins()
{
    QFETCH(QString, design);
    // The numbered rows make a lost, repeated or misplaced one visible across the page break. The
    // short items on either side show that the table goes on normally around the tall one.
    QStringList description;
    for (int i = 1; i <= 60; ++i)
        description << QStringLiteral("Row%1 of the description").arg(i);
    Row invoice = baseInvoice();
    invoice[QStringLiteral("items")] = QVariantList{item(QStringLiteral("Before"), 1, 1),
                                                    item(description.join(u'\n'), 1, 2), item(QStringLiteral("After"), 1, 3)};
    const PdfFile pdf(invoicePdf(invoice, settingsFor(design)));
    QVERIFY2(pdf.pages() >= 2, qPrintable(QString::number(pdf.pages())));

    // In points: on A4 the content box runs from 40 to 555 across and from 40 to 802 down.
    constexpr double kInset = 40;
    constexpr double kSlack = 0.5;
    const QSizeF a4(595, 842);
    const bool band = design == QLatin1String("modern") || design == QLatin1String("bold");
    QStringList seen;
    int headers = 0;
    for (const PdfFile::Word &word : pdf.words()) {
        // Only the upper edge moves, and only on the first page of the two designs with a band;
        // the other three edges stay in force there.
        const double top = word.page == 1 && band ? 0 : kInset;
        const QRectF content(QPointF(kInset, top), QPointF(a4.width() - kInset, a4.height() - kInset));
        // Half a point on each side absorbs rounding in the reported word boxes without letting a
        // misplaced word through.
        QVERIFY2(content.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(word.box),
                 qPrintable(QStringLiteral("\"%1\" on page %2 at %3, %4 - %5, %6")
                                .arg(word.text)
                                .arg(word.page)
                                .arg(word.box.left())
                                .arg(word.box.top())
                                .arg(word.box.right())
                                .arg(word.box.bottom())));
        // Each description row has exactly one word starting with Row, so the list gets one entry
        // per printed row, in the order the words are read.
        if (word.text.startsWith(QLatin1String("Row")))
            seen << word.text;
        // Qty occurs in the table header and in none of the item texts, so it counts the headers.
        if (word.text == QLatin1String("Qty"))
            ++headers;
    }
    // Each line of the description once, in order, and the header on every page.
    QCOMPARE(seen.size(), 60);
    for (int i = 0; i < 60; ++i)
        QCOMPARE(seen.at(i), QStringLiteral("Row%1").arg(i + 1));
    QCOMPARE(headers, pdf.pages());
    const QString text = words(pdf.text());
    // Row60 is known to be present from the loop above, and a missing After line gives -1 and
    // fails. The total is 1 + 2 + 3.
    QVERIFY(text.indexOf(QLatin1String("After 1 $3.00 $3.00")) > text.indexOf(QLatin1String("Row60")));
    QVERIFY(text.contains(QLatin1String("TOTAL $6.00")));
}

// The last column is the number of pictures expected in the PDF. The two bad logos fail at
// different stages: one is not base64 at all, the other decodes properly but to the word hello,
// which is no picture.
void TestInvoicePdf::logo_data()
{
    QTest::addColumn<QString>("design");
    QTest::addColumn<QString>("logo");
    QTest::addColumn<int>("images");
    for (const QString &design : kDesigns) {
        QTest::addRow("%s, logo", qPrintable(design)) << design << pngBase64(QSize(400, 100), Qt::red) << 1;
        // Unpacked at 4 bytes a pixel this is 48,000,000 bytes, against the limit of 204,800 for
        // the whole document in the test.
        QTest::addRow("%s, large logo", qPrintable(design)) << design << pngBase64(QSize(4000, 3000), Qt::red) << 1;
        QTest::addRow("%s, not base64", qPrintable(design)) << design << QStringLiteral("%%%not base64%%%") << 0;
        QTest::addRow("%s, not an image", qPrintable(design))
            << design << QString::fromLatin1(QByteArray("hello").toBase64()) << 0;
    }
}

void TestInvoicePdf::logo()
{
    QFETCH(QString, design);
    QFETCH(QString, logo);
    QFETCH(int, images);
    // The raw bytes are kept beside the parsed file because the size check needs them.
    const QByteArray bytes = invoicePdf(baseInvoice(), settingsFor(design, logo));
    const PdfFile pdf(bytes);
    QCOMPARE(pdf.images(), images);
    QCOMPARE(pdf.pages(), 1);
    // A large logo is scaled down to what its box shows at print resolution.
    QVERIFY2(bytes.size() < 200 * 1024, qPrintable(QString::number(bytes.size())));
    // A logo that does not decode leaves no gap: the page reads as without one.
    if (images == 0) {
        // The two pages are compared pixel by pixel, so space kept free for the failed logo would
        // shift the content and show up.
        const PdfFile plain(invoicePdf(baseInvoice(), settingsFor(design)));
        QCOMPARE(pdf.render(1, 36), plain.render(1, 36));
    }
}

// The last column is a lower bound, on a page of about 595 x 842 or 500,000 pixels. A band has to
// cover at least 20,000 of them, some 4%, while the modern design is asked for only 5 because its
// status shows as coloured letters.
void TestInvoicePdf::colours_data()
{
    QTest::addColumn<QString>("design");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("atLeast");
    // A filled badge covers some hundred pixels at 72 dpi; letters in the colour far fewer.
    QTest::newRow("classic paid") << "classic" << "paid" << QColor(0x43A047) << 200;
    QTest::newRow("bold paid") << "bold" << "paid" << QColor(0x43A047) << 200;
    QTest::newRow("modern paid") << "modern" << "paid" << QColor(0x43A047) << 5;
    // The empty string stands for a row without a status key, which has to look like a draft.
    QTest::newRow("classic draft") << "classic" << "" << QColor(0xFB8C00) << 200;
    QTest::newRow("modern band") << "modern" << "paid" << QColor(0x1565C0) << 20000;
    QTest::newRow("bold band") << "bold" << "paid" << QColor(0x1A1A2E) << 20000;
}

void TestInvoicePdf::colours()
{
    QFETCH(QString, design);
    QFETCH(QString, status);
    QFETCH(QColor, colour);
    QFETCH(int, atLeast);
    Row invoice = baseInvoice();
    if (status.isEmpty())
        invoice.remove(QStringLiteral("status"));
    else
        invoice[QStringLiteral("status")] = status;
    // At 72 dpi one pixel is one point, so the bounds can be read as areas in square points.
    const QImage page = PdfFile(invoicePdf(invoice, settingsFor(design))).render(1, 72);
    const int found = pixelsNear(page, colour, 6);
    QVERIFY2(found >= atLeast, qPrintable(QString::number(found)));
}

// Each unsuitable character becomes one underscore, and neighbours are not merged: the six between
// a and b in the last row give six. Dots are kept, so the two dots and a backslash before x become
// .._x, with no separator left.
void TestInvoicePdf::fileName_data()
{
    QTest::addColumn<QVariant>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QVariant(QStringLiteral("INV-004")) << "Invoice_INV-004.pdf";
    // The test stores this as a null value under the key, and the name then ends right after the
    // prefix.
    QTest::newRow("none") << QVariant() << "Invoice_.pdf";
    QTest::newRow("slashes") << QVariant(QStringLiteral("INV/2024/01")) << "Invoice_INV_2024_01.pdf";
    QTest::newRow("back to the parent") << QVariant(QStringLiteral("..\\x")) << "Invoice_.._x.pdf";
    QTest::newRow("Windows") << QVariant(QStringLiteral("A:B*C")) << "Invoice_A_B_C.pdf";
    QTest::newRow("others") << QVariant(QStringLiteral("a?\"<>|\tb\x7f")) << "Invoice_a______b_.pdf";
}

void TestInvoicePdf::fileName()
{
    QFETCH(QVariant, number);
    QFETCH(QString, name);
    Row invoice = baseInvoice();
    invoice[QStringLiteral("invoice_number")] = number;
    QCOMPARE(invoicePdfFileName(invoice), name);
    // The document keeps the number as typed.
    if (number.toString().contains(QLatin1Char('/'))) {
        const QString text = PdfFile(invoicePdf(invoice, settingsFor(QStringLiteral("classic")))).text();
        QVERIFY(text.contains(number.toString()));
    }
}

// The class is declared in a source file, so the moc output for its Q_OBJECT has to be included
// here, after the declaration; otherwise its meta-object would be undefined at link time.
VORMELD_TEST_MAIN(TestInvoicePdf)
#include "tst_invoice_pdf.moc"
