// The What's New page: one card per release in the log's order, the change
// counts, only the latest open at first, and cards opening on their own.

#include "features/settings/whats_new_screen.h"
#include "platform/state/providers.h"
#include "router/router_provider.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

using namespace vormeld;
using namespace vormeld::settings;

namespace {

// A missing label gives an empty text, so the comparison in the test fails with a readable message
// and nothing is dereferenced through null.
QString labelText(const VersionCard *card, const char *name)
{
    const auto *label = card->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

} // namespace

// Tests that only read share one page, which is never shown. The test that clicks makes its own,
// so it cannot change which cards the others find open, whatever order they run in.
class TestWhatsNew : public QObject
{
    Q_OBJECT

    ProviderContainer m_container;
    std::unique_ptr<WhatsNewScreen> m_screen; // as opened, for the tests that only read it

private Q_SLOTS:
    // Qt Test calls this once before the first test and cleanupTestCase() once after the last, not
    // around each row. The page is released there, while the container it was made with still
    // exists.
    void initTestCase() { m_screen = std::make_unique<WhatsNewScreen>(m_container); }
    void cleanupTestCase() { m_screen.reset(); }

    void cardsFollowTheLog_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("changes");
        const std::tuple<const char *, const char *, int> rows[] = {
            {"v1.0.10", "April 2026", 8}, {"v2.0.0.0", "April 2026", 13}, {"v2.0.0.0", "April 2026", 7},
            {"v1.0.7", "April 2026", 4},  {"v1.0.6", "April 2026", 6},    {"v1.0.5", "April 2026", 3},
            {"v1.0.4", "April 2026", 9},  {"v1.0.3", "April 2026", 10},   {"v1.0.2", "April 2026", 15},
            {"v1.0.1", "March 2026", 8},  {"v1.0.0", "February 2026", 8},
        };
        int i = 0;
        for (const auto &[version, date, changes] : rows) {
            QTest::addRow("%d %s", i, version) << i << version << date << changes;
            ++i;
        }
    }

    void cardsFollowTheLog()
    {
        QFETCH(int, index);
        QFETCH(QString, version);
        QFETCH(QString, date);
        QFETCH(int, changes);
        // Checked first, so the lookup by index below it stays in range; the table has 11 rows,
        // one for each card.
        QCOMPARE(m_screen->cards().size(), 11);
        const VersionCard *card = m_screen->cards().at(index);
        QCOMPARE(labelText(card, "versionPill"), version);
        QCOMPARE(labelText(card, "versionDate"), date);
        // The number in the label and the rows really on the card are each compared with the
        // table, so the two cannot drift apart unnoticed.
        QCOMPARE(labelText(card, "changeCount"), QString::number(changes) + " changes");
        QCOMPARE(card->findChildren<QWidget *>("changeRow").size(), changes);
        QCOMPARE(card->findChild<QLabel *>("latestPill") != nullptr, index == 0);
        QCOMPARE(card->isExpanded(), index == 0);
    }

    void rowsShowTheTypeWordAndTheTextAsIs()
    {
        const WhatsNewScreen &screen = *m_screen;
        // Card 4 is v1.0.6, which has 6 changes in the table above.
        const QList<QWidget *> rows = screen.cards().at(4)->findChildren<QWidget *>("changeRow");
        QCOMPARE(rows.size(), 6);
        // Quotes inside a text stay as they are, and a text is never read as markup.
        QCOMPARE(rows.at(2)->findChild<QLabel *>("changeText")->text(),
                 QStringLiteral("\"Use in Post\" — generate an image and drop it straight into a new social media post with one tap"));
        QCOMPARE(rows.at(2)->findChild<QLabel *>("changeText")->textFormat(), Qt::PlainText);
        QCOMPARE(rows.at(2)->findChild<QLabel *>("changeTag")->text(), QStringLiteral("NEW"));
        QCOMPARE(rows.at(3)->findChild<QLabel *>("changeTag")->text(), QStringLiteral("IMPROVED"));
        const QList<QWidget *> first = screen.cards().at(0)->findChildren<QWidget *>("changeRow");
        QCOMPARE(first.at(0)->findChild<QLabel *>("changeTag")->text(), QStringLiteral("FIX"));
        QCOMPARE(first.at(7)->findChild<QLabel *>("changeTag")->text(), QStringLiteral("REMOVED"));
    }

    void cardsOpenAndCloseOnTheirOwn()
    {
        ProviderContainer container;
        WhatsNewScreen screen(container);
        screen.resize(600, 800);
        screen.show();
        // The page must really be on screen here, since isVisible() is false for anything inside a
        // window that is not shown.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const QList<VersionCard *> cards = screen.cards();
        const auto expanded = [&cards] {
            QList<bool> open;
            // A card counts as open only if its flag says so and its list of changes can be seen,
            // so the two must agree.
            for (const VersionCard *card : cards)
                open << (card->isExpanded() && card->changes()->isVisible());
            return open;
        };
        QList<bool> want(11, false);
        want[0] = true;
        QCOMPARE(expanded(), want);

        // The open cards go from 0 alone to 0 and 2, then 2 alone, then none. So opening one card
        // does not close another, and the last open card can be closed as well. Each state is
        // compared at once, without waiting.
        QTest::mouseClick(cards.at(2)->header(), Qt::LeftButton);
        want[2] = true;
        QCOMPARE(expanded(), want);
        QTest::mouseClick(cards.at(0)->header(), Qt::LeftButton);
        want[0] = false;
        QCOMPARE(expanded(), want);
        QTest::mouseClick(cards.at(2)->header(), Qt::LeftButton);
        want[2] = false;
        QCOMPARE(expanded(), want);
    }
};

VORMELD_TEST_MAIN(TestWhatsNew)
#include "tst_whats_new.moc"
