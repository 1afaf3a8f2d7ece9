// The totals and texts of a stored invoice, the status look, and the amount
// fields' input filter.

#include "features/invoices/invoice_status.h"
#include "features/invoices/number_entry.h"
#include "ui/widgets/icons.h"

#include <QLineEdit>
#include <QTest>

using namespace vormeld;

namespace {

Row item(const QVariant &quantity, const QVariant &price)
{
    return {{"description", "Work"}, {"quantity", quantity}, {"unit_price", price}};
}

} // namespace

class TestInvoiceTotals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedTotals_data()
    {
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<QVariant>("taxRate");
        QTest::addColumn<QVariant>("discount");
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("total");
        const QVariant none;
        QTest::newRow("no items, a discount") << QVariantList{} << QVariant(10) << QVariant(5) << 0.0 << 0.0 << -5.0;
        QTest::newRow("null quantity counts 1")
            << QVariantList{item(none, 10)} << QVariant(0) << QVariant(0) << 10.0 << 0.0 << 10.0;
        QTest::newRow("text values are read")
            << QVariantList{item("2", "2.5"), item("x", 3)} << QVariant("8.5") << QVariant("1") << 8.0 << 0.68 << 7.68;
        QTest::newRow("tax 12.5") << QVariantList{item(1, 100)} << QVariant(12.5) << none << 100.0 << 12.5 << 112.5;
        QTest::newRow("missing price and rate") << QVariantList{item(3, none)} << none << QVariant("?") << 0.0 << 0.0
                                                << 0.0;
        QTest::newRow("negative discount still subtracted")
            << QVariantList{item(1, 10)} << QVariant(-10) << QVariant(-2) << 10.0 << -1.0 << 11.0;
    }

    void storedTotals()
    {
        QFETCH(QVariantList, items);
        QFETCH(QVariant, taxRate);
        QFETCH(QVariant, discount);
        QFETCH(double, subtotal);
        QFETCH(double, tax);
        QFETCH(double, total);
        const InvoiceTotals totals = storedInvoiceTotals({{"items", items}, {"tax_rate", taxRate}, {"discount", discount}});
        QCOMPARE(totals.subtotal, subtotal);
        QVERIFY(qFuzzyCompare(1 + totals.taxAmount, 1 + tax));
        QVERIFY(qFuzzyCompare(1 + totals.total, 1 + total));
    }

    void texts_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("taxLabel");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("quantityText");
        QTest::newRow("whole") << 8.0 << "Tax (8%)" << 2.0 << "2";
        QTest::newRow("one decimal") << 8.5 << "Tax (8.5%)" << 1.5 << "1.5";
        QTest::newRow("two decimals") << 12.25 << "Tax (12.3%)" << 0.1 << "0.1";
        QTest::newRow("zero") << 0.0 << "Tax (0%)" << 0.0 << "0";
    }

    void texts()
    {
        QFETCH(double, rate);
        QFETCH(QString, taxLabel);
        QFETCH(double, quantity);
        QFETCH(QString, quantityText);
        QCOMPARE(vormeld::taxLabel(rate), taxLabel);
        QCOMPARE(vormeld::quantityText(quantity), quantityText);
    }

    void statusLook_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("icon");
        QTest::newRow("paid") << QVariant("paid") << "paid" << QColor(0x4CAF50) << int(icons::AppIcon::CheckCircle);
        QTest::newRow("sent") << QVariant("sent") << "sent" << QColor(0x2196F3) << int(icons::AppIcon::Send);
        QTest::newRow("overdue") << QVariant("overdue") << "overdue" << QColor(0xF44336) << int(icons::AppIcon::Warning);
        QTest::newRow("cancelled") << QVariant("cancelled") << "cancelled" << QColor(0x9E9E9E)
                                   << int(icons::AppIcon::Cancel);
        QTest::newRow("missing is a draft") << QVariant() << "draft" << QColor(0xFF9800) << int(icons::AppIcon::EditNote);
        QTest::newRow("unknown kept, looks like a draft")
            << QVariant("on hold") << "on hold" << QColor(0xFF9800) << int(icons::AppIcon::EditNote);
    }

    void statusLook()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, status);
        QFETCH(QColor, color);
        QFETCH(int, icon);
        const Row row = stored.isNull() ? Row{} : Row{{"status", stored}};
        QCOMPARE(invoiceStatus(row), status);
        QCOMPARE(invoiceStatusColor(status), color);
        QCOMPARE(int(invoiceStatusIcon(status)), icon);
    }

    void inputFilterKeepsTheLongestNumber_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        QTest::newRow("two points") << "1.2.3" << "1.2";
        QTest::newRow("a sign") << "-5" << "";
        QTest::newRow("a comma") << "1,5" << "1";
        QTest::newRow("a letter") << "12a3" << "12";
        QTest::newRow("lone point") << "." << ".";
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("٣4") << "";
    }

    void inputFilterKeepsTheLongestNumber()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        QLineEdit field;
        field.setValidator(new DecimalFilter(&field));
        field.insert(pasted);
        QCOMPARE(field.text(), kept);
        QCOMPARE(decimalPrefix(pasted), kept);
        // An empty text or a lone point does not read as a number.
        QCOMPARE(readDecimal(kept).has_value(), !kept.isEmpty() && kept != QLatin1String("."));
    }
};

QTEST_MAIN(TestInvoiceTotals)
#include "tst_invoice_totals.moc"
