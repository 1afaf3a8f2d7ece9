// The rules under the post page and the AI image creator: chips, the chip name
// cut, where "Publish Now" publishes, how a publish reply reads, what
// a saved image change writes, and the creator's refusals, suggestions, reply
// handling and file names.

#include "features/social/ai_image_texts.h"
#include "features/social/post_detail_texts.h"
#include "features/social/social_texts.h"
#include "support/test_main.h"

#include <QTest>

using namespace vormeld;

// Checks plain functions by value, with no window, backend or event loop. Most tests come as a
// pair: a _data slot fills a table of inputs and expected results, and its namesake runs once per
// row, feeding the inputs to one function and comparing what comes back. Account lists are built
// by account(), and their order matters to the publish choice. The two declarations here let the
// types travel as table columns; a QList of a declared type is covered along with it.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(vormeld::SocialAccount)

namespace {

// Derives the first field from the name, so "Old" gives "Old-row" and accounts with different
// names stay distinct. Passing no page id makes an account whose page is unknown, which the
// publish choice treats as a case of its own.
SocialAccount account(const QString &platform, const QString &name, std::optional<QString> pageId)
{
    return SocialAccount{name + QStringLiteral("-row"), platform, name, std::move(pageId)};
}

} // namespace

// A row's name is printed when it fails, so the names below state the rule that the row stands
// for.
class TestPostImageRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chips_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("platformLabel");
        QTest::addColumn<QColor>("platformColour");
        QTest::addColumn<QString>("statusLabel");
        QTest::addColumn<QColor>("statusColour");
        // Must equal the colour that chips() passes to detailStatusChip(): a scheduled post takes
        // the caller's primary colour, while the other statuses have fixed ones.
        const QColor primary(0x12, 0x34, 0x56);
        QTest::newRow("both, draft") << "both" << "draft" << "IG + FB" << social::kOtherPostPurple << "Draft"
                                     << QColor(0x9E, 0x9E, 0x9E);
        QTest::newRow("facebook, scheduled") << "facebook" << "scheduled" << "Facebook" << social::kFacebookBlue
                                             << "Scheduled" << primary;
        QTest::newRow("instagram, posted") << "instagram" << "posted" << "Instagram" << social::kOtherPostPurple
                                           << "Posted" << QColor(0x43, 0xA0, 0x47);
        // Only "posted" and "scheduled" have a colour of their own here; a failed post gets the
        // same grey as a draft, and just the label tells them apart.
        QTest::newRow("failed is grey") << "facebook" << "failed" << "Facebook" << social::kFacebookBlue << "Failed"
                                        << QColor(0x9E, 0x9E, 0x9E);
        // Empty input must give an empty label and the fallback colours, so the step that
        // capitalises the status has to cope with having no first letter.
        QTest::newRow("empty texts") << "" << "" << "" << social::kOtherPostPurple << "" << QColor(0x9E, 0x9E, 0x9E);
    }
    void chips()
    {
        QFETCH(QString, platform);
        QFETCH(QString, status);
        const social::Badge p = social::platformChip(platform);
        const social::Badge s = social::detailStatusChip(status, QColor(0x12, 0x34, 0x56));
        // QTEST compares with the named column of the current row, so the expected values need no
        // QFETCH.
        QTEST(p.label, "platformLabel");
        QTEST(p.colour, "platformColour");
        QTEST(s.label, "statusLabel");
        QTEST(s.colour, "statusColour");
    }

    void chipNameCut()
    {
        QCOMPARE(social::selectorChipName("Corner Cafe Events"), QString("Corner Cafe Events")); // 18
        // The cut keeps 17 characters and adds the ellipsis, so a shortened name is again 18
        // characters long, the longest that passes whole.
        QCOMPARE(social::selectorChipName("Corner Cafe Eventsx"), QString("Corner Cafe Event…")); // 19
    }

    // Each row gives the post's two page ids and the connected accounts, and expects the platforms
    // and the Facebook page id to send. The rule: look for Facebook accounts whose page id equals
    // the post's; if none match, publish to all accounts.
    void publishChoice_data()
    {
        QTest::addColumn<std::optional<QString>>("fbPage");
        QTest::addColumn<std::optional<QString>>("igPage");
        QTest::addColumn<QList<SocialAccount>>("accounts");
        QTest::addColumn<QStringList>("platforms"); // empty: no choice
        QTest::addColumn<std::optional<QString>>("fbPageId");
        // The older page stands first. When no page is chosen, the first Facebook account in the
        // list supplies the id, so the order decides the result.
        const QList<SocialAccount> twoPages{account("facebook", "Old", "p1"), account("facebook", "New", "p2")};
        const std::optional<QString> none;
        QTest::newRow("no page: all, the older page's id")
            << none << none << twoPages << QStringList{"facebook"} << std::optional<QString>("p1");
        QTest::newRow("the chosen page") << std::optional<QString>("p2") << none << twoPages << QStringList{"facebook"}
                                         << std::optional<QString>("p2");
        // "gone" matches neither account, so the choice falls back to everything connected.
        // Platforms come in account order, hence Instagram first, and the id is that of the one
        // Facebook page, p1.
        QTest::newRow("a page no longer connected: all")
            << std::optional<QString>("gone") << none
            << QList<SocialAccount>{account("instagram", "gram", "ig1"), account("facebook", "Old", "p1")}
            << QStringList{"instagram", "facebook"} << std::optional<QString>("p1");
        // The post has a choice, but its Facebook id is empty. That emptiness is matched
        // literally: "Bare" has no page id either and is picked, "Old" with p1 is not, and the
        // Instagram account isn't matched by ig1. The result is Facebook with no page id.
        QTest::newRow("only an Instagram id: pages without an id")
            << none << std::optional<QString>("ig1")
            << QList<SocialAccount>{account("facebook", "Old", "p1"), account("facebook", "Bare", none),
                                    account("instagram", "gram", "ig1")}
            << QStringList{"facebook"} << none;
        // The same post without a bare page: nothing matches, so the fallback to all accounts
        // applies and p1 is sent.
        QTest::newRow("only an Instagram id, no bare page: all")
            << none << std::optional<QString>("ig1")
            << QList<SocialAccount>{account("instagram", "gram", "ig1"), account("facebook", "Old", "p1")}
            << QStringList{"instagram", "facebook"} << std::optional<QString>("p1");
        // With no Facebook account there is no page id to send, and Instagram is still a valid
        // choice.
        QTest::newRow("only Instagram") << none << none << QList<SocialAccount>{account("instagram", "gram", "ig1")}
                                        << QStringList{"instagram"} << none;
        // A page id on the post doesn't help when nothing is connected; there is no choice at all,
        // which the empty platform list stands for.
        QTest::newRow("nothing connected") << std::optional<QString>("p1") << none << QList<SocialAccount>{}
                                           << QStringList{} << none;
    }
    void publishChoice()
    {
        QFETCH(std::optional<QString>, fbPage);
        QFETCH(std::optional<QString>, igPage);
        QFETCH(QList<SocialAccount>, accounts);
        QFETCH(QStringList, platforms);
        QFETCH(std::optional<QString>, fbPageId);
        SocialPost post;
        post.scheduledFbPageId = fbPage;
        post.scheduledIgPageId = igPage;
        const auto choice = social::publishChoice(post, accounts);
        // Checked before the contents, so a missing choice is reported as such and never
        // dereferenced.
        QCOMPARE(choice.has_value(), !platforms.isEmpty());
        if (choice) {
            QCOMPARE(choice->platforms, platforms);
            QCOMPARE(choice->fbPageId, fbPageId);
        }
    }

    // How a publish reply reads, shape by shape (both publishing screens are
    // run over these replies in their own tests).
    void publishReply_data()
    {
        // The reply's "results", "errors" and "error" may each take several shapes. The columns
        // after it hold the platforms published, the failures one per line with their platform,
        // the bare reasons joined by "; ", and whether nothing went out.
        QTest::addColumn<QVariantMap>("reply");
        QTest::addColumn<QStringList>("published");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("reasons");
        QTest::addColumn<bool>("publishedNothing");
        // A reply that says nothing counts as no failure, so publishedNothing is false even though
        // no platform is listed. The page shows such a reply as a success.
        QTest::newRow("nothing") << QVariantMap() << QStringList() << "" << "" << false;
        QTest::newRow("results only") << QVariantMap{{"results", QVariantMap{{"facebook", "1"}, {"instagram", "2"}}}}
                                      << QStringList{"facebook", "instagram"} << "" << "" << false;
        // Map keys are sorted, so facebook comes before instagram whatever order the reply had.
        // The platform goes into the lines but not into the reasons.
        QTest::newRow("a map of failures")
            << QVariantMap{{"errors", QVariantMap{{"facebook", "Token expired"}, {"instagram", "No account"}}}}
            << QStringList() << "facebook: Token expired\ninstagram: No account" << "Token expired; No account" << true;
        // A null reason still means that the platform failed, so a stock text takes its place
        // instead of the entry being dropped.
        QTest::newRow("a reason without text") << QVariantMap{{"errors", QVariantMap{{"facebook", QVariant()}}}}
                                               << QStringList() << "facebook: Posting failed" << "Posting failed" << true;
        // A plain text in "results" is read as one platform, and the error text is trimmed.
        // Facebook did go out, so publishedNothing is false despite the failure.
        QTest::newRow("a text") << QVariantMap{{"results", "facebook"}, {"errors", " Token expired "}}
                                << QStringList{"facebook"} << "Token expired" << "Token expired" << false;
        // Of three entries two remain: the blank one is skipped, and the map, having no plain
        // text, is written as compact JSON.
        QTest::newRow("a list, blanks left out")
            << QVariantMap{{"errors", QVariantList{"Token expired", "  ", QVariantMap{{"code", 190}}}}} << QStringList()
            << "Token expired\n{\"code\":190}" << R"(Token expired; {"code":190})" << true;
        // A number other than zero signals failure but explains nothing, so the stock text is used
        // again.
        QTest::newRow("a number") << QVariantMap{{"errors", 2}} << QStringList() << "Posting failed" << "Posting failed"
                                  << true;
        QTest::newRow("empty shapes") << QVariantMap{{"errors", QVariantList()}, {"error", ""}}
                                      << QStringList() << "" << "" << false;
        // False and zero mean "no error" here, unlike the 2 above; reading them as failures would
        // turn a good reply into a bad one.
        QTest::newRow("false and zero") << QVariantMap{{"errors", false}, {"error", 0}} << QStringList() << "" << ""
                                        << false;
        // Both keys count: the entries of "errors" come first and "error" follows as a last line
        // without a platform.
        QTest::newRow("an error beside failures")
            << QVariantMap{{"errors", QVariantMap{{"facebook", "Token expired"}}}, {"error", "Partly failed"}}
            << QStringList() << "facebook: Token expired\nPartly failed" << "Token expired; Partly failed" << true;
    }
    void publishReply()
    {
        QFETCH(QVariantMap, reply);
        QFETCH(QString, lines);
        const social::PublishReply read = social::readPublishReply(reply);
        QTEST(read.published, "published");
        QCOMPARE(read.failureLines(), lines);
        QTEST(read.failureReasons(), "reasons");
        // failed() has no column of its own, because it must agree with the lines: there is a
        // failure exactly when there is a line to show.
        QCOMPARE(read.failed(), !lines.isEmpty());
        QTEST(read.publishedNothing(), "publishedNothing");
    }

    void imageChange()
    {
        SocialPost post;
        post.imageUrl = "https://a/old.png";
        post.mediaUrls = {"https://a/old.png", "https://a/second.png"};
        // Nothing picked: the present address, the list untouched.
        social::ImageChange change = social::imageChange(post, std::nullopt);
        // The change carries the present address even when nothing was picked, so writing it back
        // leaves the column as it was.
        QCOMPARE(change.imageUrl, std::optional<QString>("https://a/old.png"));
        // An absent list means "don't touch it", which differs from an empty list, as that would
        // wipe the media.
        QVERIFY(!change.mediaUrls);
        // Picked: the list's first item becomes the new address, the others stay.
        change = social::imageChange(post, QString("https://a/new.png"));
        QCOMPARE(change.imageUrl, std::optional<QString>("https://a/new.png"));
        QCOMPARE(change.mediaUrls, std::optional<QStringList>({"https://a/new.png", "https://a/second.png"}));
        // Applies the change the way a save does, then asks for the first media address, since the
        // new picture has to be the one shown.
        const SocialPost saved = post.copyWith({.imageUrl = change.imageUrl, .mediaUrls = change.mediaUrls});
        QCOMPARE(saved.firstMediaUrl(), std::optional<QString>("https://a/new.png"));
        // A post without media: the address alone.
        change = social::imageChange(SocialPost{}, QString("https://a/new.png"));
        // No list is made up for a post that had none; firstMediaUrl() then falls back to the
        // image address.
        QVERIFY(!change.mediaUrls);
        QCOMPARE(SocialPost{}.copyWith({.imageUrl = change.imageUrl}).firstMediaUrl(),
                 std::optional<QString>("https://a/new.png"));
    }

    // The check looks for blocked text anywhere in the prompt, ignoring case, and the rows show
    // both what that catches and what it lets through.
    void refusedPrompts_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain") << "A cafe terrace at dusk" << false;
        QTest::newRow("capitals") << "A NUDE statue" << true;
        // Matching isn't limited to whole words: "Bengore" contains "gore", so a harmless place
        // name is refused as well. This row pins that behaviour.
        QTest::newRow("inside a place name") << "Cliffs of Bengore Head" << true;
        // The counterpart: "Singapore" ends in "pore", not "gore", so it passes.
        QTest::newRow("no blocked text in it") << "The Singapore skyline" << false;
        QTest::newRow("two words") << "child nude" << true;
        // A word is caught by its stem, so its other endings needn't be listed one by one.
        QTest::newRow("stem") << "Decapitation scene" << true;
        QTest::newRow("deepfake") << "a DeepFake of a mayor" << true;
    }
    void refusedPrompts()
    {
        QFETCH(QString, prompt);
        QTEST(ai_image::containsInappropriateContent(prompt), "refused");
    }

    void suggestionsAndTables()
    {
        // The entries are looked up by position below, so adding, removing or reordering
        // suggestions means updating these checks.
        QCOMPARE(ai_image::suggestions().size(), 8);
        QCOMPARE(ai_image::suggestionPrompt(ai_image::suggestions().at(1)),
                 QString("A cozy coffee shop with warm lighting and wooden décor"));
        QCOMPARE(ai_image::suggestionPrompt(ai_image::suggestions().at(5)),
                 QString("A clean barbershop interior with leather chairs and mirrors"));
        QStringList keys;
        for (const ai_image::Style &s : ai_image::styles())
            keys << s.key;
        // Compares the keys as one list, which pins their order as well as their spelling.
        QCOMPARE(keys, QStringList({"", "photorealistic", "cinematic", "cartoon", "watercolor", "minimal", "3d"}));
        // The second size is landscape, 1280 by 720 or 16:9; the third is its upright counterpart,
        // 9:16.
        QCOMPARE(ai_image::sizes().at(1).width, 1280);
        QCOMPARE(ai_image::sizes().at(1).height, 720);
        QCOMPARE(ai_image::sizes().at(2).ratioLabel, QString("9:16"));
        QCOMPARE(ai_image::reportContext("Sunny patio"),
                 QString("Flagged AI-generated image.\n\nPrompt used: \"Sunny patio\""));
    }

    // Each row fills either the address or the error and leaves the other empty; replies() decides
    // by the address which outcome to expect.
    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QVariant>("body");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        QTest::newRow("address") << 200 << QVariant(QVariantMap{{"imageUrl", "https://i/x.png"}}) << "https://i/x.png" << "";
        QTest::newRow("no address") << 200 << QVariant(QVariantMap()) << "" << "No image returned — please try again.";
        // An empty address is treated like a missing one, so the caller is never handed an image
        // with nowhere to load it from.
        QTest::newRow("empty address") << 200 << QVariant(QVariantMap{{"imageUrl", ""}}) << ""
                                       << "No image returned — please try again.";
        // The body may be of any type, so it has to be checked for being a map before a key is
        // looked up in it.
        QTest::newRow("not a map") << 200 << QVariant(QString("ok")) << "" << "No image returned — please try again.";
        // 202 counts as a refusal although it is in the success range. The server's own error text
        // is used when there is one; the next row shows the general text used otherwise.
        QTest::newRow("202 with error") << 202 << QVariant(QVariantMap{{"error", "Rate limited"}}) << ""
                                        << "Rate limited";
        QTest::newRow("202 without body") << 202 << QVariant(QString()) << "" << "Image generation failed";
    }
    void replies()
    {
        QFETCH(int, status);
        QFETCH(QVariant, body);
        QFETCH(QString, address);
        QFETCH(QString, error);
        FunctionResponse reply;
        reply.status = status;
        reply.data = body;
        const auto outcome = ai_image::generationOutcome(reply);
        // The outcome holds exactly one of two types. std::get throws if it holds the other, so a
        // wrong kind of outcome can't pass as a wrong or empty text.
        if (address.isEmpty())
            QCOMPARE(std::get<ai_image::Refused>(outcome).error, error);
        else
            QCOMPARE(std::get<ai_image::Generated>(outcome).imageUrl, address);
    }

    // Both kinds of slash must count as separators on every platform, so these rows give the same
    // result wherever the tests run.
    void fileNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("windows") << "C:\\Users\\ann\\Pictures\\cafe.png" << "cafe.png";
        QTest::newRow("windows as Qt gives it") << "C:/Users/ann/Pictures/cafe.png" << "cafe.png";
        QTest::newRow("unix") << "/home/ann/cafe.png" << "cafe.png";
        // The cut is made at the last separator of either kind. Cutting at the last forward slash
        // alone would leave "ann\cafe.png".
        QTest::newRow("mixed") << "C:\\Users/ann\\cafe.png" << "cafe.png";
        QTest::newRow("no separator") << "cafe.png" << "cafe.png";
    }
    void fileNames()
    {
        QFETCH(QString, path);
        QTEST(ai_image::savedFileName(path), "shown");
        // The number goes into the name unchanged. It is far beyond the 32-bit range, so a
        // narrower integer on the way would garble it.
        QCOMPARE(ai_image::proposedFileName(1767225600123), QString("vormeld_ai_image_1767225600123.png"));
    }
};

// As this class also lives in a .cpp file, the .moc include must stay below its definition.
VORMELD_TEST_MAIN(TestPostImageRules)
#include "tst_post_image_rules.moc"
