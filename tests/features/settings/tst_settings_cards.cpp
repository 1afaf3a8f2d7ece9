// The cards that change the settings record at once: the branding card (logo
// through the image picker, contact fields, invoice design), working hours, AI
// tone, voice read-back and reminders, with stored values outside the offered
// lists left alone.

#include "features/settings/preference_cards.h"
#include "platform/error/error.h"
#include "settings_harness.h"
#include "support/backend_fixture.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Encodes a small half-transparent picture in memory, so the tests need no image file. It is 120
// by 60 pixels, well inside the 600 by 300 the card asks the picker for. The failing pick test
// calls it twice and relies on getting the same bytes.
QByteArray pngBytes()
{
    QImage image(120, 60, QImage::Format_ARGB32);
    image.fill(QColor(20, 120, 200, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// A picker whose pick fails, as the desktop one does for a file that is no image.
class FailingPicker final : public ImagePicker
{
public:
    QCoro::Task<std::optional<PickedImage>> pickImage(QObject *, ImagePickOptions) override
    {
        // The co_return below is never reached, but it makes this function a coroutine. The
        // exception is thus kept in the task and comes out where the pick is awaited, not at the
        // call itself.
        throw AppException(QStringLiteral("The file \"notes.png\" is not an image that can be read."));
        co_return std::nullopt;
    }
};

// Reads the state the logo box publishes as a property: "none", "logo" or "broken" in these tests.
// This spares them comparing pixels.
QString logoState(const SettingsHarness &h)
{
    return h.find("logoBox")->property("logoState").toString();
}

// Lists the entries in index order, which the tests rely on when they emit activated() with a
// position.
QStringList items(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

// Each slot pairs a fresh BackendFixture with a SettingsHarness built on its user's client; the
// fixture is declared first so that it outlives the harness. Most slots act on a widget and then
// wait for the settings record, because storing may finish after the click returns.
class TestSettingsCards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Goes from no logo to a picked one, a cancelled second pick and removal. The upload button is
    // looked up once and kept, so it has to be the same widget that changes its text between
    // Upload and Replace.
    void aPickedLogoIsStoredShownAndRemoved()
    {
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.loadSettings();
        h.open();
        h.openSection(QStringLiteral("Business Branding"));
        auto *upload = h.find<QPushButton>("uploadLogoButton");
        QCOMPARE(upload->text(), QStringLiteral("Upload"));
        QVERIFY(!h.find("removeLogoButton")->isVisible());
        QCOMPARE(logoState(h), QStringLiteral("none"));

        const QByteArray bytes = pngBytes();
        // One image is queued for two picks: the first takes it, the second finds nothing and so
        // stands for a cancelled dialog.
        h.picker.queue(PickedImage{bytes, "logo.png", "/tmp/logo.png", "image/png"});
        QTest::mouseClick(upload, Qt::LeftButton);
        // The record must hold the picked bytes themselves in base64. Scaling is left to the
        // picker, which is told the limits, so the card does not encode the image again.
        QTRY_COMPARE(h.settings().logoBase64, QString::fromLatin1(bytes.toBase64()));
        QCOMPARE(h.picker.calls().size(), 1);
        QCOMPARE(h.picker.calls().at(0).maxWidth, 600);
        QCOMPARE(h.picker.calls().at(0).maxHeight, 300);
        QCOMPARE(h.picker.calls().at(0).quality, 90);
        QTRY_COMPARE(logoState(h), QStringLiteral("logo"));
        QCOMPARE(upload->text(), QStringLiteral("Replace"));
        QVERIFY(h.find("removeLogoButton")->isVisible());
        QCOMPARE(h.find<QLabel>("logoStatus")->text(), QStringLiteral("Logo uploaded"));

        // Cancelling the dialog keeps the logo and clears the loader.
        QTest::mouseClick(h.find<QAbstractButton>("logoBox"), Qt::LeftButton);
        QTRY_COMPARE(logoState(h), QStringLiteral("logo"));
        // The count shows that clicking the box did open the picker a second time; the unchanged
        // logo alone would not prove it.
        QCOMPARE(h.picker.calls().size(), 2);
        QCOMPARE(h.settings().logoBase64, QString::fromLatin1(bytes.toBase64()));

        QTest::mouseClick(h.find<QPushButton>("removeLogoButton"), Qt::LeftButton);
        // Removing stores an empty string, which is the value that stands for no logo.
        QTRY_COMPARE(h.settings().logoBase64, QString());
        QCOMPARE(upload->text(), QStringLiteral("Upload"));
        QVERIFY(!h.find("removeLogoButton")->isVisible());
        QCOMPARE(h.find<QLabel>("logoStatus")->text(), QStringLiteral("No logo set"));
    }

    void aFailingPickStoresNothing()
    {
        BackendFixture f;
        // Declared before the harness, which is handed a pointer to it, so that it is destroyed
        // after the harness.
        FailingPicker failing;
        SettingsHarness h(*f.user().client, &failing);
        h.loadSettings();
        // A logo is stored first so that the failure has something to spoil: afterwards the box
        // must be back at "logo", not stuck loading, and the record unchanged.
        runTask(h.notifier().setLogoBase64(QString::fromLatin1(pngBytes().toBase64())));
        h.open();
        h.openSection(QStringLiteral("Business Branding"));
        // Has to be set up before the click. It also demands the message: Qt Test fails the slot
        // if the warning never comes, so an error swallowed on the way would be noticed.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Uncaught error: .*notes\\.png"));
        QTest::mouseClick(h.find<QPushButton>("uploadLogoButton"), Qt::LeftButton);
        QTRY_COMPARE(logoState(h), QStringLiteral("logo"));
        QCOMPARE(h.settings().logoBase64, QString::fromLatin1(pngBytes().toBase64()));
    }

    // Text that is no image still counts as a stored logo. The button therefore offers Replace and
    // the remove button is there, so the user can get rid of it.
    void aLogoThatDoesNotDecodeShowsTheBrokenIcon()
    {
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.loadSettings();
        runTask(h.notifier().setLogoBase64(QStringLiteral("bm90IGFuIGltYWdl")));
        h.open();
        h.openSection(QStringLiteral("Business Branding"));
        QCOMPARE(logoState(h), QStringLiteral("broken"));
        QCOMPARE(h.find<QPushButton>("uploadLogoButton")->text(), QStringLiteral("Replace"));
        QVERIFY(!h.find("removeLogoButton")->isHidden());
    }

    // Covers both ways of storing a contact field, Enter and loss of focus. Blanks around the text
    // are dropped in the record, while those inside the number stay.
    void contactFieldsAreStoredTrimmedOnEnterAndOnLeaving()
    {
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.loadSettings();
        h.open();
        h.openSection(QStringLiteral("Business Branding"));
        auto *phone = h.find<QLineEdit>("phoneField");
        auto *email = h.find<QLineEdit>("contactEmailField");

        phone->setFocus();
        QTest::keyClicks(phone, QStringLiteral("  (555) 123-4567 "));
        email->setFocus(); // leaving the phone field
        QTRY_COMPARE(h.settings().phoneNumber, QStringLiteral("(555) 123-4567"));

        QTest::keyClicks(email, QStringLiteral(" hi@lee.example "));
        QTest::keyClick(email, Qt::Key_Return);
        QTRY_COMPARE(h.settings().businessEmail, QStringLiteral("hi@lee.example"));

        // Leaving a field that was not changed stores its text again.
        runTask(h.notifier().setPhoneNumber(QStringLiteral("other")));
        // The field still shows the typed number although the record now says "other". Merely
        // entering and leaving it writes the number back, so the store does not depend on an edit.
        phone->setFocus();
        email->setFocus();
        QTRY_COMPARE(h.settings().phoneNumber, QStringLiteral("  (555) 123-4567 ").trimmed());
    }

    // Covers a record that arrives after the card was built with empty fields. Filling is done per
    // field and once, so it does not overwrite what someone is typing or has already been shown.
    void aLateRecordFillsTheContactFieldsOnceExceptTheFocusedOne()
    {
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.loadSettings();
        h.open();
        h.openSection(QStringLiteral("Business Branding"));
        auto *phone = h.find<QLineEdit>("phoneField");
        auto *email = h.find<QLineEdit>("contactEmailField");
        email->setFocus();
        // Focus may arrive only through the event loop. Updating the record earlier could find the
        // field without focus and fill it.
        QTRY_VERIFY(email->hasFocus());

        // Both values come in a single update, so the difference between the two fields below is
        // due to the focus alone.
        runTask(h.notifier().update(h.settings()
                                        .copyWith(&AppSettings::phoneNumber, QStringLiteral("111"))
                                        .copyWith(&AppSettings::businessEmail, QStringLiteral("late@lee.example"))));
        QCOMPARE(phone->text(), QStringLiteral("111"));
        QCOMPARE(email->text(), QString());

        // Only once: a later record leaves the fields as they are.
        runTask(h.notifier().update(h.settings().copyWith(&AppSettings::phoneNumber, QStringLiteral("222"))));
        QCOMPARE(phone->text(), QStringLiteral("111"));
    }

    void anInvoiceDesignIsChosenAtOnce()
    {
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.loadSettings();
        h.open();
        h.openSection(QStringLiteral("Business Branding"));
        // Collects all selected designs, not just the first, so comparing with a list of one also
        // proves that the earlier choice was cleared.
        const auto selected = [&h] {
            QStringList ids;
            for (const char *id : {"classic", "modern", "minimal", "bold"}) {
                if (h.find(QStringLiteral("invoiceTheme_") + QLatin1String(id))->property("selected").toBool())
                    ids << QLatin1String(id);
            }
            return ids;
        };
        QCOMPARE(selected(), QStringList{"classic"});
        QTest::mouseClick(h.find<QAbstractButton>("invoiceTheme_bold"), Qt::LeftButton);
        QTRY_COMPARE(h.settings().invoiceTheme, QStringLiteral("bold"));
        QCOMPARE(selected(), QStringList{"bold"});
        // A change made elsewhere (the invoice page) shows at once.
        runTask(h.notifier().setInvoiceTheme(QStringLiteral("minimal")));
        QCOMPARE(selected(), QStringList{"minimal"});
    }

    // The two lists are fixed and differ: the start runs from 6 to 18, the end from noon to
    // midnight, 13 entries each. Neither choice limits or moves the other.
    void workingHoursOfferTheirListsAndStoreTheChoice()
    {
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.loadSettings();
        h.open();
        h.openSection(QStringLiteral("Working Hours"));
        auto *start = h.find<QComboBox>("workdayStart");
        auto *end = h.find<QComboBox>("workdayEnd");
        QStringList starts;
        for (int hour = 6; hour <= 18; ++hour)
            starts << settings::hourLabel(hour);
        QCOMPARE(items(start), starts);
        QCOMPARE(items(start).first(), QStringLiteral("6:00 AM"));
        QVERIFY(!items(start).contains("12:00 AM"));
        QCOMPARE(items(end).size(), 13);
        QCOMPARE(items(end).first(), QStringLiteral("12:00 PM"));
        QCOMPARE(items(end).last(), QStringLiteral("12:00 AM"));
        QCOMPARE(start->currentText(), QStringLiteral("9:00 AM"));
        QCOMPARE(end->currentText(), QStringLiteral("5:00 PM"));

        // An end before the start is stored as chosen.
        emit end->activated(0);
        // Index 0 is 12:00 PM, stored as hour 12, although the day still starts at 9. The signal
        // is emitted by hand because setCurrentIndex() does not send activated(), which stands for
        // a choice by the user.
        QTRY_COMPARE(h.settings().workdayEnd, 12);
        // The item data holds the hour, so the entry is found by its value 13 instead of by its
        // position in the list.
        emit start->activated(start->findData(13));
        QTRY_COMPARE(h.settings().workdayStart, 13);
        // The start is now 13 and the end 12; the end must not be pushed along.
        QCOMPARE(end->currentText(), QStringLiteral("12:00 PM"));
    }

    void storedValuesOutsideTheListsShowNoChoiceAndStay()
    {
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.loadSettings();
        // Each value lies outside what its card offers: hour 5 is just below the first entry, and
        // 45 minutes falls between 30 and 60. Read-back is switched on so that the voice choices
        // are on show too.
        const AppSettings odd = h.settings()
                                    .copyWith(&AppSettings::workdayStart, 5)
                                    .copyWith(&AppSettings::defaultReminderMins, 45)
                                    .copyWith(&AppSettings::aiTone, QStringLiteral("sarcastic"))
                                    .copyWith(&AppSettings::voiceGender, QStringLiteral("robot"))
                                    .copyWith(&AppSettings::voiceReadbackEnabled, true);
        runTask(h.notifier().update(odd));
        h.open();
        for (const char *title : {"Working Hours", "Notifications", "AI Reply Tone", "AI Assist — Voice"})
            h.openSection(QString::fromUtf8(title));
        // An index of -1 leaves the box without a choice. Falling back to the first entry would
        // show the user a value that is not stored.
        QCOMPARE(h.find<QComboBox>("workdayStart")->currentIndex(), -1);
        QCOMPARE(h.find<QComboBox>("defaultReminder")->currentIndex(), -1);
        for (const char *tone : {"tone_professional", "tone_friendly", "tone_concise"})
            QVERIFY(!h.find<settings::ToneTile>(QLatin1String(tone))->isSelected());
        for (const char *gender : {"voiceGender_female", "voiceGender_default", "voiceGender_male"})
            QVERIFY(!h.find<QAbstractButton>(QLatin1String(gender))->isChecked());
        // Gives a delayed write the time to happen. The whole record is then compared, so a card
        // that "corrects" its value just by being opened is caught, whichever field it changes.
        QTest::qWait(50);
        QCOMPARE(h.settings(), odd);
    }

    // Selecting a tile must also deselect the former one, so both are checked once the record has
    // changed.
    void toneTilesStoreTheirValue()
    {
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.loadSettings();
        h.open();
        h.openSection(QStringLiteral("AI Reply Tone"));
        QVERIFY(h.find<settings::ToneTile>("tone_professional")->isSelected());
        QTest::mouseClick(h.find<QAbstractButton>("tone_friendly"), Qt::LeftButton);
        QTRY_COMPARE(h.settings().aiTone, QStringLiteral("friendly"));
        QVERIFY(h.find<settings::ToneTile>("tone_friendly")->isSelected());
        QVERIFY(!h.find<settings::ToneTile>("tone_professional")->isSelected());
    }

    // Slider positions are hundredths: 75 means 0.75 and is stored as 0.8, and 125 means 1.25 and
    // becomes 1.3, so halves go up. The word depends on which side of 1.0 the value lies, and only
    // the speed carries the × sign.
    void voiceSlidersStoreTheNearestTenth_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("stop");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("label");
        QTest::newRow("speed 0.75") << "voiceRate" << 75 << 0.8 << "Slower" << "0.8×";
        QTest::newRow("speed 1.0") << "voiceRate" << 100 << 1.0 << "Normal" << "1.0×";
        QTest::newRow("speed 2.0") << "voiceRate" << 200 << 2.0 << "Faster" << "2.0×";
        QTest::newRow("pitch 1.25") << "voicePitch" << 125 << 1.3 << "Higher" << "1.3";
        QTest::newRow("pitch 0.5") << "voicePitch" << 50 << 0.5 << "Lower" << "0.5";
    }

    void voiceSlidersStoreTheNearestTenth()
    {
        QFETCH(QString, slider);
        QFETCH(int, stop);
        QFETCH(double, stored);
        QFETCH(QString, word);
        QFETCH(QString, label);
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.loadSettings();
        // Both start at 1.5, which none of the rows stores, so each row has to bring about a real
        // change before its check can pass.
        runTask(h.notifier().setVoiceRate(1.5));
        runTask(h.notifier().setVoicePitch(1.5));
        h.open();
        h.openSection(QStringLiteral("AI Assist — Voice"));
        QVERIFY(!h.find(slider + "Slider")->isVisible());
        QTest::mouseClick(h.find<QAbstractButton>("voiceReadbackSwitch"), Qt::LeftButton);
        QTRY_VERIFY(h.settings().voiceReadbackEnabled);
        QTRY_VERIFY(h.find(slider + "Slider")->isVisible());
        QCOMPARE(h.find<QLabel>(slider + "Value")->text(), slider == "voiceRate" ? "1.5×" : "1.5");

        h.find<QSlider>(slider + "Slider")->setValue(stop);
        const auto value = [&] { return slider == "voiceRate" ? h.settings().voiceRate : h.settings().voicePitch; };
        QTRY_COMPARE(value(), stored);
        QCOMPARE(h.find<QLabel>(slider + "Word")->text(), word);
        QCOMPARE(h.find<QLabel>(slider + "Value")->text(), label);
        // The handle moves to the stored tenth as well: a stop of 75 ends at 80. qRound is needed
        // because a tenth such as 0.8 has no exact binary form, and cutting off the product could
        // land one lower.
        QCOMPARE(h.find<QSlider>(slider + "Slider")->value(), qRound(stored * 100));

        // Read-back off hides the voice controls; the values stay.
        QTest::mouseClick(h.find<QAbstractButton>("voiceReadbackRow"), Qt::LeftButton);
        // Here the switch is turned off through its row, while it was turned on through the switch
        // itself; both must work.
        QTRY_VERIFY(!h.settings().voiceReadbackEnabled);
        QVERIFY(!h.find(slider + "Slider")->isVisible());
        QCOMPARE(value(), stored);
    }

    // A drag shows every stop at once and writes the settings once, when let go.
    void aSliderDragIsOneWrite()
    {
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.openVoiceSection();
        auto *slider = h.find<QSlider>(QStringLiteral("voiceRateSlider"));
        QTRY_VERIFY(slider->isVisible());
        // Opening the section may already have written something, so the counts are compared with
        // these starting values and not with zero.
        const int writes = h.preferences.writes;
        const qsizetype keys = h.preferences.keys;
        // Marks the handle as held, which is how the card can tell a drag from a single step.
        // Without it each position would count as a finished change.
        slider->setSliderDown(true);
        for (int v = slider->minimum(); v <= slider->maximum(); ++v) {
            slider->setSliderPosition(v);
            // Runs the event loop at each position, so a write queued by any of them would show in
            // the count below.
            QCoreApplication::processEvents();
        }
        // The record in memory has followed the drag to its end while nothing has been written
        // yet. Only letting go saves it.
        QCOMPARE(h.settings().voiceRate, 2.0);
        QCOMPARE(h.find<QLabel>(QStringLiteral("voiceRateValue"))->text(), QStringLiteral("2.0×"));
        QCOMPARE(h.preferences.writes, writes);
        slider->setSliderDown(false);
        QTRY_COMPARE(h.preferences.writes, writes + 1);
        // One key for one write: just the changed setting is saved, not the whole record.
        QCOMPARE(h.preferences.keys, keys + 1);
        // The key begins with the user's id, which keeps the settings of several accounts on one
        // device apart.
        QCOMPARE(h.preferences.getReal(f.user().id + QStringLiteral("_settings_voice_rate")), 2.0);
    }

    // Covers the voice choice and the reminder time together. Switching reminders off hides the
    // list of times but keeps the chosen one, so it is back when they are switched on again.
    void theVoiceAndTheDefaultReminderAreChosen()
    {
        BackendFixture f;
        SettingsHarness h(*f.user().client);
        h.openVoiceSection();
        QVERIFY(h.find<QAbstractButton>("voiceGender_default")->isChecked());
        QTest::mouseClick(h.find<QAbstractButton>("voiceGender_female"), Qt::LeftButton);
        QTRY_COMPARE(h.settings().voiceGender, QStringLiteral("female"));
        QVERIFY(h.find<QAbstractButton>("voiceGender_female")->isChecked());
        QVERIFY(!h.find<QAbstractButton>("voiceGender_default")->isChecked());

        h.openSection(QStringLiteral("Notifications"));
        auto *minutes = h.find<QComboBox>("defaultReminder");
        QCOMPARE(items(minutes), (QStringList{"15 min before", "30 min before", "1 hr before", "2 hrs before"}));
        QCOMPARE(minutes->currentText(), QStringLiteral("30 min before"));
        // Position 3 is "2 hrs before" and is stored as 120 minutes. Reordering the list would
        // change what this line chooses, which is why the entries are compared first.
        emit minutes->activated(3);
        QTRY_COMPARE(h.settings().defaultReminderMins, 120);
        QTest::mouseClick(h.find<QAbstractButton>("remindersSwitch"), Qt::LeftButton);
        QTRY_VERIFY(!h.settings().remindersEnabled);
        QVERIFY(!minutes->isVisible());
        QCOMPARE(h.settings().defaultReminderMins, 120);
        QTest::mouseClick(h.find<QAbstractButton>("remindersSwitch"), Qt::LeftButton);
        QTRY_VERIFY(h.settings().remindersEnabled);
        QTRY_VERIFY(minutes->isVisible());
        QCOMPARE(minutes->currentText(), QStringLiteral("2 hrs before"));
    }
};

VORMELD_TEST_MAIN(TestSettingsCards)
#include "tst_settings_cards.moc"
