// What the customer page's cards and its appointment pop-up make of a row:
// fallbacks for missing values, status colours, platform icons, and dates in
// local time (the invoice's issue date as stated). A date that cannot be read is
// left out, never shown as the present moment. Runs fourteen hours ahead of UTC,
// so a moment shown without its conversion to local time would read a day early.

#include "features/customers/appointment_detail_popup.h"
#include "features/customers/customer_cards.h"
#include "support/test_main.h"
#include "support/time_zone.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::customercards;
using vormeld::icons::AppIcon;

// Lets the type be a column of test data, which is stored in a QVariant. The macro has to stand
// outside any namespace and name the type in full.
Q_DECLARE_METATYPE(vormeld::icons::AppIcon)
Q_DECLARE_METATYPE(vormeld::customercards::Tone)

namespace {

// Fourteen hours ahead of UTC: a moment shown without its conversion would read a day early.
VORMELD_TEST_TIME_ZONE("Pacific/Kiritimati");

using CardFn = InfoCard (*)(const Row &);

// Reduces the lines to their texts, so a failed comparison can print them. Whatever else a line
// holds is not checked by these tests.
QStringList lineTexts(const InfoCard &card)
{
    QStringList texts;
    for (const CardLine &line : card.lines)
        texts << line.text;
    return texts;
}

} // namespace

// Stands here and not with the others above because the alias is only declared in the namespace
// before it.
Q_DECLARE_METATYPE(CardFn)

class TestCustomerCards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives only the fields its case is about, so all the others count as missing and the
    // expected values show the fallbacks as well.
    void cardReadsItsRow_data()
    {
        QTest::addColumn<CardFn>("card");
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("trailing"); // the chip or the date; empty: none
        QTest::addColumn<AppIcon>("icon");
        QTest::addColumn<Tone>("tone");
        const QString moment = QStringLiteral("2026-03-02T14:30:00.000Z"); // 3 March, 4:30 AM here
        // A key that is present but holds null, as opposed to a key that is not there. Cards have
        // to treat both as missing.
        const QVariant null = QVariant::fromValue(nullptr);

        // 14:30 UTC plus fourteen hours is 28:30, which is 4:30 AM on the next day. Left in UTC,
        // the line would read Mar 2, 2:30 PM.
        QTest::newRow("conversation, no subject") << &conversationCard << QVariantMap{{"last_message_at", moment}}
                                                  << "No subject" << QStringList{"Mar 3, 4:30 AM"} << ""
                                                  << AppIcon::ChatBubble << Tone::Grey;
        QTest::newRow("conversation, unreadable time")
            << &conversationCard << QVariantMap{{"subject", "Roof"}, {"last_message_at", "soon"}} << "Roof" << QStringList{}
            << "" << AppIcon::ChatBubble << Tone::Grey;
        // The issue date is a plain day and not a moment, so it stays Mar 1 whatever the zone. The
        // null status reads as "Draft", and the missing number becomes a dash.
        QTest::newRow("invoice, nothing but a date")
            << &invoiceCard << QVariantMap{{"issue_date", "2026-03-01"}, {"status", null}} << "Invoice #—"
            << QStringList{"Mar 1, 2026"} << "Draft" << AppIcon::ReceiptFilled << Tone::Grey;
        // A date written with slashes is not accepted, so the line is left out while the number
        // and the status still show.
        QTest::newRow("invoice, paid, unreadable date")
            << &invoiceCard << QVariantMap{{"invoice_number", "INV-007"}, {"status", "paid"}, {"issue_date", "03/01/2026"}}
            << "Invoice #INV-007" << QStringList{} << "Paid" << AppIcon::ReceiptFilled << Tone::Green;
        QTest::newRow("invoice, overdue") << &invoiceCard << QVariantMap{{"status", "overdue"}} << "Invoice #—"
                                          << QStringList{} << "Overdue" << AppIcon::ReceiptFilled << Tone::Red;
        QTest::newRow("appointment, nothing") << &appointmentCard << QVariantMap{} << "Appointment" << QStringList{} << ""
                                              << AppIcon::CalendarEvent << Tone::Grey;
        // The text has the shape of a moment but names month 13. It has to be dropped, not carried
        // over into the next year.
        QTest::newRow("appointment, unreadable start")
            << &appointmentCard << QVariantMap{{"title", "Visit"}, {"start_time", "2026-13-01T09:00:00Z"}} << "Visit"
            << QStringList{} << "" << AppIcon::CalendarEvent << Tone::Grey;
        // An empty topic counts as no topic, so the title falls back. The post shows the day
        // without the time, yet the day is still the local one, Mar 3.
        QTest::newRow("post, nothing but a time")
            << &socialPostCard << QVariantMap{{"created_at", moment}, {"topic", ""}} << "Social Post"
            << QStringList{"Mar 3, 2026"} << "Draft" << AppIcon::SparklePair << Tone::Grey;
        QTest::newRow("post, instagram, scheduled")
            << &socialPostCard << QVariantMap{{"platform", "instagram"}, {"topic", "Sale"}, {"status", "scheduled"}}
            << "Sale" << QStringList{} << "Scheduled" << AppIcon::Camera << Tone::Blue;
        QTest::newRow("post, facebook, posted") << &socialPostCard
                                                << QVariantMap{{"platform", "facebook"}, {"topic", "Sale"}, {"status", "posted"}}
                                                << "Sale" << QStringList{} << "Posted" << AppIcon::Facebook << Tone::Green;
        // The snippet wins over the sender when both are there; the next row shows the sender
        // taking its place when there is none.
        QTest::newRow("thread, unread") << &emailThreadCard
                                        << QVariantMap{{"is_read", false}, {"snippet", "See you"}, {"from_email", "a@x.com"},
                                                       {"received_at", moment}}
                                        << "(No subject)" << QStringList{"See you"} << "Mar 3, 4:30 AM"
                                        << AppIcon::MailUnread << Tone::Grey;
        // A thread that does not say whether it was read gets the icon of a read one; only an
        // explicit false marks it unread.
        QTest::newRow("thread, read unknown, sender for the snippet")
            << &emailThreadCard << QVariantMap{{"subject", "Quote"}, {"from_email", "a@x.com"}, {"received_at", "yesterday"}}
            << "Quote" << QStringList{"a@x.com"} << "" << AppIcon::EnvelopeBold << Tone::Grey;
        // With neither text the card still has one line, an empty one, unlike the conversation
        // with an unreadable time, which has no line at all.
        QTest::newRow("thread, neither snippet nor sender") << &emailThreadCard << QVariantMap{{"is_read", true}}
                                                            << "(No subject)" << QStringList{""} << ""
                                                            << AppIcon::EnvelopeBold << Tone::Grey;
    }

    void cardReadsItsRow()
    {
        QFETCH(CardFn, card);
        QFETCH(QVariantMap, row);
        QFETCH(QString, title);
        QFETCH(QStringList, lines);
        QFETCH(QString, trailing);
        QFETCH(AppIcon, icon);
        QFETCH(Tone, tone);
        const InfoCard made = card(row);
        QCOMPARE(made.title, title);
        QCOMPARE(lineTexts(made), lines);
        // Takes the chip if there is one, else the date, else an empty string. A card that had
        // both would be compared by its chip alone.
        QCOMPARE(made.chip.value_or(made.date.value_or(QString())), trailing);
        QCOMPARE(made.icon, icon);
        QCOMPARE(made.tone, tone);
    }

    // The pop-up's rows in order, as "Label=value".
    void popupShowsWhatTheEntryHas_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("notes"); // empty: no notes section
        QTest::newRow("everything")
            << QVariantMap{{"title", "Roof check"}, {"customer_name", "Ann"}, {"description", "Bring the ladder"},
                           {"status", "completed"}, {"start_time", "2026-03-02T14:30:00.000Z"},
                           {"end_time", "2026-03-02T15:15:00.000Z"}}
            << "Roof check"
            << QStringList{"CUSTOMER=Ann", "DATE=Tuesday, March 3, 2026", "TIME=4:30 AM – 5:15 AM", "STATUS=Completed"}
            << "Bring the ladder";
        // An end without a start is not shown, not even as a time. An empty description gives no
        // notes section, and the missing status reads "Scheduled".
        QTest::newRow("no start: no date and no time")
            << QVariantMap{{"end_time", "2026-03-02T15:15:00.000Z"}, {"description", ""}} << "Appointment"
            << QStringList{"STATUS=Scheduled"} << "";
        // The unreadable end is dropped along with its dash, and the start is shown by itself.
        QTest::newRow("start without a readable end")
            << QVariantMap{{"title", "Call"}, {"status", "cancelled"}, {"start_time", "2026-03-02T14:30:00.000Z"},
                           {"end_time", "later"}}
            << "Call" << QStringList{"DATE=Tuesday, March 3, 2026", "TIME=4:30 AM", "STATUS=Cancelled"} << "";
    }

    void popupShowsWhatTheEntryHas()
    {
        QFETCH(QVariantMap, row);
        QFETCH(QString, title);
        QFETCH(QStringList, shown);
        QFETCH(QString, notes);
        QWidget window;
        window.resize(700, 800);
        window.show();
        auto *popup = new AppointmentDetailPopup(row, &window);
        popup->open();
        QCOMPARE(popup->card()->findChild<QLabel *>("title")->text(), title);
        QStringList seen;
        // findChildren() walks the widgets in the order of their parents' child lists, so the
        // comparison below also checks the order of the rows.
        for (const QWidget *w : popup->findChildren<QWidget *>()) {
            if (!w->objectName().startsWith("row:"))
                continue;
            const QLabel *value = w->findChild<QLabel *>("value");
            // The status row shows a chip in place of a plain value label, so the chip is the
            // second place to look.
            if (!value)
                value = w->findChild<QLabel *>("statusChip");
            seen << w->findChild<QLabel *>("label")->text() + '=' + value->text();
        }
        QCOMPARE(seen, shown);
        const QLabel *notesLabel = popup->findChild<QLabel *>("notes");
        QCOMPARE(notesLabel ? notesLabel->text() : QString(), notes);
        // The heading must come and go with the text. The check above cannot tell a missing notes
        // label from an empty one.
        QCOMPARE(popup->findChild<QLabel *>("notesLabel") != nullptr, !notes.isEmpty());
    }

    // A click on the barrier leaves it open; the cross, "Close" and Escape close it.
    void popupClosesOnlyByItsControls_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cross") << "cross";
        QTest::newRow("close button") << "button";
        QTest::newRow("escape") << "escape";
    }

    void popupClosesOnlyByItsControls()
    {
        QFETCH(QString, how);
        QWidget window;
        window.resize(700, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Held in a QPointer because the pop-up deletes itself once closed, which the last check
        // waits for.
        QPointer popup = new AppointmentDetailPopup({{"title", "Visit"}}, &window);
        popup->open();
        // Waits until the opening animation is over, so that the geometry compared and the place
        // clicked are final.
        QTRY_VERIFY(!popup->isAnimating());
        QCOMPARE(popup->geometry(), window.rect());
        // The pop-up fills the whole window, 700 by 800, and the card leaves its corner free, so
        // the point (5, 5) hits the barrier.
        QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(popup && popup->isVisible());
        if (how == "cross")
            popup->findChild<QToolButton *>("closeCross")->click();
        else if (how == "button")
            popup->findChild<QPushButton *>("closeButton")->click();
        else
            QTest::keyClick(popup, Qt::Key_Escape);
        // Waits for the pop-up to be deleted and not just hidden, so a closed pop-up does not
        // linger as a child of the window.
        QTRY_VERIFY(!popup);
    }
};

VORMELD_TEST_MAIN(TestCustomerCards)
#include "tst_customer_cards.moc"
