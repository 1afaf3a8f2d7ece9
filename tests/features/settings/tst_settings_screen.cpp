// The settings page against the local backend: its sections (only "Profile"
// open, each header on its own, kept across a theme change, cards made when a
// section first opens), the profile card
// (load, save, a user without a row, a failing save), and the appearance
// section applying a theme, an accent and a text size to the application at once.

#include "data/repositories/profile_repository.h"
#include "features/settings/appearance_pickers.h"
#include "settings_harness.h"
#include "support/backend_fixture.h"
#include "support/keyboard_walk.h"
#include "support/test_main.h"
#include "ui/theme/theme.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/message_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

using namespace vormeld;
using namespace vormeld::test;
using settings::SettingsSection;

namespace {

// The order matters as well as the names: the first test compares this list with the page's
// sections from top to bottom and then uses its positions, where 0 is "Profile", 3 is "AI Reply
// Tone" and 6 is "Appearance".
const QStringList kSectionTitles{"Profile", "Business Branding", "Working Hours", "AI Reply Tone",
                                 "AI Assist — Voice", "Notifications", "Appearance", "Social Media Accounts",
                                 "Admin — Version Management", "Admin — Facebook OAuth Debug", "Account",
                                 "Delete Account"};

// Gives one flag per section in page order, so a single comparison checks the section that was
// clicked and also that no other one moved with it.
QList<bool> openSections(const SettingsScreen &screen)
{
    QList<bool> open;
    for (const SettingsSection *section : screen.sections())
        open << section->isExpanded();
    return open;
}

// Asks the backend for the row on every call, through a repository of its own, so the tests
// compare what was really stored and not what the page shows. The result is empty for a user
// without a row; callers that dereference it straight away have made sure of a row first.
std::optional<Row> profileOf(BackendClient &client)
{
    return runTask(ProfileRepository(client).fetchProfile());
}

// Notes each widget polished while it holds other widgets and is not yet in
// `window`.
class PolishOutsideWindow : public QObject
{
public:
    // The pointer is kept by reference and read again at each event, so the filter can be made
    // before the page is opened and still compare against whatever window the pointer holds by
    // then.
    explicit PolishOutsideWindow(const std::unique_ptr<VormeldAppWrapper> &window) : m_window(window)
    {
        // Installed on the application, the filter sees the events of every widget, including
        // those that have no parent or window yet. Qt drops the filter by itself when this object
        // is destroyed.
        qApp->installEventFilter(this);
    }

    // Those of them now on `page`.
    QStringList on(const QWidget *page) const
    {
        // The answer depends on when this is called: a widget counts if it is on the page now,
        // wherever it was when it was polished. Widgets deleted since then have become null in the
        // list and are skipped.
        QStringList names;
        for (const QPointer<QWidget> &widget : m_seen) {
            if (widget && (widget == page || page->isAncestorOf(widget)))
                names << QStringLiteral("%1 %2").arg(QLatin1String(widget->metaObject()->className()),
                                                     widget->objectName());
        }
        return names;
    }

protected:
    // Only watches: it returns false on every path, so the event still reaches its widget. The
    // isWidgetType() test comes first because the cast below it is unchecked.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Polish || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // Only direct children are looked at, and only those that are widgets, so a widget that
        // merely owns a layout or another plain object does not count as holding widgets.
        const bool holdsWidgets = std::any_of(widget->children().cbegin(), widget->children().cend(),
                                              [](const QObject *child) { return child->isWidgetType(); });
        if (holdsWidgets && widget->window() != m_window.get())
            m_seen << widget;
        return false;
    }

private:
    const std::unique_ptr<VormeldAppWrapper> &m_window;
    // Guarded pointers, because a widget noted while the page is put together may be gone before
    // on() is called.
    QList<QPointer<QWidget>> m_seen;
};

// Replaces the text with real key events, as a user would. QLineEdit::setText() would not do,
// since it does not emit textEdited(). Selecting everything first lets one Backspace clear the
// field, so "Ann" becomes empty and then the new text; in an empty field the Backspace changes
// nothing.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. Each test builds its own backend and then its harness, so the
// harness, which uses the fixture's client, is destroyed first. Each also calls loadSettings()
// before open(); whatever the page must find when it is made is set up ahead of open().
class TestSettingsScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sectionsOpenOnTheirOwnAndStayAcrossAThemeChange()
    {
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.loadSettings();
        h.open();
        QStringList titles;
        for (const SettingsSection *section : h.screen->sections())
            titles << section->title();
        QCOMPARE(titles, kSectionTitles);
        // Starts from all sections closed but the first, and is then changed in step with the
        // clicks.
        QList<bool> want(kSectionTitles.size(), false);
        want[0] = true;
        QCOMPARE(openSections(*h.screen), want);

        // The clicks open 3, close 0 and open 6, which leaves 3 and 6 open together. Closing 0
        // while 3 stays open shows that the headers are independent, and that opening one does not
        // close another.
        for (int i : {3, 0, 6}) {
            QTest::mouseClick(h.screen->sections().at(i)->header(), Qt::LeftButton);
            want[i] = !want[i];
            QCOMPARE(openSections(*h.screen), want);
        }
        // isExpanded() is compared straight after each click, but what is seen on screen may
        // follow later, so the hidden body and the full openness of 1.0 are waited for.
        QTRY_COMPARE(h.screen->sections().at(0)->body()->parentWidget()->isVisible(), false);
        QTRY_COMPARE(h.screen->sections().at(3)->openness(), 1.0);

        // A theme change restyles the page in place: the sections stay as they were.
        typeInto(h.find<QLineEdit>("businessNameField"), QStringLiteral("Typed"));
        runTask(h.notifier().setTheme(QStringLiteral("plain_dark")));
        QTRY_COMPARE(ThemeController::instance()->preset().id, QStringLiteral("plain_dark"));
        QCOMPARE(openSections(*h.screen), want);
        // The typed name was never saved, so a field filled again from the record would have lost
        // it.
        QCOMPARE(h.find<QLineEdit>("businessNameField")->text(), QStringLiteral("Typed"));
    }

    // A closed section makes its cards when first opened, after the page is in
    // its window: Tab still goes from its header into its cards and on to the
    // next header, and the cards show the record as it stands and each change
    // after.
    void aSectionOpenedLaterKeepsTheTabOrderAndFollowsTheRecord_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("working hours") << QStringLiteral("Working Hours");
        QTest::newRow("appearance") << QStringLiteral("Appearance");
        // No section follows this one, so the walk through its controls may run to the end of the
        // chain; that is why the loop in the test also checks the chain's size.
        QTest::newRow("delete account, the last") << QStringLiteral("Delete Account");
    }
    void aSectionOpenedLaterKeepsTheTabOrderAndFollowsTheRecord()
    {
        QFETCH(QString, title);
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.loadSettings();
        // Changed after the settings were loaded and before the section has any cards, so a card
        // made later must take its first value from the record as it is then.
        runTask(h.notifier().setWorkdayStart(7));
        h.open();
        SettingsSection *section = h.screen->section(title);
        // The test means something only if the cards do not exist yet. The null check comes first,
        // as a wrong title must fail here and not crash.
        QVERIFY(section && !section->isBuilt());
        h.openSection(title);
        QVERIFY(section->isBuilt());

        const QList<QWidget *> chain = tabChain(h.root.get());
        const qsizetype header = chain.indexOf(section->header());
        QVERIFY(header >= 0);
        // Walks over the controls that directly follow the header and lie in the section's body.
        // With the header at 4 and two controls at 5 and 6, it stops at 7; stopping at 5 would
        // mean that Tab skips the cards.
        qsizetype after = header + 1;
        while (after < chain.size() && section->body()->isAncestorOf(chain.at(after)))
            ++after;
        QVERIFY2(after > header + 1, "Tab leaves the header for a control outside its section");
        // From the stopping point on, no control of this body may turn up, so its controls form
        // one unbroken run. Controls added late to the end of the chain would be caught here, and
        // the message names the one at fault.
        for (qsizetype i = after; i < chain.size(); ++i)
            QVERIFY2(!section->body()->isAncestorOf(chain.at(i)), qPrintable(chain.at(i)->objectName()));

        if (title == QStringLiteral("Working Hours")) {
            // The 7 shows that the new card read the record, and the change to 10 shows that it
            // keeps following it once made.
            auto *start = h.find<QComboBox>("workdayStart");
            QCOMPARE(start->currentData().toInt(), 7);
            runTask(h.notifier().setWorkdayStart(10));
            QTRY_COMPARE(start->currentData().toInt(), 10);
        }
    }

    // No widget of the page carries a style sheet of its own: Qt would match
    // it, and every widget inside it, against the whole application sheet
    // again at each step of building the page. Every card with content: an
    // administrator with a connected page, versions and an OAuth log, every
    // section open.
    void noWidgetOfThePageHasAStyleSheetOfItsOwn()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        QVERIFY(f.backend().setUserRole(user.email, QStringLiteral("admin")));
        // The role was changed on the server, so the client needs a fresh session before the page
        // is opened.
        runTask(user.client->auth().refreshSession());
        f.backend().insertRowAsService("social_accounts", {{"user_id", user.id}, {"platform", "facebook"},
                                                           {"account_name", "Lee Roofing"}, {"page_id", "p1"}});
        f.backend().insertRowAsService("app_versions", {{"platform", "windows"}, {"version", "0.0.0"},
                                                        {"force_update", true}});
        f.backend().insertRowAsService("oauth_debug_logs", {{"user_id", user.id}, {"pages_found", 0},
                                                            {"log", "[1] token exchange: ok"}});
        SettingsHarness h(*user.client);
        h.loadSettings();
        h.open();
        for (SettingsSection *section : h.screen->sections()) {
            // The sections that are open already are left alone, since toggle() would close them.
            if (!section->isExpanded())
                section->toggle();
        }
        // These rows come from the backend some time after the sections open, so the test waits
        // for them; gathering the widgets earlier would miss them.
        QTRY_VERIFY(h.screen->findChild<QWidget *>(QStringLiteral("connectedAccountRow")));
        QTRY_VERIFY(h.screen->findChild<QWidget *>(QStringLiteral("forceBadge")));
        auto *load = h.find<QPushButton>(QStringLiteral("loadLogButton"));
        QVERIFY(load);
        // The log is not there until it is asked for, so its widgets exist only after this click
        // and the wait below it.
        QTest::mouseClick(load, Qt::LeftButton);
        QTRY_VERIFY(h.screen->findChild<QWidget *>(QStringLiteral("pagesFound")));
        runTask(h.notifier().setVoiceReadbackEnabled(true));
        // Collects all the offenders before comparing, so a failure shows a class and object name
        // to look for and not just a count. findChildren() goes through all levels below the page.
        QStringList ownSheets;
        for (const QWidget *widget : h.screen->findChildren<QWidget *>()) {
            if (!widget->styleSheet().isEmpty())
                ownSheets << QStringLiteral("%1 %2").arg(QLatin1String(widget->metaObject()->className()),
                                                         widget->objectName());
        }
        QCOMPARE(ownSheets, QStringList());
    }

    // A polished widget is polished again, with everything it holds, each time
    // it is given a new parent. No widget of the page that holds others is
    // polished before the page is in the window it shows in: the page is
    // polished once, there, and not again as it is put together and placed.
    void thePageIsPolishedOnlyInItsWindow()
    {
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.loadSettings();
        // Must exist before open(), because the polishing it looks for would take place while the
        // page is put together.
        PolishOutsideWindow outside(h.root);
        h.open();
        QVERIFY(h.screen && h.screen->window() == h.root.get());
        // The filter has noted widgets from the whole application; this keeps those that ended up
        // on the page.
        const QStringList early = outside.on(h.screen);
        QVERIFY2(early.isEmpty(), qPrintable(early.join(QStringLiteral(", "))));
    }

    void adminSectionsFollowTheServerSetRole()
    {
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.loadSettings();
        h.open();
        // True only when both sections are shown. isHidden() is used because it tells whether the
        // section itself was hidden, whatever the state of the widgets around it.
        const auto adminShown = [&h] {
            return !h.screen->section("Admin — Version Management")->isHidden()
                   && !h.screen->section("Admin — Facebook OAuth Debug")->isHidden();
        };
        QVERIFY(h.screen->section("Admin — Version Management")->isHidden());
        QVERIFY(h.screen->section("Admin — Facebook OAuth Debug")->isHidden());
        // The page stays open throughout. The role changes on the server, the refreshed session
        // brings it to the client, and the sections must then appear, or go again, without the
        // page being made anew.
        QVERIFY(f.backend().setUserRole(f.user().email, QStringLiteral("tester")));
        runTask(f.user().client->auth().refreshSession());
        QTRY_VERIFY(adminShown());
        QVERIFY(f.backend().setUserRole(f.user().email, QStringLiteral("none")));
        runTask(f.user().client->auth().refreshSession());
        QTRY_VERIFY(h.screen->section("Admin — Version Management")->isHidden());
    }

    // A profile that cannot be read shows why and a retry, which loads it.
    void aFailedProfileLoadShowsItsErrorAndARetry()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        runTask(ProfileRepository(*user.client).createProfile(user.id, "Ann", "Lee", "Lee Roofing", QString()));
        SettingsHarness h(*user.client);
        h.loadSettings();
        // Stopped after the row was made and the settings were loaded but before the page opens,
        // so what fails is the page's own request for the profile.
        f.backend().stop();
        h.open();
        QTRY_VERIFY(h.find("profileRetry")->isVisible());
        QVERIFY(h.find<QLabel>("profileErrorText")->text().startsWith("Your profile could not be loaded: "));
        QVERIFY(!h.screen->profileLoaded());
        f.restart();
        QTest::mouseClick(h.find<QPushButton>("profileRetry"), Qt::LeftButton);
        QTRY_VERIFY(h.screen->profileLoaded());
        // The name comes from the row written before the stop, so the retry really fetched the
        // profile and did not just clear the error.
        QCOMPARE(h.find<QLineEdit>("firstNameField")->text(), QStringLiteral("Ann"));
        QVERIFY(!h.find("profileRetry")->isVisible());
    }

    void theProfileLoadsAndSavesTrimmed()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        runTask(ProfileRepository(*user.client)
                    .createProfile(user.id, "Ann", "Lee", "Lee Roofing", QStringLiteral("ops@lee.example")));
        SettingsHarness h(*user.client);
        h.loadSettings();
        runTask(h.notifier().setBusinessName(QStringLiteral("Lee Roofing")));
        h.open();

        QTRY_VERIFY(h.screen->profileLoaded());
        QCOMPARE(h.find<QLineEdit>("firstNameField")->text(), QStringLiteral("Ann"));
        QCOMPARE(h.find<QLineEdit>("lastNameField")->text(), QStringLiteral("Lee"));
        QCOMPARE(h.find<QLineEdit>("businessNameField")->text(), QStringLiteral("Lee Roofing"));
        QCOMPARE(h.find<QLineEdit>("domainEmailField")->text(), QStringLiteral("ops@lee.example"));
        QCOMPARE(h.find<QLabel>("domainEmailNote")->text(), QStringLiteral("Used as the From address when sending emails"));
        // Nothing has been edited yet, so there is nothing to offer for saving.
        QVERIFY(!h.find("saveProfileButton")->isVisible());

        // Edited and edited back still counts as edited.
        QLineEdit *first = h.find<QLineEdit>("firstNameField");
        first->setFocus();
        QTest::keyClick(first, Qt::Key_X);
        QTest::keyClick(first, Qt::Key_Backspace);
        QVERIFY(h.find("saveProfileButton")->isVisible());

        typeInto(first, QStringLiteral("  Bo "));
        typeInto(h.find<QLineEdit>("businessNameField"), QStringLiteral(" Berg BV  "));
        // Only spaces: the note below the field must treat this as blank while it is being typed,
        // before any save, and the save must then store no address at all.
        typeInto(h.find<QLineEdit>("domainEmailField"), QStringLiteral("   "));
        QCOMPARE(h.find<QLabel>("domainEmailNote")->text(), QStringLiteral("Leave blank to use the platform default"));
        QTest::mouseClick(h.find<BusyButton>("saveProfileButton"), Qt::LeftButton);

        // The bar may not exist yet when this is polled, so the pointer is checked before its text
        // is read.
        QTRY_VERIFY(MessageBar::current(h.screen) && MessageBar::current(h.screen)->text() == "Profile saved");
        QTRY_VERIFY(!h.find("saveProfileButton")->isVisible());
        // The row can be dereferenced unchecked because the test created it at the start.
        const Row row = *profileOf(*user.client);
        QCOMPARE(row.value("first_name").toString(), QStringLiteral("Bo"));
        // This field was not touched, so the save has to carry its loaded value along unchanged.
        QCOMPARE(row.value("last_name").toString(), QStringLiteral("Lee"));
        QCOMPARE(row.value("business_name").toString(), QStringLiteral("Berg BV"));
        // An address made only of spaces is stored as null, not as an empty string or as the
        // spaces.
        QVERIFY(row.value("business_domain_email").isNull());
        // The business name lives both in the profile row and in the settings record. The record
        // is waited for on its own, as the row being right does not show that the record has
        // followed.
        QTRY_COMPARE(h.settings().businessName, QStringLiteral("Berg BV"));
        QVERIFY(!h.find("firstNameField")->hasFocus());
    }

    // The record's name is empty (the sign-in could not copy it): the field
    // shows the row's, so a save keeps it. A save that ends after the page
    // closed still carries the name into the record.
    void aSaveNeverBlanksTheBusinessName()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        runTask(ProfileRepository(*user.client).createProfile(user.id, "Ann", "Lee", "Lee Roofing", std::nullopt));
        SettingsHarness h(*user.client);
        h.loadSettings();
        // Makes sure of the starting point: the row has a name and the record has none.
        QCOMPARE(h.settings().businessName, QString());
        h.open();
        QTRY_VERIFY(h.screen->profileLoaded());
        QCOMPARE(h.find<QLineEdit>("businessNameField")->text(), QStringLiteral("Lee Roofing"));
        // Only the last name is edited, so the business name that gets saved is whatever the page
        // had put in its field. Had that come from the empty record, the save would wipe the row's
        // name.
        typeInto(h.find<QLineEdit>("lastNameField"), QStringLiteral("Berg"));
        QTest::mouseClick(h.find<BusyButton>("saveProfileButton"), Qt::LeftButton);
        QTRY_VERIFY(MessageBar::current(h.screen) && MessageBar::current(h.screen)->text() == "Profile saved");
        QCOMPARE(profileOf(*user.client)->value("business_name").toString(), QStringLiteral("Lee Roofing"));
        QCOMPARE(profileOf(*user.client)->value("last_name").toString(), QStringLiteral("Berg"));
        QTRY_COMPARE(h.settings().businessName, QStringLiteral("Lee Roofing"));

        typeInto(h.find<QLineEdit>("businessNameField"), QStringLiteral("Berg Roofing"));
        QTest::mouseClick(h.find<BusyButton>("saveProfileButton"), Qt::LeftButton);
        h.root->setChild(new QWidget); // the page goes before the reply
        // The page is gone, so the harness must not keep a pointer to it. The checks that follow
        // use only the backend and the settings.
        h.screen = nullptr;
        // Each poll fetches the row again, so this waits until the save has arrived at the
        // backend.
        QTRY_COMPARE(profileOf(*user.client)->value("business_name").toString(), QStringLiteral("Berg Roofing"));
        QTRY_COMPARE(h.settings().businessName, QStringLiteral("Berg Roofing"));
    }

    void aUserWithoutARowGetsOne()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        // Makes sure that the user starts without a row, as the save has to create one here and
        // not just change it.
        QVERIFY(!profileOf(*user.client));
        SettingsHarness h(*user.client);
        h.loadSettings();
        h.open();
        // A missing row counts as a loaded profile with empty fields, not as a failed load.
        QTRY_VERIFY(h.screen->profileLoaded());
        QCOMPARE(h.find<QLineEdit>("firstNameField")->text(), QString());

        typeInto(h.find<QLineEdit>("firstNameField"), QStringLiteral("Pat"));
        typeInto(h.find<QLineEdit>("domainEmailField"), QStringLiteral(" pat@doe.example "));
        QTest::mouseClick(h.find<BusyButton>("saveProfileButton"), Qt::LeftButton);
        QTRY_VERIFY(MessageBar::current(h.screen) && MessageBar::current(h.screen)->text() == "Profile saved");
        const std::optional<Row> row = profileOf(*user.client);
        // QVERIFY leaves the test when the row is missing, so the dereferences below it are
        // reached only with a row.
        QVERIFY(row);
        QCOMPARE(row->value("first_name").toString(), QStringLiteral("Pat"));
        QCOMPARE(row->value("business_domain_email").toString(), QStringLiteral("pat@doe.example"));
    }

    void aFailingSaveKeepsTheButton()
    {
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.loadSettings();
        h.open();
        QTRY_VERIFY(h.screen->profileLoaded());
        typeInto(h.find<QLineEdit>("lastNameField"), QStringLiteral("Doe"));
        // Stopped only once the profile has loaded, so the save is the one request that can fail.
        f.backend().stop();
        auto *save = h.find<BusyButton>("saveProfileButton");
        QTest::mouseClick(save, Qt::LeftButton);
        // Allows 20 seconds in place of the usual five of QTRY_VERIFY for the failure to be
        // reported.
        QTRY_VERIFY_WITH_TIMEOUT(MessageBar::current(h.screen)
                                     && MessageBar::current(h.screen)->text().startsWith("Failed to save: "),
                                 20000);
        // After the failure the user must be able to try again: the button is still there, no
        // longer busy and can be clicked, and the edit still counts as unsaved.
        QVERIFY(save->isVisible());
        QVERIFY(!save->isBusy());
        QVERIFY(save->isEnabled());
        QVERIFY(h.screen->profileDirty());
    }

    void themesAccentsAndTextSizeApplyAtOnce()
    {
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.loadSettings();
        h.open();
        h.openSection(QStringLiteral("Appearance"));
        // The section has to be opened before these are looked up, as its cards do not exist until
        // then. Both pickers stay in existence from here on, and a theme change only switches
        // which of them is visible.
        auto *light = h.find("accentPickerLight");
        auto *dark = h.find("accentPickerDark");

        QTest::mouseClick(h.find<QAbstractButton>("themeTile_plain_light"), Qt::LeftButton);
        QTRY_COMPARE(ThemeController::instance()->preset().id, QStringLiteral("plain_light"));
        QVERIFY(light->isVisible());
        QVERIFY(!dark->isVisible());
        // No accent has been chosen, so the picker marks the default for light themes; the dark
        // picker has a default of its own.
        QCOMPARE(static_cast<settings::AccentColorPicker *>(light)->markedColor(), 0xFF1565C0u);

        QTest::mouseClick(h.find<QAbstractButton>("themeTile_plain_dark"), Qt::LeftButton);
        QTRY_COMPARE(ThemeController::instance()->preset().id, QStringLiteral("plain_dark"));
        QTRY_VERIFY(dark->isVisible());
        QVERIFY(!light->isVisible());
        QCOMPARE(static_cast<settings::AccentColorPicker *>(dark)->markedColor(), 0xFF42A5F5u);
        // The object name holds the colour as alpha, red, green and blue in hex: FF00897B is the
        // opaque colour 0xFF00897B that the three checks below expect in the applied theme, in the
        // record and as the picker's mark.
        QTest::mouseClick(dark->findChild<QAbstractButton *>("accent_FF00897B"), Qt::LeftButton);
        QTRY_COMPARE(ThemeController::instance()->preset().primaryColor.rgba(), 0xFF00897Bu);
        QCOMPARE(h.settings().accentColorDark, 0xFF00897Bu);
        QCOMPARE(static_cast<settings::AccentColorPicker *>(dark)->markedColor(), 0xFF00897Bu);

        // An ice theme hides both pickers; the accent stays stored.
        QTest::mouseClick(h.find<QAbstractButton>("themeTile_green_ice"), Qt::LeftButton);
        QTRY_COMPARE(ThemeController::instance()->preset().id, QStringLiteral("green_ice"));
        QVERIFY(!light->isVisible() && !dark->isVisible());
        QCOMPARE(h.settings().accentColorDark, 0xFF00897Bu);

        QTest::mouseClick(h.find<QAbstractButton>("textSize_large"), Qt::LeftButton);
        QTRY_COMPARE(ThemeController::instance()->textScale(), 1.35);
        QCOMPARE(h.settings().textSize, QStringLiteral("large"));
        QVERIFY(h.find<settings::TextSizeOption>("textSize_large")->isSelected());
        QVERIFY(!h.find<settings::TextSizeOption>("textSize_medium")->isSelected());
    }

    // Every painted tile and row of the page from the keyboard: Tab reaches
    // it, it shows the focus ring while focused, and Enter clicks it.
    void tilesAreReachedMarkedAndClickedFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("name");
        // An empty name stands for the section's own header, which the test reaches through the
        // section and not by object name.
        QTest::newRow("section header") << QStringLiteral("Notifications") << QString();
        QTest::newRow("theme tile") << QStringLiteral("Appearance") << QStringLiteral("themeTile_plain_dark");
        QTest::newRow("text size option") << QStringLiteral("Appearance") << QStringLiteral("textSize_large");
        QTest::newRow("tone tile") << QStringLiteral("AI Reply Tone") << QStringLiteral("tone_friendly");
        QTest::newRow("logo box") << QStringLiteral("Business Branding") << QStringLiteral("logoBox");
        QTest::newRow("design tile") << QStringLiteral("Business Branding") << QStringLiteral("invoiceTheme_bold");
    }
    void tilesAreReachedMarkedAndClickedFromTheKeyboard()
    {
        QFETCH(QString, section);
        QFETCH(QString, name);
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.loadSettings();
        h.open();
        h.openSection(section);
        // The section is open by now, so its tiles exist to be found. A header that is not a
        // button gives null here and fails the next check.
        auto *target = name.isEmpty() ? qobject_cast<QAbstractButton *>(h.screen->section(section)->header())
                                      : h.find<QAbstractButton>(name);
        QVERIFY(target);
        QVERIFY(test::tabChain(h.root.get()).contains(target));

        target->setFocus(Qt::TabFocusReason);
        // Waited for, because focus may arrive only once the window is active.
        QTRY_VERIFY(target->hasFocus());
        QVERIFY(test::paintsFocusRing(target));
        QSignalSpy clicked(target, &QAbstractButton::clicked);
        QTest::keyClick(target, Qt::Key_Return);
        // Exactly one: the press and the release of the key together must not click twice.
        QCOMPARE(clicked.count(), 1);
    }

    void unknownStoredValuesMarkNothing()
    {
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.loadSettings();
        // Written to the record before the page is opened, so the tiles are made with values that
        // match none of them. The copies change only the theme and the text size.
        runTask(h.notifier().update(h.settings()
                                        .copyWith(&AppSettings::themeName, QStringLiteral("no_such_theme"))
                                        .copyWith(&AppSettings::textSize, QStringLiteral("huge"))));
        h.open();
        h.openSection(QStringLiteral("Appearance"));
        for (const auto *tile : h.screen->findChildren<settings::ThemeTile *>())
            QVERIFY2(!tile->isSelected(), qPrintable(tile->themeId()));
        for (const auto *option : h.screen->findChildren<settings::TextSizeOption *>())
            QVERIFY(!option->isSelected());
        // An unknown theme is neither light nor dark to the page, so it offers no accent, as with
        // the ice themes.
        QVERIFY(!h.find("accentPickerLight")->isVisible());
        QVERIFY(!h.find("accentPickerDark")->isVisible());
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it, as the next
// line does.
VORMELD_TEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
