// The totals and texts of a stored invoice, the status look, and the amount
// fields' input filter.

#include "features/invoices/invoice_status.h"
#include "features/invoices/number_entry.h"
#include "platform/format/money_format.h"
#include "ui/widgets/icons.h"
#include "support/test_main.h"

#include <QLineEdit>
#include <QTest>

using namespace vormeld;

namespace {

// Feeds items, a tax rate and a discount to the invoice arithmetic and compares the figures that
// come out, then checks the printed labels, the look of a status and the filter of the amount
// fields. workItem builds one item whose quantity and price may be a number, a text or null, so
// that the reading of each can be tried. The table in storedTotals_data serves two tests, the
// stored totals and the summaries' total, which have to agree. Expected amounts are formatted
// strings, so rounding, grouping and the place of the sign are checked together.
Row workItem(const QVariant &quantity, const QVariant &price)
{
    return {{"description", "Work"}, {"quantity", quantity}, {"unit_price", price}};
}

} // namespace

class TestInvoiceTotals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every figure is the printed one: each line rounded half away from zero to
    // cents, the subtotal their sum, the tax rounded once, and the total
    // subtotal + tax - discount, so the printed figures add up.
    void storedTotals_data()
    {
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<QVariant>("taxRate");
        QTest::addColumn<QVariant>("discount");
        // One text per item, in the order of the items.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("subtotal");
        QTest::addColumn<QString>("tax");
        QTest::addColumn<QString>("total");
        // Stands for a column without a value. A missing quantity counts 1, while a missing price,
        // tax rate or discount counts 0.
        const QVariant none;
        // The total is not held at zero: without lines only the discount is left, 0 - 5.00 =
        // -5.00.
        QTest::newRow("no items, a discount")
            << QVariantList{} << QVariant(10) << QVariant(5) << QStringList{} << "$0.00" << "$0.00" << "-$5.00";
        QTest::newRow("null quantity counts 1") << QVariantList{workItem(none, 10)} << QVariant(0) << QVariant(0)
                                                << QStringList{"$10.00"} << "$10.00" << "$0.00" << "$10.00";
        // The quantity x is no number and counts 1, so the lines are 2 x 2.5 and 1 x 3. The tax is
        // 8.5% of 8.00 = 0.68, and 8.68 - 1.00 = 7.68.
        QTest::newRow("text values are read")
            << QVariantList{workItem("2", "2.5"), workItem("x", 3)} << QVariant("8.5") << QVariant("1")
            << QStringList{"$5.00", "$3.00"} << "$8.00" << "$0.68" << "$7.68";
        QTest::newRow("tax 12.5") << QVariantList{workItem(1, 100)} << QVariant(12.5) << none << QStringList{"$100.00"}
                                  << "$100.00" << "$12.50" << "$112.50";
        // The discount is a text that does not read as a number, and it counts 0.
        QTest::newRow("missing price and rate") << QVariantList{workItem(3, none)} << none << QVariant("?")
                                                << QStringList{"$0.00"} << "$0.00" << "$0.00" << "$0.00";
        // 10.00 - 1.00 - (-2.00) = 11.00: a negative rate lowers the total, a negative discount
        // raises it.
        QTest::newRow("negative discount still subtracted")
            << QVariantList{workItem(1, 10)} << QVariant(-10) << QVariant(-2) << QStringList{"$10.00"} << "$10.00"
            << "-$1.00" << "$11.00";
        QTest::newRow("half-cent line") << QVariantList{workItem(1.5, 0.15)} << QVariant(12.5) << none
                                        << QStringList{"$0.23"} << "$0.23" << "$0.03" << "$0.26";
        QTest::newRow("half-cent tax and a discount")
            << QVariantList{workItem(5, 183.32)} << QVariant(12.5) << QVariant(2.65) << QStringList{"$916.60"}
            << "$916.60" << "$114.58" << "$1,028.53";
        // 15% of 33.30 is exactly 4.995 and goes up to 5.00. Neither 33.30 nor 0.15 has an exact
        // binary form, so arithmetic in doubles could land on either side of the half cent.
        QTest::newRow("tax 4.995") << QVariantList{workItem(1, 33.30)} << QVariant(15) << none << QStringList{"$33.30"}
                                   << "$33.30" << "$5.00" << "$38.30";
        // 7.9% of 9.27 is 0.73233, printed as 0.73, and the total comes to an even 10.00 that must
        // keep its two zeros.
        QTest::newRow("ten dollars") << QVariantList{workItem(1, 9.27)} << QVariant(7.9) << none << QStringList{"$9.27"}
                                     << "$9.27" << "$0.73" << "$10.00";
        QTest::newRow("0.1 + 0.2") << QVariantList{workItem(1, 0.1), workItem(1, 0.2)} << QVariant(50) << none
                                   << QStringList{"$0.10", "$0.20"} << "$0.30" << "$0.15" << "$0.45";
        QTest::newRow("1.005 quantity") << QVariantList{workItem(1.005, 10)} << none << none << QStringList{"$10.05"}
                                        << "$10.05" << "$0.00" << "$10.05";
        // The unit price keeps its third decimal: 2 × 1.005 is 2.01, not 2 × 1.01.
        QTest::newRow("1.005 price kept exact") << QVariantList{workItem(2, 1.005)} << none << none
                                                << QStringList{"$2.01"} << "$2.01" << "$0.00" << "$2.01";
        // The third line is 0.375 and prints as 0.38. The tax comes from the sum of the rounded
        // lines: 8.875% of 215.34 is 19.111425, so 19.11.
        QTest::newRow("sub-cent prices") << QVariantList{workItem(1000, 0.155), workItem(40, 1.499), workItem(3, 0.125)}
                                         << QVariant(8.875) << none << QStringList{"$155.00", "$59.96", "$0.38"}
                                         << "$215.34" << "$19.11" << "$234.45";
        // 3 x 0.3333 is 0.9999, which rounds to 1.00; a price cut to cents first would give 0.99.
        QTest::newRow("text price with four decimals") << QVariantList{workItem("3", "0.3333")} << none << none
                                                       << QStringList{"$1.00"} << "$1.00" << "$0.00" << "$1.00";
        // Shows that lines are rounded before they are added: 2.675 and 24.075 become 2.68 and
        // 24.08, together 26.76, where adding first would give 26.75. The tax of 2.676 then prints
        // as 2.68.
        QTest::newRow("2.675 line and tax") << QVariantList{workItem(2.5, 1.07), workItem(1, 24.075)} << QVariant(10) << none
                                            << QStringList{"$2.68", "$24.08"} << "$26.76" << "$2.68" << "$29.44";
        QTest::newRow("discount above the subtotal") << QVariantList{workItem(1, 10)} << QVariant(0) << QVariant(25)
                                                     << QStringList{"$10.00"} << "$10.00" << "$0.00" << "-$15.00";
        // The total is 1,124,999,998,875 cents, more than a 32-bit integer can hold.
        QTest::newRow("9,999,999.99 x 1,000")
            << QVariantList{workItem(1000, 9999999.99)} << QVariant(12.5) << none << QStringList{"$9,999,999,990.00"}
            << "$9,999,999,990.00" << "$1,249,999,998.75" << "$11,249,999,988.75";
        // 2.125 x 3.99 is 8.47875, so 8.48; 8% of that is 0.6784, so 0.68.
        QTest::newRow("three-decimal quantity") << QVariantList{workItem(2.125, 3.99)} << QVariant(8) << none
                                                << QStringList{"$8.48"} << "$8.48" << "$0.68" << "$9.16";
        QTest::newRow("zero rate") << QVariantList{workItem(3, 19.99)} << QVariant(0) << QVariant(0)
                                   << QStringList{"$59.97"} << "$59.97" << "$0.00" << "$59.97";
        // Integers arrive in another QVariant type than the doubles above and must be read alike:
        // 21.00 + 1.05 - 1.00 = 21.05.
        QTest::newRow("integer columns") << QVariantList{workItem(qlonglong(3), qlonglong(7))} << QVariant(qlonglong(5))
                                         << QVariant(qlonglong(1)) << QStringList{"$21.00"} << "$21.00" << "$1.05"
                                         << "$21.05";
    }

    void storedTotals()
    {
        QFETCH(QVariantList, items);
        QFETCH(QVariant, taxRate);
        QFETCH(QVariant, discount);
        QFETCH(QStringList, lines);
        QFETCH(QString, subtotal);
        QFETCH(QString, tax);
        QFETCH(QString, total);
        const InvoiceTotals totals = storedInvoiceTotals({{"items", items}, {"tax_rate", taxRate}, {"discount", discount}});
        QStringList shownLines;
        // Has to start at zero: the case without items adds nothing and still compares the sum
        // with the subtotal.
        Money sumOfLines;
        for (const InvoiceLine &line : storedInvoiceLines(items)) {
            shownLines << formatMoney(line.amount());
            sumOfLines += line.amount();
        }
        QCOMPARE(shownLines, lines);
        QCOMPARE(formatMoney(totals.subtotal), subtotal);
        QCOMPARE(formatMoney(totals.taxAmount), tax);
        QCOMPARE(formatMoney(totals.total), total);
        // The printed figures add up to the cent.
        QCOMPARE(totals.subtotal.cents(), sumOfLines.cents());
        // Whole cents are compared here, so no formatting can hide a difference, and the equation
        // must hold for negative totals too.
        QCOMPARE(totals.total.cents(), (totals.subtotal + totals.taxAmount - totals.discount).cents());
    }

    // The summaries' total of one invoice is the page's total (given its values).
    void summaryTotalIsThePagesTotal_data()
    {
        // Qt Test finds a data function by the name of its test, so this one passes on to the
        // shared table. A case added there runs in both tests.
        storedTotals_data();
    }
    void summaryTotalIsThePagesTotal()
    {
        QFETCH(QVariantList, items);
        QFETCH(QVariant, taxRate);
        QFETCH(QVariant, discount);
        QFETCH(QString, total);
        // Only rows of numbers reach the summaries (a text throws there).
        const auto numeric = [](const QVariant &v) { return v.isNull() || v.typeId() != QMetaType::QString; };
        // QSKIP leaves only the current data row and the others still run. A null rate or discount
        // passes, since it counts 0 here as on the page.
        if (!numeric(taxRate) || !numeric(discount))
            QSKIP("a text value");
        QList<Row> rows;
        for (const QVariant &entry : items) {
            const Row row = entry.toMap();
            if (!numeric(row.value("quantity")) || !numeric(row.value("unit_price")) || row.value("quantity").isNull())
                QSKIP("a text or missing quantity (counted 1 on the page, 0 in the summaries)");
            rows << row;
        }
        // The summaries take the rate and the discount in one row and the items as rows of their
        // own, so there is no items key here.
        const Row invoice{{"tax_rate", taxRate}, {"discount", discount}};
        QCOMPARE(formatMoney(summaryInvoiceTotal(invoice, rows)), total);
    }

    // The printed rate is the rate charged, and the unit price is printed with
    // the decimals it was stored with, at least two.
    void texts_data()
    {
        // Each row holds three unrelated pairs of a value and its expected text: rate, quantity
        // and unit price.
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("taxLabel");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("quantityText");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("priceText");
        QTest::newRow("whole") << 8.0 << "Tax (8%)" << 2.0 << "2" << 19.99 << "$19.99";
        QTest::newRow("one decimal") << 8.5 << "Tax (8.5%)" << 1.5 << "1.5" << 0.5 << "$0.50";
        QTest::newRow("two decimals") << 12.25 << "Tax (12.25%)" << 0.1 << "0.1" << 1250.0 << "$1,250.00";
        QTest::newRow("zero") << 0.0 << "Tax (0%)" << 0.0 << "0" << 0.0 << "$0.00";
        // Further decimals are kept and missing ones filled up: 0.155 stays $0.155, while the 0.5
        // above becomes $0.50. Rates and quantities get no such filling.
        QTest::newRow("three decimals") << 8.875 << "Tax (8.875%)" << 2.125 << "2.125" << 0.155 << "$0.155";
        QTest::newRow("7.25") << 7.25 << "Tax (7.25%)" << 1000.0 << "1000" << 1234.5678 << "$1,234.5678";
        QTest::newRow("negative price") << 7.9 << "Tax (7.9%)" << 3.0 << "3" << -2.5 << "-$2.50";
        QTest::newRow("tiny price") << 0.001 << "Tax (0.001%)" << 1.0 << "1" << 0.0001 << "$0.0001";
    }

    void texts()
    {
        QFETCH(double, rate);
        QFETCH(QString, taxLabel);
        QFETCH(double, quantity);
        QFETCH(QString, quantityText);
        // The fetched variables have the names of the functions under test and hide them, so the
        // calls need the namespace in front.
        QCOMPARE(vormeld::taxLabel(Decimal::fromDouble(rate).value()), taxLabel);
        QCOMPARE(vormeld::quantityText(Decimal::fromDouble(quantity).value()), quantityText);
        QFETCH(double, price);
        QFETCH(QString, priceText);
        QCOMPARE(formatUnitPrice(Decimal::fromDouble(price).value()), priceText);
    }

    // The icon travels as an int, which needs no meta-type of its own, and the test casts its
    // result in the same way.
    void statusLook_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("icon");
        // These colours are not those of the PDF: paid is 0x4CAF50 here, while the PDF tests look
        // for 0x43A047.
        QTest::newRow("paid") << QVariant("paid") << "paid" << QColor(0x4CAF50) << int(icons::AppIcon::CheckCircle);
        QTest::newRow("sent") << QVariant("sent") << "sent" << QColor(0x2196F3) << int(icons::AppIcon::Send);
        QTest::newRow("overdue") << QVariant("overdue") << "overdue" << QColor(0xF44336) << int(icons::AppIcon::Warning);
        QTest::newRow("cancelled") << QVariant("cancelled") << "cancelled" << QColor(0x9E9E9E)
                                   << int(icons::AppIcon::Cancel);
        QTest::newRow("missing is a draft") << QVariant() << "draft" << QColor(0xFF9800) << int(icons::AppIcon::EditNote);
        // An unknown status keeps its own text and takes only the colour and icon of a draft; a
        // missing one becomes draft in name as well.
        QTest::newRow("unknown kept, looks like a draft")
            << QVariant("on hold") << "on hold" << QColor(0xFF9800) << int(icons::AppIcon::EditNote);
    }

    void statusLook()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, status);
        QFETCH(QColor, color);
        QFETCH(int, icon);
        // A null in the table means a row without the status key, not a key holding null.
        const Row row = stored.isNull() ? Row{} : Row{{"status", stored}};
        QCOMPARE(invoiceStatus(row), status);
        // Colour and icon are looked up by the resolved status, so the missing one is asked for as
        // draft.
        QCOMPARE(invoiceStatusColor(status), color);
        QCOMPARE(int(invoiceStatusIcon(status)), icon);
    }

    // Only the beginning of the text counts. The filter stops at the first character that cannot
    // continue a number and drops the rest, so 12a3 gives 12, not 123, and a leading minus leaves
    // nothing.
    void inputFilterKeepsTheLongestNumber_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        QTest::newRow("two points") << "1.2.3" << "1.2";
        QTest::newRow("a sign") << "-5" << "";
        QTest::newRow("a comma") << "1,5" << "1";
        QTest::newRow("a letter") << "12a3" << "12";
        // Kept because a fraction can begin with it, although it is not yet a number.
        QTest::newRow("lone point") << "." << ".";
        // The first character is a digit in Unicode but not in ASCII, so it stops the filter at
        // once and the 4 behind it is lost too.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("٣4") << "";
    }

    void inputFilterKeepsTheLongestNumber()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        QLineEdit field;
        // setValidator does not take ownership; the field deletes the filter because it is passed
        // as the parent.
        field.setValidator(new DecimalFilter(&field));
        // insert runs the validator, whereas setText would put the text in unchecked.
        field.insert(pasted);
        QCOMPARE(field.text(), kept);
        // The plain function and the filter in the field have to cut the text at the same place.
        QCOMPARE(decimalPrefix(pasted), kept);
        // An empty text or a lone point does not read as a number.
        QCOMPARE(readDecimal(kept).has_value(), !kept.isEmpty() && kept != QLatin1String("."));
    }
};

// As the class with Q_OBJECT is defined in this source file, its moc output is included after it.
VORMELD_TEST_MAIN(TestInvoiceTotals)
#include "tst_invoice_totals.moc"
