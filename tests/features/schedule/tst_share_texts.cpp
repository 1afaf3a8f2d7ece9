// The share sheet's texts in New York time: one entry's lines by kind, the
// duration's forms, the month heading, the image prompt by kind with its cuts
// and the address read from an image reply.

#include "features/schedule/share_texts.h"
#include "platform/error/error.h"
#include "support/test_main.h"
#include "support/time_zone.h"

#include <QTest>

using namespace vormeld;
using namespace vormeld::share;

namespace {

// Feeds entry rows and plain strings to the share functions and compares the whole result, so
// wording, order, blank lines and punctuation are fixed together. Entries start as a row from
// entry(), and with() and without() then change columns to reach one case at a time. Times are
// stored as UTC text while the expected strings show New York wall time, so the zone set here must
// hold before a date is formatted. The image reply test turns a thrown Error into its text, which
// lets one column hold addresses and failures alike.
VORMELD_TEST_TIME_ZONE("America/New_York");

// Takes New York wall time in March 2026 and writes it as UTC text with milliseconds. Daylight
// saving time began on 8 March, so at(12, 10) gives 2026-03-12T14:00:00.000Z; a date before the
// 8th would be five hours off instead of four.
QString at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::LocalTime).toUTC().toString(Qt::ISODateWithMs);
}

// An entry on Thursday 12 March 2026 from 10:00, `minutes` long.
Row entry(const QString &kind, const QString &title, const QString &customer, int minutes = 60)
{
    // The end is counted from the start's own text, which reads back as UTC, so 90 minutes give
    // 15:30:00.000Z. An empty customer is still a column, holding an empty string.
    return Row{{"entry_type", kind}, {"title", title}, {"customer_name", customer}, {"start_time", at(12, 10)},
               {"end_time", QDateTime::fromString(at(12, 10), Qt::ISODateWithMs).addSecs(minutes * 60).toString(Qt::ISODateWithMs)}};
}

Row with(Row row, const QVariantMap &columns)
{
    // insert() replaces a value the row already has, so this can overwrite start_time as well as
    // add new columns.
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// Takes columns out altogether, to test a missing value rather than an empty one.
Row without(Row row, const QStringList &columns)
{
    for (const QString &column : columns)
        row.remove(column);
    return row;
}

// What 14:00 UTC on that Thursday reads as in New York; with another UTC offset the rows using it
// would fail.
const QString kStart = QStringLiteral("🕐 Thu, Mar 12 • 10:00 AM");

QString repeated(int count)
{
    return QString(count, u'x');
}

} // namespace

// Qt Test calls the slot ending in _data first, then runs its partner once for each row. QFETCH
// finds a column by name and needs the very type given to addColumn, so the two slots of a pair
// have to change together.
class TestShareTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shareText_data()
    {
        QTest::addColumn<QVariantList>("entries");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("business");
        QTest::addColumn<QString>("expected");
        const auto one = [](const Row &row) { return QVariantList{row}; };
        const int appointment = int(EntryType::appointment);
        const QString checkup = QStringLiteral("📅 APPOINTMENT: Checkup\n👤 Ann\n") + kStart + "\n⏱  ";

        // 90 minutes split into 1 hour and 30 minutes. The business name has no place in the text
        // of a single entry, so "Acme" must not show up.
        QTest::newRow("1h 30m") << one(entry("appointment", "Checkup", "Ann", 90)) << appointment << "Acme"
                                << checkup + "1h 30m";
        QTest::newRow("45m") << one(entry("appointment", "Checkup", "Ann", 45)) << appointment << "" << checkup + "45m";
        // Zero minutes are dropped after full hours, but when the end equals the start, as in the
        // next row, the line stays and says 0m.
        QTest::newRow("2h") << one(entry("appointment", "Checkup", "Ann", 120)) << appointment << "" << checkup + "2h";
        QTest::newRow("0m") << one(entry("appointment", "Checkup", "Ann", 0)) << appointment << "" << checkup + "0m";
        // The kind decides which columns are used: a meeting ignores location and expected_outcome
        // even when they are filled.
        QTest::newRow("meeting in person, no link, holding event columns")
            << one(with(entry("meeting", "Sync", "Bo"),
                        {{"meeting_platform", "In Person"}, {"location", "Hall"}, {"expected_outcome", "Win"}}))
            << appointment << ""
            << "📅 MEETING: Sync\n👤 Bo\n" + kStart + "\n⏱  1h\n💻 In Person";
        QTest::newRow("meeting with link")
            << one(with(entry("meeting", "Sync", ""), {{"meeting_platform", "Zoom"}, {"meeting_link", "https://z/1"}}))
            << appointment << ""
            << "📅 MEETING: Sync\n" + kStart + "\n⏱  1h\n💻 Zoom\n🔗 https://z/1";
        QTest::newRow("event holding meeting columns")
            << one(with(entry("event", "Gala", "Club"), {{"location", "Hall"}, {"expected_outcome", "Raise $5k"},
                                                        {"meeting_platform", "Zoom"}, {"meeting_link", "https://z/1"}}))
            << appointment << ""
            << "📅 EVENT: Gala\n👤 Club\n" + kStart + "\n⏱  1h\n📍 Hall\n🎯 Raise $5k";
        QTest::newRow("no end") << one(without(entry("appointment", "Checkup", "Ann"), {"end_time"})) << appointment
                                << "" << "📅 APPOINTMENT: Checkup\n👤 Ann\n" + kStart;
        // A start that can't be parsed takes the duration with it, although end_time is still
        // readable.
        QTest::newRow("unreadable start") << one(with(entry("appointment", "Checkup", "Ann"), {{"start_time", "soon"}}))
                                          << appointment << "" << "📅 APPOINTMENT: Checkup\n👤 Ann";
        QTest::newRow("notes") << one(with(entry("appointment", "Checkup", "Ann"), {{"description", "Bring keys"}}))
                               << appointment << "" << checkup + "1h\n\nBring keys";
        QTest::newRow("bare entry") << one(Row{{"entry_type", "appointment"}, {"title", "Walk-in"}}) << appointment << ""
                                    << "📅 APPOINTMENT: Walk-in";
        // An empty label is the name even beside a title; the trailing blank goes with the trim.
        QTest::newRow("other with empty label") << one(Row{{"entry_type", "other"}, {"custom_label", ""}, {"title", "T"}})
                                                << appointment << "" << "📅 OTHER:";
        QTest::newRow("other without label") << one(Row{{"entry_type", "other"}, {"title", "Choir"}}) << appointment
                                             << "" << "📅 OTHER: Choir";
        // One entry keeps the single form, without bullet or heading, even when a business name is
        // given.
        QTest::newRow("one entry found in a month")
            << one(entry("event", "Gala", "")) << int(EntryType::event) << "Acme" << "📅 EVENT: Gala\n" + kStart + "\n⏱  1h";

        QVariantList events;
        for (const char *name : {"A", "B", "C"})
            events << entry("event", name, "");
        const QString block = "\n" + kStart + "\n⏱  1h";
        // A name made of spaces counts as none, and "Our Business" takes its place.
        QTest::newRow("three events, blank business name")
            << events << int(EntryType::event) << "   "
            << "Our Business — events for March 2026:\n\n• 📅 EVENT: A" + block + "\n\n• 📅 EVENT: B" + block
                   + "\n\n• 📅 EVENT: C" + block;
        QTest::newRow("business name trimmed")
            << QVariantList{entry("other", "x", ""), entry("other", "y", "")} << int(EntryType::other) << "  Acme "
            << "Acme — others for March 2026:\n\n• 📅 OTHER: x" + block + "\n\n• 📅 OTHER: y" + block;
    }
    void shareText()
    {
        QFETCH(QVariantList, entries);
        QFETCH(int, type);
        QFETCH(QString, business);
        QFETCH(QString, expected);
        Selection selection;
        for (const QVariant &row : entries)
            selection.entries << row.toMap();
        selection.type = EntryType(type);
        // 23:00 in New York on 31 March is already 03:00 UTC on 1 April, so a heading made from
        // the UTC date would say April.
        selection.month = QDateTime(QDate(2026, 3, 31), QTime(23, 0));
        QCOMPARE(buildPromptText(selection, business), expected);
    }

    void imagePrompt_data()
    {
        QTest::addColumn<QVariantList>("entries");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");
        const QString head = QStringLiteral("Professional social media graphic for a ");
        const QString tail = QStringLiteral("Bright, inviting colors. Modern design. No text overlay.");
        // The pieces carry their own trailing space, so an absent part leaves no double space
        // behind.
        const QString appointment = QStringLiteral("business appointment. Professional, trustworthy, clean aesthetic. ");
        const Row bare{{"entry_type", "appointment"}};
        const auto withNotes = [&](const QString &notes) { return QVariantList{with(bare, {{"description", notes}})}; };

        QTest::newRow("bare appointment") << QVariantList{bare} << "" << "" << head + appointment + tail;
        QTest::newRow("appointment with title and customer")
            << QVariantList{entry("appointment", "Checkup", "Ann")} << "" << ""
            << head + "business appointment for \"Checkup\" with Ann. Professional, trustworthy, clean aesthetic. " + tail;
        // "In Person" is not named as a platform, so the "on" phrase is missing, unlike in the
        // Zoom row.
        QTest::newRow("meeting in person")
            << QVariantList{with(entry("meeting", "Sync", "Bo"), {{"meeting_platform", "In Person"}})} << "" << ""
            << head + "professional business meeting titled \"Sync\" with Bo. Corporate, focused, collaborative feel. " + tail;
        QTest::newRow("meeting on Zoom")
            << QVariantList{with(entry("meeting", "Sync", "Bo"), {{"meeting_platform", "Zoom"}})} << "" << ""
            << head + "professional business meeting titled \"Sync\" on Zoom with Bo. Corporate, focused, collaborative feel. "
                   + tail;
        // The event prompt takes location and outcome but leaves the customer out: "Club" does not
        // appear.
        QTest::newRow("event")
            << QVariantList{with(entry("event", "Gala", "Club"), {{"location", "Hall"}, {"expected_outcome", "Fun"}})}
            << "" << ""
            << head + "live event called \"Gala\" at Hall. Theme: Fun. Energetic, celebratory atmosphere. " + tail;
        QTest::newRow("other")
            << QVariantList{Row{{"entry_type", "other"}, {"custom_label", "Birthday"}, {"customer_name", "Mia"}}} << ""
            << "" << head + "special occasion — Birthday for Mia. Warm, personal, celebratory style. " + tail;
        QTest::newRow("notes of 120") << withNotes(repeated(120)) << "" << ""
                                      << head + appointment + "Context: " + repeated(120) + ". " + tail;
        // One character over the limit: 120 are kept and an ellipsis is added, followed by the
        // sentence's own period.
        QTest::newRow("notes of 121") << withNotes(repeated(121)) << "" << ""
                                      << head + appointment + "Context: " + repeated(120) + "…. " + tail;
        // The emoji takes two UTF-16 units, the 120th and the 121st. A plain cut at 120 would keep
        // half of it, so the cut moves back to 119.
        QTest::newRow("cut inside an emoji") << withNotes(repeated(119) + "📅 more") << "" << ""
                                             << head + appointment + "Context: " + repeated(119) + "…. " + tail;
        const QString topic = QStringLiteral("Image topic from post: \"%1\". ");
        QTest::newRow("topic ends at ! after 25") << QVariantList{bare} << "" << "  " + repeated(25) + "! Come by. "
                                                  << head + appointment + topic.arg(repeated(25)) + tail;
        // An end mark at the very start would leave an empty topic. Here the later period doesn't
        // cut either, and the whole caption is quoted.
        QTest::newRow("caption starting with .") << QVariantList{bare} << "" << ".Join us. Today"
                                                 << head + appointment + topic.arg(".Join us. Today") + tail;
        QTest::newRow("caption without an end") << QVariantList{bare} << "" << "Join us"
                                                << head + appointment + topic.arg("Join us") + tail;
        // The sentence ends after 300 characters, and 180 of them are kept, without the ellipsis
        // that cut notes get.
        QTest::newRow("first sentence of 300") << QVariantList{bare} << "" << repeated(300) + ". More"
                                               << head + appointment + topic.arg(repeated(180)) + tail;
        QTest::newRow("line break ends the topic") << QVariantList{bare} << "" << "Hi there\n#tags"
                                                   << head + appointment + topic.arg("Hi there") + tail;
        QVariantList events;
        for (const char *name : {"A", "B", "C"})
            events << entry("event", name, "");
        // Several entries are described by the first one, plus a sentence with their count.
        QTest::newRow("three entries")
            << events << "" << ""
            << head + "live event called \"A\". Energetic, celebratory atmosphere. Representing a collection of 3 events. "
                   + tail;
        // A typed description replaces the entry's details, the count and the caption's topic; the
        // kind survives as the style context.
        QTest::newRow("typed description wins")
            << events << "  a warm sunset concert crowd " << "Great night! Come."
            << "Professional social media graphic: a warm sunset concert crowd. Style context: event themed. " + tail;
        QTest::newRow("blank description") << QVariantList{bare} << "   " << "" << head + appointment + tail;
        // Without entries the prompt is empty, even when a description was typed.
        QTest::newRow("no entries") << QVariantList{} << "sunset" << "" << "";
    }
    void imagePrompt()
    {
        QFETCH(QVariantList, entries);
        QFETCH(QString, description);
        QFETCH(QString, caption);
        QFETCH(QString, expected);
        QList<Row> rows;
        for (const QVariant &row : entries)
            rows << row.toMap();
        QCOMPARE(buildImagePrompt(rows, description, caption), expected);
    }

    void imageAddressFromReply_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QVariant>("body");
        QTest::addColumn<QString>("result");
        QTest::newRow("url before imageUrl") << 200 << QVariant(QVariantMap{{"url", "https://a/1"}, {"imageUrl", "https://a/2"}})
                                             << "https://a/1";
        QTest::newRow("imageUrl alone") << 200 << QVariant(QVariantMap{{"imageUrl", "https://a/2"}}) << "https://a/2";
        // An empty url counts as missing, so imageUrl is used.
        QTest::newRow("empty url") << 200 << QVariant(QVariantMap{{"url", ""}, {"imageUrl", "https://a/2"}})
                                   << "https://a/2";
        QTest::newRow("no address") << 200 << QVariant(QVariantMap{}) << "Exception: No image URL returned";
        // HTTP counts 202 as a success, yet here it is a failure whose text comes from the body;
        // without a body a fixed message is used.
        QTest::newRow("202 with error") << 202 << QVariant(QVariantMap{{"error", "Busy"}}) << "Exception: Busy";
        QTest::newRow("202 without error") << 202 << QVariant() << "Exception: Image generation failed";
    }
    void imageAddressFromReply()
    {
        QFETCH(int, status);
        QFETCH(QVariant, body);
        QFETCH(QString, result);
        QString outcome;
        try {
            // An address and an error's text land in the same variable, so a call that returns
            // where it should throw fails the comparison too.
            outcome = imageAddress(FunctionResponse{status, QString(), body, QByteArray()});
        } catch (const Error &e) {
            outcome = e.text();
        }
        QCOMPARE(outcome, result);
    }

    void captionJoinsHashtags()
    {
        QCOMPARE(captionOf("Come by!", "#spring #sale"), QStringLiteral("Come by!\n\n#spring #sale"));
        // Without hashtags the blank line between the parts goes as well.
        QCOMPARE(captionOf("Come by!", ""), QStringLiteral("Come by!"));
    }
};

// The class is declared in a .cpp file, so the .moc include has to follow it; without it the
// meta-object code would be missing at link time.
VORMELD_TEST_GUILESS_MAIN(TestShareTexts)
#include "tst_share_texts.moc"
