/*
 * Runs From lines and date texts through the mail text helpers and compares the results row by
 * row, without a window or backend. Each From line goes through three functions, for the name, the
 * label and the initial, so a row shows how they fall back together. Each date text goes through
 * readMailDate, which may return nothing, and then through parseMailDate, which has to give the
 * same instant or else the current time passed to it.
 */
#include "features/mail/mail_text.h"
#include "support/test_main.h"

#include <QtTest>

using namespace vormeld;

class TstMailText : public QObject
{
    Q_OBJECT

private slots:
    void sender_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("initial");
        QTest::newRow("name and address") << "ann lee <ann@example.com>" << "ann lee" << "ann lee" << "A";
        QTest::newRow("blanks around the name") << "  Bob  <b@x.io>" << "Bob" << "Bob" << "B";
        // With nothing before the bracket the name is empty, so the label falls back to the whole
        // text, brackets included, and the initial to "?".
        QTest::newRow("address only, bracketed") << "<ann@example.com>" << "" << "<ann@example.com>" << "?";
        QTest::newRow("bare address") << "ann@example.com" << "ann@example.com" << "ann@example.com" << "A";
        // The name ends at the first "<", so "<b>" is not part of it.
        QTest::newRow("second bracket") << "A <b> <c@d.e>" << "A" << "A" << "A";
        QTest::newRow("empty") << "" << "" << "" << "?";
        QTest::newRow("non-Latin name") << "émile <e@x.fr>" << "émile" << "émile" << "É";
    }
    void sender()
    {
        QFETCH(QString, from);
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(QString, initial);
        QCOMPARE(senderDisplayName(from), name);
        QCOMPARE(senderLabel(from), label);
        QCOMPARE(senderInitial(from), initial);
    }

    void mailDates_data()
    {
        // Most readable rows are this one instant written differently: 11:15 at +01:00, 05:15 at
        // -0500 and 15:45 at +0530 are all 10:15 UTC.
        const QDateTime utc(QDate(2025, 3, 4), QTime(10, 15), Qt::UTC);
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("instant"); // invalid: cannot be read
        QTest::newRow("ISO with Z") << "2025-03-04T10:15:00Z" << utc;
        QTest::newRow("ISO with milliseconds and offset") << "2025-03-04T11:15:00.000+01:00" << utc;
        // Expected in local time too, so the row holds in whatever zone the test runs.
        QTest::newRow("ISO without zone is local")
            << "2025-03-04T10:15:00" << QDateTime(QDate(2025, 3, 4), QTime(10, 15), Qt::LocalTime);
        QTest::newRow("header, +0000") << "Tue, 4 Mar 2025 10:15:00 +0000" << utc;
        QTest::newRow("header, -0500 is read by its offset") << "Tue, 4 Mar 2025 05:15:00 -0500" << utc;
        QTest::newRow("header, +0530") << "Tue, 4 Mar 2025 15:45:00 +0530" << utc;
        QTest::newRow("header, GMT") << "Tue, 04 Mar 2025 10:15:00 GMT" << utc;
        // Seconds may be missing; the weekday may be too, as in the next row.
        QTest::newRow("header, UT") << "Tue, 4 Mar 2025 10:15 UT" << utc;
        QTest::newRow("header, Z") << "4 Mar 2025 10:15:00 Z" << utc;
        QTest::newRow("header, zone comment after the offset") << "Tue, 4 Mar 2025 11:15:00 +0100 (CET)" << utc;
        QTest::newRow("header, unknown zone name counts as UTC") << "Tue, 4 Mar 2025 10:15:00 XYZ" << utc;
        QTest::newRow("header, no zone counts as UTC") << "Tue, 4 Mar 2025 10:15:00" << utc;
        QTest::newRow("header, month in another language is January")
            << "4 Mär 2025 10:15:00 +0000" << QDateTime(QDate(2025, 1, 4), QTime(10, 15), Qt::UTC);
        QTest::newRow("a single word") << "yesterday" << QDateTime();
        QTest::newRow("day not a number") << "Tue, x Mar 2025 10:15:00 +0000" << QDateTime();
        QTest::newRow("time without minutes") << "Tue, 4 Mar 2025 10 +0000" << QDateTime();
        // A date that does not exist is refused, not rolled over into March.
        QTest::newRow("no such day") << "Tue, 31 Feb 2025 10:15:00 +0000" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void mailDates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, instant);
        // Fixed, and different from every date in the table, so a fallback cannot be mistaken for
        // a date that was read.
        const QDateTime now(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        const std::optional<QDateTime> read = readMailDate(text);
        QCOMPARE(read.has_value(), instant.isValid());
        if (read)
            QCOMPARE(read->toMSecsSinceEpoch(), instant.toMSecsSinceEpoch());
        QCOMPARE(parseMailDate(text, now), read.value_or(now));
    }
};

VORMELD_TEST_MAIN(TstMailText)
#include "tst_mail_text.moc"
