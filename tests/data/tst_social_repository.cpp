// The social posts and accounts repositories against the in-process local
// backend: rows written by create and update read back, uploads into the right
// bucket under the right key and type (or the right failure), the server
// functions' replies turned into values or failures, the bodies on the wire, the
// local backend's own answers, and the live lists of posts and accounts.

#include "data/repositories/social_accounts_repository.h"
#include "data/repositories/social_posts_repository.h"
#include "localbackend/social_functions.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/wire_helpers.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcoronetworkreply.h>

// Drives the social posts and accounts repositories against an in-process backend. Signed bundles
// that backend with one signed-in user and the user's posts repository. Tests write through the
// repository and read the stored row back with readPost, or turn a thrown failure into text with
// failureOf. Server functions get canned replies through answer, except where the local backend's
// own answers are the subject. The last two tests watch providers in a container bound to the
// user's client and wait for the live lists to follow changes made by other clients, by a server
// function or by a change of user.
Q_DECLARE_METATYPE(vormeld::SocialPostUpdate)

using namespace vormeld;
using namespace vormeld::localbackend;
using namespace vormeld::test;

namespace {

// The row with JSON nulls as null QVariants, so they compare with QVariant().
Row readPost(BackendClient &client, const QString &id)
{
    Row row = runTask(client.from("social_posts").select().eq("id", id).single());
    for (auto it = row.begin(); it != row.end(); ++it) {
        // A null from JSON may carry a type, and would then differ from the plain QVariant() that
        // the expected values use.
        if (it->isNull())
            *it = QVariant();
    }
    return row;
}

// Lets a test compare a failure as a single text. When nothing is thrown the result is a fixed
// phrase, so the comparison fails with a readable message.
QString failureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &e) {
        return errorText(e);
    }
    return QStringLiteral("(no failure)");
}

// A server function called with a raw body: the status and the body's `error`.
QCoro::Task<std::pair<int, QString>> postFunction(QUrl url, QString apiKey, QString token, QByteArray body)
{
    // Calls the function over plain HTTP because the tests need the status code, which failureOf
    // does not give. The parameters are taken by value: a coroutine keeps them in its own frame,
    // whereas references could dangle once it is suspended.
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("apikey", apiKey.toUtf8());
    // The bearer token is separate from the API key, so that a test can send the anonymous key in
    // both places and appear as a caller who is not signed in.
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // Lives in the coroutine's frame and so outlasts the wait below. Destroying the manager
    // earlier would take the reply with it.
    QNetworkAccessManager network;
    QNetworkReply *reply = network.post(request, body);
    co_await reply;
    // An HTTP error status does not throw here; the reply still carries its status and body, which
    // is how the 400, 401 and 501 answers are read.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString error = QJsonDocument::fromJson(reply->readAll()).object().value("error").toString();
    reply->deleteLater();
    co_return std::pair(status, error);
}

QCoro::Task<QByteArray> contentTypeAt(QUrl url)
{
    QNetworkAccessManager network;
    // Sent without key or token, so the object also has to be readable by anyone who has the
    // address.
    QNetworkReply *reply = network.get(QNetworkRequest(url));
    co_await reply;
    // A failed download returns a word that is no media type, so it cannot pass for an expected
    // one.
    const QByteArray type = reply->error() == QNetworkReply::NoError ? reply->rawHeader("Content-Type") : "error";
    reply->deleteLater();
    co_return type;
}

FunctionHandler answer(int status, QByteArray body)
{
    // Status and body are captured by value because the handler is kept by the backend and runs
    // after this function has returned. The call's own contents are ignored.
    return [status, body](const FunctionCall &, FunctionContext &) {
        return FunctionReply{status, body, "application/json", {}};
    };
}

struct Signed
{
    // Members are initialised in the order of their declaration: the backend, then its user, then
    // the repository built from the user's client and the backend's clock. Each needs the one
    // before, so the order must stay.
    BackendFixture f;
    BackendFixture::User &user = f.user();
    SocialPostsRepository repository{*user.client, f.clock()};

    // Inserts straight through the client, so that tests of update and publishing do not depend on
    // create. The given columns replace the default content where the names meet.
    QString createPost(const QVariantMap &columns = {})
    {
        Row row{{"user_id", user.id}, {"content", "c"}};
        row.insert(columns);
        return runTask(user.client->from("social_posts").insert(row).select("id").single()).value("id").toString();
    }
};

} // namespace

// Every test, and every data row of a test, builds its own fixture. Rows, function handlers and
// the list of recorded calls therefore start fresh each time.
class TestSocialRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createWritesTheRow_data()
    {
        QTest::addColumn<std::optional<QStringList>>("media");
        QTest::addColumn<QVariant>("imageUrl");
        QTest::addColumn<QVariant>("mediaUrls");

        // No list and an empty list are different inputs: the first leaves media_urls null, the
        // second stores a list with nothing in it. image_url is null in both.
        QTest::newRow("no list") << std::optional<QStringList>() << QVariant() << QVariant();
        QTest::newRow("empty list") << std::optional<QStringList>(QStringList()) << QVariant()
                                    << QVariant(QVariantList());
        // image_url repeats the first address of the list, so that readers of the single column
        // still get a picture.
        QTest::newRow("two addresses") << std::optional<QStringList>(QStringList{"https://a/1.png", "https://a/2.png"})
                                       << QVariant("https://a/1.png")
                                       << QVariant(QVariantList{"https://a/1.png", "https://a/2.png"});
    }
    void createWritesTheRow()
    {
        QFETCH(std::optional<QStringList>, media);
        QFETCH(QVariant, imageUrl);
        QFETCH(QVariant, mediaUrls);
        Signed s;
        // 14:30 in a zone two hours ahead of UTC.
        const QDateTime when(QDate(2026, 5, 4), QTime(14, 30), Qt::OffsetFromUTC, 2 * 3600);
        const QString id = runTask(s.repository.create(
            {.content = "Text", .hashtags = "#a", .mediaUrls = media, .platform = "facebook",
             .status = "scheduled", .topic = "Spring", .scheduledFor = when}));
        const Row row = readPost(*s.user.client, id);
        QCOMPARE(row.value("user_id").toString(), s.user.id);
        QCOMPARE(row.value("image_url"), imageUrl);
        QCOMPARE(row.value("media_urls"), mediaUrls);
        QCOMPARE(row.value("scheduled_for").toString(), QString("2026-05-04T12:30:00.000Z"));
        QCOMPARE(row.value("status").toString(), QString("scheduled"));
        QCOMPARE(row.value("topic").toString(), QString("Spring"));
        QCOMPARE(row.value("platform").toString(), QString("facebook"));
    }

    void createNeedsASignedInUser()
    {
        BackendFixture f;
        // The secret store is new and empty, so the client has no session to restore and counts as
        // signed out, although it talks to the same backend.
        InMemorySecretStore secrets;
        auto client = f.newClient(secrets);
        const SocialPostsRepository repository(*client, f.clock());
        QCOMPARE(failureOf([&] { runTask(repository.create({.content = "x"})); }),
                 QString("Exception: Not authenticated"));
        // The expected failure speaks of the sign-in and not of the file, so the session has to be
        // checked before the path is.
        QCOMPARE(failureOf([&] { runTask(repository.uploadMedia({.path = "/tmp/x.png"})); }),
                 QString("Exception: Not authenticated"));
    }

    void updateWritesWhatWasGiven_data()
    {
        // Qt Test passes table values around as QVariant, which is why the update struct is
        // declared as a metatype near the top of the file.
        QTest::addColumn<SocialPostUpdate>("changes");
        QTest::addColumn<QVariantMap>("expected"); // columns that change

        QTest::newRow("content and hashtags") << SocialPostUpdate{.content = "new", .hashtags = "#n"}
                                              << QVariantMap{{"content", "new"}, {"hashtags", "#n"}};
        // Given but empty inside means "write null". A field that is left out altogether is not
        // written.
        QTest::newRow("post error given as none")
            << SocialPostUpdate{.postError = std::optional<QString>()} << QVariantMap{{"post_error", QVariant()}};
        // Clearing one page must leave the other alone: the Facebook column becomes null and the
        // Instagram column keeps "ig1" from the starting row.
        QTest::newRow("facebook page none, instagram not given")
            << SocialPostUpdate{.scheduledFbPageId = std::optional<QString>()}
            << QVariantMap{{"scheduled_fb_page_id", QVariant()}};
        QTest::newRow("both pages given") << SocialPostUpdate{.scheduledFbPageId = QString("fb2"),
                                                              .scheduledIgPageId = std::optional<QString>()}
                                          << QVariantMap{{"scheduled_fb_page_id", "fb2"},
                                                         {"scheduled_ig_page_id", QVariant()}};
        // Changing the image alone leaves media_urls at its two old addresses; the repository does
        // not bring the list into line by itself. The next row gives both.
        QTest::newRow("image address") << SocialPostUpdate{.imageUrl = "https://a/new.png"}
                                       << QVariantMap{{"image_url", "https://a/new.png"}};
        QTest::newRow("image and media list")
            << SocialPostUpdate{.imageUrl = "https://a/new.png", .mediaUrls = QStringList{"https://a/new.png", "https://a/2.png"}}
            << QVariantMap{{"image_url", "https://a/new.png"}, {"media_urls", QVariantList{"https://a/new.png", "https://a/2.png"}}};
    }
    void updateWritesWhatWasGiven()
    {
        QFETCH(SocialPostUpdate, changes);
        QFETCH(QVariantMap, expected);
        Signed s;
        // Every column starts with a real value. A column that was wrongly cleared, or wrongly
        // left alone, therefore shows in the comparison.
        const QVariantMap start{{"content", "c"},
                                {"hashtags", "h"},
                                {"image_url", "https://a/old.png"},
                                {"media_urls", QVariantList{"https://a/old.png", "https://a/2.png"}},
                                {"scheduled_fb_page_id", "fb1"},
                                {"scheduled_ig_page_id", "ig1"},
                                {"post_error", "Token expired"}};
        const QString id = s.createPost(start);
        runTask(s.repository.update(id, changes));
        const Row row = readPost(*s.user.client, id);
        for (auto it = start.cbegin(); it != start.cend(); ++it) {
            // A column named in the expected map must have its new value, any other its starting
            // one. A key mapped to a null QVariant still counts as present, so value() returns
            // that null and not the fallback.
            QCOMPARE(row.value(it.key()), expected.value(it.key(), it.value()));
        }
    }

    void updateWithNothingToWriteSendsNothing()
    {
        WireFixture w;
        w.signIn();
        // Signing in sends requests of its own, which would otherwise be counted below.
        w.server.clearRequests();
        const SocialPostsRepository repository(*w.client, w.clock);
        runTask(repository.update("p1", {}));
        // Fields set to nullopt by hand are the same as fields left out, so this call has nothing
        // to write either.
        runTask(repository.update("p1", {.content = std::nullopt, .hashtags = std::nullopt}));
        QCOMPARE(w.server.requests().size(), 0);
    }

    void uploads_data()
    {
        QTest::addColumn<QString>("fileName"); // under a temporary folder; "" = no file made
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("pickedName"); // non-empty: bytes handed over with this name
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("suffix"); // of the object name after "<user>_<ms>_<tag>"
        QTest::addColumn<QString>("detected"); // the picker's type, given with the bytes
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("failure"); // "%1" = the path

        // The extension is put in lower case for the object name and for the type alike:
        // "clip.MOV" gives ".mov" and "video/mov". It also picks the bucket for videos.
        QTest::newRow("upper-case MOV") << "clip.MOV" << qint64(10) << "" << "social-videos" << ".mov" << "" << "video/mov"
                                        << "";
        QTest::newRow("JPEG photo") << "photo.jpeg" << qint64(10) << "" << "social-images" << ".jpeg" << ""
                                    << "image/jpeg" << "";
        // Without an extension the upload still goes through: no suffix, the general binary type,
        // and the image bucket.
        QTest::newRow("no extension") << "README" << qint64(10) << "" << "social-images" << "" << ""
                                      << "application/octet-stream" << "";
        // The only dot is in the folder. Cutting the whole path at its last dot would give
        // "photos/picture" as the extension, so just the file name may be looked at.
        QTest::newRow("dotted folder, plain file") << "my.photos/picture" << qint64(10) << "" << "social-images" << "" << ""
                                                   << "application/octet-stream" << "";
        // "jp-g" holds a sign other than letters and digits. It is dropped as a whole and not
        // cleaned up, and the file is treated as one without an extension.
        QTest::newRow("extension with other signs") << "odd.jp-g" << qint64(10) << "" << "social-images" << "" << ""
                                                    << "application/octet-stream" << "";
        // The name handed over decides, not the path: the file is still called .heic, but both
        // suffix and type follow "photo.jpg". No detected type is given, so the type is formed
        // from the extension.
        QTest::newRow("re-encoded photo follows its new name")
            << "photo.heic" << qint64(10) << "photo.jpg" << "social-images" << ".jpg" << "" << "image/jpg" << "";
        // A type that comes with the bytes goes before the one formed from the extension:
        // image/jpeg is sent, where the row above gets image/jpg.
        QTest::newRow("the detected type is sent")
            << "photo.heic" << qint64(10) << "photo.jpg" << "social-images" << ".jpg" << "image/jpeg" << "image/jpeg"
            << "";
        // 50 × 1024 × 1024 = 52,428,800 bytes. A file of exactly this size is still accepted.
        QTest::newRow("exactly the limit") << "big.png" << qint64(52'428'800) << "" << "social-images" << ".png" << ""
                                           << "image/png" << "";
        // The message counts a megabyte as a million bytes, so 60,000,000 reads as 60.0 MB. The
        // closing advice depends on the kind of file, which is why a photo and a video are both
        // tried.
        QTest::newRow("60 MB photo")
            << "huge.png" << qint64(60'000'000) << "" << "" << "" << "" << ""
            << "Exception: File is too large (60.0 MB). Maximum upload size is 50 MB. Try reducing the image size.";
        QTest::newRow("60 MB video") << "huge.mp4" << qint64(60'000'000) << "" << "" << "" << "" << ""
                                     << "Exception: File is too large (60.0 MB). Maximum upload size is 50 MB. "
                                        "Try compressing the video or trimming it shorter.";
        QTest::newRow("missing file") << "" << qint64(0) << "" << "" << "" << "" << ""
                                      << "Exception: File not found at path: %1";
    }
    void uploads()
    {
        QFETCH(QString, fileName);
        QFETCH(qint64, size);
        QFETCH(QString, pickedName);
        QFETCH(QString, bucket);
        QFETCH(QString, suffix);
        QFETCH(QString, detected);
        QFETCH(QString, type);
        QFETCH(QString, failure);
        Signed s;
        QTemporaryDir dir;
        // In the missing-file case this path is never created, since the block below is skipped.
        QString path = dir.filePath(fileName.isEmpty() ? QStringLiteral("gone.png") : fileName);
        if (!fileName.isEmpty()) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Gives the file its size without writing the contents out, which keeps the 50 and 60
            // MB cases cheap. Only the size matters to them.
            QVERIFY(file.resize(size));
        }
        MediaFile media{.path = path, .name = QFileInfo(path).fileName()};
        // Stands for a picker that hands over the bytes itself, under a name that may differ from
        // the one in the path.
        if (!pickedName.isEmpty())
            media = {.path = path, .name = pickedName, .bytes = QByteArray(int(size), 'x'), .mimeType = detected};

        if (!failure.isEmpty()) {
            // The path lies in a temporary folder and is known only now, so it takes the place of
            // %1 in the expected text. No address comes out of a failed upload, so the test ends
            // here.
            QCOMPARE(failureOf([&] { runTask(s.repository.uploadMedia(media)); }), QString(failure).replace("%1", path));
            return;
        }
        // 50 MiB through the in-process backend takes seconds in the
        // sanitized build; the bound leaves room for a loaded machine.
        const QString address = runTask(s.repository.uploadMedia(media), std::chrono::minutes(1));
        // The object name is the user id, the clock's milliseconds and a tag of eight hex digits,
        // then the suffix. The test does not advance the clock, so the time can be read after the
        // upload; the tag is random and can only be matched by its shape.
        const QString key = s.user.id + u'_' + QString::number(s.f.clock().nowMs()) + "_[0-9a-f]{8}"
                            + QRegularExpression::escape(suffix);
        const QString prefix = s.f.backend().url().toString() + "/storage/v1/object/public/" + bucket + u'/';
        // Anchored at both ends, so that neither a wrong bucket nor anything after the suffix
        // slips through.
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(prefix) + key + "$").match(address).hasMatch(),
                 qPrintable(address));
        // Downloads the object from the returned address. This proves that the address works and
        // that the type was stored with the object, not merely sent.
        QCOMPARE(QString::fromUtf8(runTask(contentTypeAt(QUrl(address)), std::chrono::seconds(60))), type);
    }

    // Two uploads in the same millisecond get names of their own; only the
    // same name (a tag repeated) would meet the existing object.
    void uploadsInOneMillisecondDoNotCollide()
    {
        Signed s;
        QTemporaryDir dir;
        QFile file(dir.filePath("a.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png");
        file.close();
        // The clock stands still between the two uploads and the user and file are the same, so
        // the tag is the only part of the name that can differ.
        const QString first = runTask(s.repository.uploadMedia({.path = file.fileName()}));
        const QString second = runTask(s.repository.uploadMedia({.path = file.fileName()}));
        QVERIFY(first != second);

        // The third argument replaces the source of tags. With a constant tag, the second upload
        // gets exactly the name of the first.
        const SocialPostsRepository sameTag(*s.user.client, s.f.clock(), [] { return QStringLiteral("0000abcd"); });
        runTask(sameTag.uploadMedia({.path = file.fileName()}));
        const QString key = s.user.id + u'_' + QString::number(s.f.clock().nowMs()) + "_0000abcd.png";
        // A clash is reported and the existing object is not overwritten. The file holds three
        // bytes, which rounds to 0.0 MB in the message.
        QCOMPARE(failureOf([&] { runTask(sameTag.uploadMedia({.path = file.fileName()})); }),
                 "Exception: Upload failed [bucket: social-images, file: " + key
                     + ", size: 0.0 MB, type: image/png]: The resource already exists (status: 409)");
    }

    void functionReplies_data()
    {
        QTest::addColumn<QString>("call"); // post, hashtags, publish
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome"); // the value as text, or the failure's text

        // The two parts of a post are joined with a bar, so one text column can describe every
        // outcome. The next row shows that missing keys give empty parts and no failure.
        QTest::newRow("post 200") << "post" << 200 << QByteArray("{\"content\":\"Hi\",\"hashtags\":\"#h\"}") << "Hi|#h";
        QTest::newRow("post 200 without keys") << "post" << 200 << QByteArray("{}") << "|";
        QTest::newRow("post 200 list") << "post" << 200 << QByteArray("[1]")
                                       << "Exception: The reply is not a JSON object";
        // Only 200 counts as success. Other codes of the 2xx range pass the client as good
        // replies, so the repository itself has to turn them into failures, with the body's error
        // text or, failing that, a fixed sentence for each call.
        QTest::newRow("post 201 with error") << "post" << 201 << QByteArray("{\"error\":\"Quota reached\"}")
                                             << "Exception: Quota reached";
        QTest::newRow("post 202 without error") << "post" << 202 << QByteArray("{}")
                                                << "Exception: AI generation failed";
        QTest::newRow("hashtags 200") << "hashtags" << 200 << QByteArray("{\"hashtags\":\"#a #b\"}") << "#a #b";
        QTest::newRow("hashtags 204") << "hashtags" << 204 << QByteArray() << "Exception: Hashtag generation failed";
        // The outcome lists errors before results although the body has them the other way round,
        // because a JSON object is written with its keys in sorted order.
        QTest::newRow("publish 200") << "publish" << 200
                                     << QByteArray("{\"results\":{\"facebook\":\"ok\"},\"errors\":{}}")
                                     << "{\"errors\":{},\"results\":{\"facebook\":\"ok\"}}";
        QTest::newRow("publish 201 without body") << "publish" << 201 << QByteArray() << "Exception: Posting failed";
        QTest::newRow("publish 202 with error") << "publish" << 202 << QByteArray("{\"error\":\"Page gone\"}")
                                                << "Exception: Page gone";
        // For a 4xx or 5xx the client throws before the repository sees a reply. Its error passes
        // through unchanged, which is why the text lacks the "Exception: " in front.
        QTest::newRow("publish 400: the client's own error")
            << "publish" << 400 << QByteArray("{\"error\":\"Bad page\"}") << "Bad page";
        QTest::newRow("post 503: the client's own error")
            << "post" << 503 << QByteArray("{\"error\":\"Model offline\"}") << "Model offline";
    }
    void functionReplies()
    {
        QFETCH(QString, call);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        Signed s;
        // Both handlers get the same reply, since each row makes a single call. Hashtags need no
        // handler of their own: they are requested from generate_social_post too.
        s.f.backend().setFunctionHandler("generate_social_post", answer(status, body));
        s.f.backend().setFunctionHandler("post_to_social", answer(status, body));
        QString got;
        try {
            if (call == "post") {
                const auto post = runTask(s.repository.generatePost("friendly", "Cafe", "both", "Soup"));
                got = post.content + u'|' + post.hashtags;
            } else if (call == "hashtags") {
                got = runTask(s.repository.generateHashtags("Cafe", "Soup today"));
            } else {
                got = QString::fromUtf8(json::write(runTask(s.repository.postToSocial({}, {}, {"facebook"}, "p1"))));
            }
        } catch (const std::exception &e) {
            got = errorText(e);
        }
        QCOMPARE(got, outcome);
    }

    void bodiesOnTheWire()
    {
        Signed s;
        // A 200 with an empty object is enough for these calls to succeed; here only what they
        // send is of interest.
        s.f.backend().setFunctionHandler("generate_social_post", answer(200, "{}"));
        s.f.backend().setFunctionHandler("post_to_social", answer(200, "{}"));
        s.f.backend().setFunctionHandler("meta_oauth", answer(200, "{\"url\":\"https://consent\"}"));
        runTask(s.repository.generatePost("concise", "", "facebook", "Sale"));
        runTask(s.repository.generateHashtags("", "Big sale"));
        // Page ids that are not given must be absent from the body, not sent as null. The next
        // call gives both and shows the keys they appear under.
        runTask(s.repository.postToSocial({}, {}, {"facebook"}, "p1"));
        runTask(s.repository.postToSocial("fb1", "ig1", {"facebook", "instagram"}, "p2"));
        const SocialAccountsRepository accounts(*s.user.client);
        QCOMPARE(runTask(accounts.getOAuthUrl()), QString("https://consent"));
        runTask(s.user.client->auth().signOut());
        // Asking for the address after sign-out still sends a request, because the repository does
        // not stop it. It succeeds here since the canned handler looks at no session.
        runTask(accounts.getOAuthUrl());

        QStringList bodies;
        for (const FunctionCall &c : s.f.backend().functionCalls())
            bodies << c.name + u' ' + QString::fromUtf8(c.body);
        // Compared as text, so the order of the keys and the spelling of each one are part of the
        // check, as is the order of the calls.
        QCOMPARE(bodies,
                 QStringList({"generate_social_post {\"topic\":\"Sale\",\"platform\":\"facebook\",\"businessName\":\"Our Business\",\"aiTone\":\"concise\"}",
                              "generate_social_post {\"hashtagsOnly\":true,\"existingContent\":\"Big sale\",\"businessName\":\"Our Business\"}",
                              "post_to_social {\"post_id\":\"p1\",\"platforms\":[\"facebook\"]}",
                              "post_to_social {\"post_id\":\"p2\",\"platforms\":[\"facebook\",\"instagram\"],\"fb_page_id\":\"fb1\",\"ig_page_id\":\"ig1\"}",
                              "meta_oauth {\"action\":\"get_oauth_url\",\"user_id\":\"" + s.user.id + "\"}",
                              "meta_oauth {\"action\":\"get_oauth_url\",\"user_id\":\"\"}"}));
    }

    void localImageGenerationAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QString unavailable = "Image generation is not available on the local backend";
        // A well-formed request gets 501, which sets "this backend cannot do it" apart from the
        // 400 for a bad body. The rows with 400 show that the body is checked first.
        QTest::newRow("full body") << QByteArray(R"({"prompt":"A cafe","style":"","width":1280,"height":720})") << 501 << unavailable;
        QTest::newRow("prompt alone") << QByteArray(R"({"prompt":"A cafe"})") << 501 << unavailable;
        QTest::newRow("style without a size") << QByteArray(R"({"prompt":"A cafe","style":"cinematic"})") << 501
                                              << unavailable;
        QTest::newRow("no prompt") << QByteArray(R"({"style":"3d"})") << 400 << "prompt is required";
        QTest::newRow("empty prompt") << QByteArray(R"({"prompt":""})") << 400 << "prompt is required";
        QTest::newRow("prompt not text") << QByteArray(R"({"prompt":5})") << 400 << "prompt is required";
        const QString size = "width and height must be positive integers";
        // Zero, a fraction and a number written as text are all refused; only a positive whole
        // JSON number will do. Leaving the size out is allowed, as the prompt-only row shows.
        QTest::newRow("width zero") << QByteArray(R"({"prompt":"x","width":0})") << 400 << size;
        QTest::newRow("height fraction") << QByteArray(R"({"prompt":"x","height":7.5})") << 400 << size;
        QTest::newRow("width text") << QByteArray(R"({"prompt":"x","width":"1024"})") << 400 << size;
    }
    void localImageGenerationAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        Signed s;
        const QUrl url(s.f.backend().url().toString() + "/functions/v1/generate_ai_image");
        const QString anon = s.f.backend().anonKey();
        QCOMPARE(runTask(postFunction(url, anon, s.user.client->auth().currentSession()->accessToken, body)),
                 std::pair(status, error));
        // The same body with the anonymous key as token. The answer is 401 for every row, even
        // those with a bad body, so the sign-in is checked before the contents.
        QCOMPARE(runTask(postFunction(url, anon, anon, body)), std::pair(401, QString("Not authenticated")));
    }

    void localBackendAnswers()
    {
        Signed s;
        BackendFixture::User &other = s.f.signUpUser();
        const QString mine = s.createPost();
        const QString theirs =
            runTask(SocialPostsRepository(*other.client, s.f.clock()).create({.content = "x", .status = "draft"}));
        const SocialAccountsRepository accounts(*s.user.client);

        QCOMPARE(failureOf([&] { runTask(s.repository.generatePost("friendly", "Cafe", "both", "Soup")); }),
                 QString("The local backend has no AI model to write posts"));
        QCOMPARE(failureOf([&] { runTask(s.repository.generateHashtags("Cafe", "Soup")); }),
                 QString("The local backend has no AI model to write hashtags"));
        // Someone else's post gets the same answer as one that does not exist, so the caller does
        // not learn that the id is taken.
        QCOMPARE(failureOf([&] { runTask(s.repository.postToSocial({}, {}, {"facebook"}, theirs)); }),
                 QString("Post not found"));
        QCOMPARE(failureOf([&] { runTask(s.repository.postToSocial({}, {}, {"facebook"}, mine)); }),
                 QString("Publishing to Facebook is not available on the local backend"));
        // The refused publishing must leave the post as it was; a status changed before the
        // refusal would show here.
        QCOMPARE(readPost(*s.user.client, mine).value("status").toString(), QString("draft"));
        // Called without the repository, whose postToSocial takes the platforms as an argument, to
        // reach the function's own check for a missing key.
        const JsonObjectBuilder noPlatforms{{"post_id", mine}};
        QCOMPARE(failureOf([&] { runTask(s.user.client->functions().invoke("post_to_social", noPlatforms)); }),
                 QString("post_id and platforms are required"));
        QCOMPARE(failureOf([&] { runTask(accounts.getOAuthUrl()); }),
                 QString("Connecting Facebook is not available on the local backend"));
        // The repository fills in the signed-in user's id, so a body with another user's id has to
        // be built by hand.
        const JsonObjectBuilder someoneElse{{"action", "get_oauth_url"}, {"user_id", other.id}};
        QCOMPARE(failureOf([&] { runTask(s.user.client->functions().invoke("meta_oauth", someoneElse)); }),
                 QString("user_id does not match the signed-in user"));

        runTask(s.user.client->auth().signOut());
        QCOMPARE(failureOf([&] { runTask(s.repository.postToSocial({}, {}, {"facebook"}, mine)); }),
                 QString("Not authenticated"));
        // The request still goes out after sign-out, so this refusal comes from the backend and
        // not from the repository.
        QCOMPARE(failureOf([&] { runTask(accounts.getOAuthUrl()); }), QString("Not authenticated"));
    }

    void postListFollowsChanges()
    {
        Signed s;
        // Another client of the same user, and a publishing handler that moves the
        // post on as the hosted backend does.
        InMemorySecretStore secrets;
        // It has a secret store of its own, so its session is separate from that of the first
        // client although the user is the same.
        auto second = s.f.newClient(secrets);
        runTask(second->auth().signInWithPassword(s.user.email, s.user.password));
        s.f.backend().setFunctionHandler("post_to_social", [](const FunctionCall &call, FunctionContext &context) {
            const QString id = QJsonDocument::fromJson(call.body).object().value("post_id").toString();
            // The row is changed on the server side, outside both clients. The watched list can
            // learn of it only through its live subscription.
            context.update("social_posts", "id=eq." + id, {{"status", "posted"}});
            return FunctionReply{200, "{\"results\":{\"facebook\":\"ok\"}}", "application/json", {}};
        });
        // The providers find their client and clock through the container, so both are replaced by
        // those of the fixture. The cast gives the override the base class pointer in place of the
        // concrete clock's.
        ProviderContainer container({override(backendClientProvider, s.user.client.get()),
                                     override(clockProvider, static_cast<Clock *>(&s.f.clock()))});
        QObject context;
        // The returned value is the state at the moment of the call; after that the callback
        // overwrites the same variable, so the checks below always look at the latest state.
        AsyncValue<QList<SocialPost>> posts =
            container.watch(socialPostsProvider, &context, [&](const AsyncValue<QList<SocialPost>> &v) { posts = v; });
        QTRY_VERIFY(posts.hasValue());
        QVERIFY(posts.value().isEmpty());

        const QString first = s.createPost({{"content", "first"}});
        // value() may only be asked for when there is one. While there is none, -1 stands in,
        // which never equals the expected size, so the macro keeps waiting.
        QTRY_COMPARE(posts.hasValue() ? posts.value().size() : -1, 1);
        // Without the step both posts would share one creation time, and the check for the newest
        // first would rest on chance.
        s.f.clock().advance(std::chrono::seconds(5));
        const QString otherId = runTask(SocialPostsRepository(*second, s.f.clock()).create({.content = "second", .status = "draft"}));
        QTRY_COMPARE(posts.value().size(), 2);
        QCOMPARE(posts.value().first().id, otherId); // newest created first
        runTask(s.repository.postToSocial({}, {}, {"facebook"}, first));
        // The published post is the older of the two, so it is the last in the list.
        QTRY_COMPARE(posts.value().last().status, QString("posted"));
        runTask(SocialPostsRepository(*second, s.f.clock()).remove(otherId));
        QTRY_COMPARE(posts.value().size(), 1);
    }

    void accountsKeepOrderAndFollowTheUser()
    {
        Signed s;
        BackendFixture::User &other = s.f.signUpUser();
        // The creation time is written explicitly, so that the order of the inserts and the order
        // in time can differ.
        const auto addAccount = [&](BackendFixture::User &u, const char *platform, const char *name, const char *at) {
            runTask(u.client->from("social_accounts")
                        .insert({{"user_id", u.id}, {"platform", platform}, {"account_name", name},
                                 {"page_id", QString(name) + "-id"}, {"created_at", at}})
                        .execute());
        };
        // Accounts go in out of order. Sorted by creation the pages are "First page", then "Second
        // page", although the second was inserted first; of the two Instagram accounts the one
        // created a day earlier is the one expected.
        addAccount(s.user, "facebook", "Second page", "2026-01-02T00:00:00Z");
        addAccount(s.user, "instagram", "Newer insta", "2026-01-04T00:00:00Z");
        addAccount(s.user, "facebook", "First page", "2026-01-01T00:00:00Z");
        addAccount(s.user, "instagram", "Older insta", "2026-01-03T00:00:00Z");
        addAccount(other, "facebook", "Their page", "2026-01-01T00:00:00Z");
        // Only this client's session ends. The account row stays, and the same user signs in
        // through the first client further down.
        runTask(other.client->auth().signOut());

        ProviderContainer container({override(backendClientProvider, s.user.client.get())});
        QObject context;
        const auto names = [&] {
            QStringList n;
            for (const SocialAccount &a : container.read(facebookAccountsProvider))
                n << a.accountName;
            return n;
        };
        // The callbacks do nothing: the watches keep the providers in use while the test reads
        // their values through the container.
        container.watch(facebookAccountsProvider, &context, [](const QList<SocialAccount> &) {});
        container.watch(instagramAccountProvider, &context, [](const std::optional<SocialAccount> &) {});
        // Until the first load these providers give an empty list and no account, not a loading
        // state, so readers cannot tell "none yet" from "none".
        QVERIFY(names().isEmpty()); // still loading
        QVERIFY(!container.read(instagramAccountProvider));
        QTRY_COMPARE(names(), QStringList({"First page", "Second page"}));
        QCOMPARE(container.read(instagramAccountProvider)->accountName, QString("Older insta"));

        runTask(s.user.client->auth().signOut());
        // Signing out has to empty the list on its own, without a new watch; otherwise one user's
        // pages would still be shown to the next.
        QTRY_VERIFY(names().isEmpty());
        // The same client now carries another user. The list must be loaded anew for that user and
        // hold none of the earlier pages.
        runTask(s.user.client->auth().signInWithPassword(other.email, other.password));
        QTRY_COMPARE(names(), QStringList({"Their page"}));
    }
};

VORMELD_TEST_GUILESS_MAIN(TestSocialRepository)
#include "tst_social_repository.moc"
