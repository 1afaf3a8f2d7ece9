// The first-run tour: its pages, moving through them by button and by swipe,
// and the completion record that finishing or skipping leaves.

#include "data/core_providers.h"
#include "features/onboarding/onboarding_screen.h"
#include "features/onboarding/tour_widgets.h"
#include "platform/prefs/preference_store.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "support/scripted_preference_store.h"
#include "support/test_main.h"
#include "ui/widgets/message_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace vormeld;

namespace {

// The tour over its own router and preference store.
struct Tour
{
    // Declared ahead of the container, which holds a bare pointer to it. Members are destroyed in
    // reverse order, so the screen goes first, then the container, the router and this store last.
    // Keep that order when adding fields.
    test::ScriptedPreferenceStore preferences;
    std::shared_ptr<Router> router = std::make_shared<Router>(appRouteTable(), QStringLiteral("/onboarding"));
    ProviderContainer container{{override(preferenceStoreProvider, static_cast<PreferenceStore *>(&preferences)),
                                 override(routerProvider, router)}};
    OnboardingScreen screen{container};

    // The screen must be shown here because isVisible() is false for every child of a hidden
    // window, and the checks on the back button and the message bar would then mean nothing.
    Tour()
    {
        screen.resize(800, 700);
        screen.show();
    }

    // Returns null when no descendant of type T has the name. If several share it, as the tips'
    // labels do, findChild picks one, so search from the page or card instead when it matters
    // which.
    template<typename T = QWidget>
    T *child(const QString &name) const
    {
        return screen.findChild<T *>(name);
    }
    QString counter() const { return child<QLabel>(QStringLiteral("pageCounter"))->text(); }
    QPushButton *button(const char *name) const { return child<QPushButton>(QLatin1String(name)); }
    void click(const char *name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
    tour::PageView *pages() const { return child<tour::PageView>(QStringLiteral("pageView")); }
    // Moves forward only, one real click per page; a page at or before the current one leaves the
    // tour where it is. Stay within 0 to 8: on page 8 the same button ends the tour instead of
    // advancing.
    void goTo(int page)
    {
        while (screen.currentPage() < page)
            click("nextButton");
    }

    // A mouse drag across the page view by `dx` pixels.
    void drag(int dx) const
    {
        QWidget *view = pages();
        const QPoint from = view->rect().center();
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        // Four even steps make the drag arrive gradually: for dx = -300 the moves lie 75, 150, 225
        // and 300 pixels left of the centre, and the release repeats the last position.
        for (int step = 1; step <= 4; ++step) {
            // A move has no button of its own, so NoButton stands first and the held left button
            // goes into the button state, which is what tells a drag from hovering.
            QMouseEvent move(QEvent::MouseMove, from + QPoint(dx * step / 4, 0), view->mapToGlobal(from + QPoint(dx * step / 4, 0)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            // sendEvent delivers before it returns, so the event may live on the stack.
            QCoreApplication::sendEvent(view, &move);
        }
        QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(dx, 0));
    }
};

} // namespace

// Qt Test runs each private slot and feeds it the rows of the slot named the same with _data at
// the end. The tests that need the tour build a new Tour per row, so neither page position nor
// preferences carry over from one to the next.
class TestOnboarding : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pages_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("tips");
        const std::pair<const char *, int> rows[] = {
            {"Welcome to Vormeld AI", 3}, {"AI Assist", 3},          {"Schedule & Appointments", 3},
            {"Customer Management", 3},   {"Invoices & Billing", 3}, {"Social Media Posts", 3},
            {"Mail Inbox", 3},            {"Team Members & Seats", 2}, {"Settings & Profile", 2},
        };
        // The bound has to match the number of rows above; the row's index is also the page number
        // in the widget name, so the order of the table is the order of the tour.
        for (int i = 0; i < 9; ++i)
            QTest::newRow(rows[i].first) << i << QString::fromUtf8(rows[i].first) << rows[i].second;
    }

    void pages()
    {
        QFETCH(int, page);
        QFETCH(QString, title);
        QFETCH(int, tips);
        Tour t;
        QWidget *p = t.child(QStringLiteral("page%1").arg(page));
        QVERIFY(p);
        QCOMPARE(p->findChild<QLabel *>(QStringLiteral("title"))->text(), title);
        QVERIFY(!p->findChild<QLabel *>(QStringLiteral("subtitle"))->text().isEmpty());
        // Looks for three tips on every page, so a surplus one fails as well: with tips = 2, tip0
        // and tip1 must exist and tip2 must be null.
        for (int i = 0; i < 3; ++i) {
            auto *tip = p->findChild<QWidget *>(QStringLiteral("tip%1").arg(i));
            QCOMPARE(tip != nullptr, i < tips);
            if (tip)
                QVERIFY(!tip->findChild<QLabel *>(QStringLiteral("tipBody"))->text().isEmpty());
        }
    }

    void textsThatCarryFacts()
    {
        Tour t;
        // Both numbers count from zero, so tip(4, 2) is the third card of the fifth page. The page
        // and the card must exist, as neither pointer is tested before use.
        const auto tip = [&t](int page, int index) {
            auto *card = t.child(QStringLiteral("page%1").arg(page))->findChild<QWidget *>(QStringLiteral("tip%1").arg(index));
            return std::pair(card->findChild<QLabel *>(QStringLiteral("tipTitle"))->text(),
                             card->findChild<QLabel *>(QStringLiteral("tipBody"))->text());
        };
        // The shell has nine tabs.
        QCOMPARE(tip(0, 1), std::pair(QStringLiteral("Navigation"),
                                      QStringLiteral("Use the bottom bar to jump between any section. Scroll it "
                                                     "sideways to see all 9 tabs.")));
        QCOMPARE(t.child(QStringLiteral("page0"))->findChild<QLabel *>(QStringLiteral("subtitle"))->text(),
                 QStringLiteral("Your all-in-one business assistant.\nLet's take a quick tour."));
        QCOMPARE(tip(6, 1).second, QStringLiteral("Also connect a business email (e.g. you@yourbusiness.com) using your "
                                                  "IMAP/SMTP credentials."));
        QCOMPARE(tip(4, 2).second, QStringLiteral(u"Send invoices by email and update status from Draft → Sent → Paid "
                                                  u"as payments come in."));
        // Plain text keeps Qt from guessing at rich text, so any angle brackets in a tip would
        // appear as typed.
        QCOMPARE(t.child<QLabel>(QStringLiteral("tipBody"))->textFormat(), Qt::PlainText);
    }

    void buttonsMoveThroughThePages()
    {
        Tour t;
        QCOMPARE(t.counter(), QStringLiteral("1 of 9"));
        QVERIFY(!t.button("backButton")->isVisible());
        QCOMPARE(t.button("nextButton")->text(), QStringLiteral("Next"));

        t.click("nextButton");
        QCOMPARE(t.counter(), QStringLiteral("2 of 9"));
        QVERIFY(t.button("backButton")->isVisible());
        QCOMPARE(t.child<tour::PageDots>(QStringLiteral("pageDots"))->current(), 1);
        t.click("backButton");
        QCOMPARE(t.counter(), QStringLiteral("1 of 9"));
        QVERIFY(!t.button("backButton")->isVisible());

        t.goTo(8);
        QCOMPARE(t.counter(), QStringLiteral("9 of 9"));
        QCOMPARE(t.button("nextButton")->text(), QStringLiteral("Get Started"));
        QVERIFY(!OnboardingScreen::isComplete(t.preferences)); // moving on records nothing
        // Going back from the last page must restore the label, not only set it on the way in.
        t.click("backButton");
        QCOMPARE(t.button("nextButton")->text(), QStringLiteral("Next"));
    }

    // The last step ends the tour also when the settings file refuses the
    // flag, and says it was not kept.
    void getStartedEndsTheTourWhenTheFileRefusesTheFlag_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("flag written") << false;
        QTest::newRow("flag refused") << true;
    }
    void getStartedEndsTheTourWhenTheFileRefusesTheFlag()
    {
        QFETCH(bool, refused);
        Tour t;
        // Set before the final click, the step that writes the flag.
        t.preferences.refuse = refused;
        t.goTo(8);
        t.click("nextButton");
        QCOMPARE(t.router->currentLocation(), QStringLiteral("/dashboard"));
        // Expected in both rows: even after a refusal the store must answer that the tour is done,
        // so only the message differs.
        QVERIFY(OnboardingScreen::isComplete(t.preferences));
        MessageBar *bar = MessageBar::current(&t.screen);
        // A missing or hidden bar counts as empty text, so the "flag written" row also fails if
        // some message does appear.
        QCOMPARE(bar && bar->isVisible() ? bar->text() : QString(),
                 refused ? QStringLiteral("Settings could not be saved: ") + test::ScriptedPreferenceStore::kRefusal
                         : QString());
    }

    void aNewPageFadesInAndItsDotWidens()
    {
        Tour t;
        // Waits out the opening fade first; otherwise the value below 1.0 further down could stem
        // from that and not from the click.
        QTRY_COMPARE(t.pages()->contentOpacity(), 1.0);
        t.click("nextButton");
        // Read without a retry, straight after the click, while the fade has yet to run.
        QVERIFY(t.pages()->contentOpacity() < 1.0);
        QTRY_COMPARE(t.pages()->contentOpacity(), 1.0);
        auto *dots = t.child<tour::PageDots>(QStringLiteral("pageDots"));
        QTRY_COMPARE(dots->dotWidth(1), 24.0);
        // No waiting here: once dot 1 has reached its full 24, its neighbours must already be at
        // 8, the one just left included.
        QCOMPARE(dots->dotWidth(0), 8.0);
        QCOMPARE(dots->dotWidth(2), 8.0);
    }

    void swipes_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("settled");
        // A negative dx drags to the left and leads to the next page. The rows at 0 and 8 drag
        // past either end and must come back to where they began.
        QTest::newRow("left goes on") << 0 << -300 << 1;
        QTest::newRow("right goes back") << 3 << 300 << 2;
        QTest::newRow("short drag stays") << 3 << -60 << 3;
        QTest::newRow("nothing before the first") << 0 << 300 << 0;
        QTest::newRow("nothing after the last") << 8 << -300 << 8;
    }

    void swipes()
    {
        QFETCH(int, start);
        QFETCH(int, dx);
        QFETCH(int, settled);
        Tour t;
        t.goTo(start);
        t.drag(dx);
        QTRY_COMPARE(t.screen.currentPage(), settled);
        // Where start and settled are equal the page number matches at once, so this is the line
        // that waits for the dragged page to slide back into place.
        QTRY_COMPARE(t.pages()->page(settled)->x(), 0);
        QCOMPARE(t.counter(), QStringLiteral("%1 of 9").arg(settled + 1));
        QCOMPARE(t.button("backButton")->isVisible(), settled > 0);
    }

    void finishing_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("button");
        QTest::newRow("skip on the first page") << 0 << "skipButton";
        QTest::newRow("skip half way") << 4 << "skipButton";
        QTest::newRow("get started on the last page") << 8 << "nextButton";
    }

    void finishing()
    {
        QFETCH(int, page);
        QFETCH(QString, button);
        Tour t;
        t.goTo(page);
        t.click(button.toLatin1().constData());
        // Compared without a retry, so leaving the tour has to change the route within the click
        // itself.
        QCOMPARE(t.router->currentLocation(), QStringLiteral("/dashboard"));
        // One record for the machine, whoever is signed in.
        QCOMPARE(t.preferences.getBool(QStringLiteral("onboarding_complete_v1")), std::optional<bool>(true));
    }

    void completionRecord()
    {
        InMemoryPreferenceStore store;
        QVERIFY(!OnboardingScreen::isComplete(store));
        OnboardingScreen::markComplete(store);
        QVERIFY(OnboardingScreen::isComplete(store));
        OnboardingScreen::reset(store);
        QVERIFY(!OnboardingScreen::isComplete(store));
        // Resetting must remove the key; a stored false would satisfy the check before this one
        // but not this.
        QVERIFY(!store.contains(QStringLiteral("onboarding_complete_v1")));
        store.setString(QStringLiteral("onboarding_complete_v1"), QStringLiteral("true"));
        QVERIFY(!OnboardingScreen::isComplete(store)); // another type is no record
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included
// below, after the definition.
VORMELD_TEST_MAIN(TestOnboarding)
#include "tst_onboarding.moc"
