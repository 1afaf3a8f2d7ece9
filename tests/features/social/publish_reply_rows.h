/*
 * Fills the current QtTest data table, so a screen's test calls it from its `_data` function and
 * fetches the columns by name in the test body. Both screens are held to the same replies, and a
 * row added here reaches every test that calls it. The rows fall into replies without errors, then
 * errors of differing shape under status 200, then other statuses.
 */
#pragma once

// The publish replies that both publishing screens (the post page and the
// share sheet) are run over, with what each must show: every reply that is not
// a clean success reads as a failure with its own text.

#include <QByteArray>
#include <QString>
#include <QTest>

namespace vormeld::test {

// Columns: status, reply, pageMessage (the post page's message bar), banner
// (the share sheet's error banner, empty for none) and posted (the sheet's
// posted box).
inline void addPublishReplyRows()
{
    // Columns have to be declared before the first row, and each row streams its values in this
    // order and with these types. A plain literal is stored as a QString, while a reply must be
    // wrapped in QByteArray.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("pageMessage");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<bool>("posted");

    const QString published = QStringLiteral("✅ Published successfully!");
    QTest::newRow("published") << 200 << QByteArray(R"({"results":{"facebook":"fb_1"}})") << published << QString()
                               << true;
    // Missing results alone are no failure: with no error named, the reply counts as posted.
    QTest::newRow("empty reply") << 200 << QByteArray("{}") << published << QString() << true;
    QTest::newRow("empty errors map") << 200 << QByteArray(R"({"results":{"facebook":"fb_1"},"errors":{}})")
                                      << published << QString() << true;
    QTest::newRow("null errors") << 200 << QByteArray(R"({"results":{"facebook":"fb_1"},"errors":null})")
                                 << published << QString() << true;
    QTest::newRow("empty errors list") << 200 << QByteArray(R"({"results":["facebook"],"errors":[]})") << published
                                       << QString() << true;
    // A partial success: the facebook result keeps `posted` true although instagram failed. The
    // page shows the reason alone, the banner puts the target before it.
    QTest::newRow("one target failed")
        << 200 << QByteArray(R"({"results":{"facebook":"fb_1"},"errors":{"instagram":"An image is required"}})")
        << "Publish failed: An image is required" << "instagram: An image is required" << true;
    // Several reasons are joined with "; " on the page and with a line break in the banner.
    // Without results, `posted` is false.
    QTest::newRow("only failures") << 200
                                   << QByteArray(R"({"errors":{"facebook":"Token expired","instagram":"No image"}})")
                                   << "Publish failed: Token expired; No image"
                                   << "facebook: Token expired\ninstagram: No image" << false;
    QTest::newRow("errors as a text") << 200 << QByteArray(R"({"errors":"Token expired"})")
                                      << "Publish failed: Token expired" << "Token expired" << false;
    QTest::newRow("errors as a list") << 200 << QByteArray(R"({"errors":["Token expired","Page removed"]})")
                                      << "Publish failed: Token expired; Page removed"
                                      << "Token expired\nPage removed" << false;
    // A reason that is an object is shown as its compact JSON.
    QTest::newRow("a reason that is no text")
        << 200 << QByteArray(R"({"errors":{"facebook":{"code":190}}})") << R"(Publish failed: {"code":190})"
        << R"(facebook: {"code":190})" << false;
    // `true` carries no text to show, so the general "Posting failed" stands in.
    QTest::newRow("errors as true") << 200 << QByteArray(R"({"errors":true})") << "Publish failed: Posting failed"
                                    << "Posting failed" << false;
    QTest::newRow("an error beside results")
        << 200 << QByteArray(R"({"results":{"facebook":"fb_1"},"error":"Instagram skipped"})")
        << "Publish failed: Instagram skipped" << "Instagram skipped" << true;
    QTest::newRow("an error alone") << 200 << QByteArray(R"({"error":"Queue full"})") << "Publish failed: Queue full"
                                    << "Queue full" << false;
    // The same body under 200 reads without "Exception: ", so 202 takes a different path from 200.
    QTest::newRow("2xx with an error") << 202 << QByteArray(R"({"error":"Queue full"})")
                                       << "Publish failed: Exception: Queue full" << "Exception: Queue full" << false;
    QTest::newRow("2xx without a body") << 201 << QByteArray() << "Publish failed: Exception: Posting failed"
                                        << "Exception: Posting failed" << false;
    QTest::newRow("500") << 500 << QByteArray(R"({"error":"Graph API down"})") << "Publish failed: Graph API down"
                         << "Graph API down" << false;
}

} // namespace vormeld::test
