/*
 * Drives the storage routes over HTTP: storing, overwriting, downloading by public and signed-in
 * address, listing and deleting, with the refusals that go with them. A test starts its own
 * backend on a temporary folder, signs users up, stores an object and reads it back, so nothing
 * passes from one test or data row to the next. Many refusals are checked twice, since the HTTP
 * status and the `statusCode` in the JSON body can differ. The test for odd keys writes to a raw
 * socket and then looks at the data folder on disk.
 */
#include "wire_client.h"
#include "support/test_main.h"

#include <QDir>
#include <QTcpSocket>
#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// The status hosted storage puts in the body (the HTTP status is 400).
QString bodyStatus(const WireReply &r)
{
    // The status is read as a JSON string, so callers compare it with text such as "404". A
    // number, or a body that is not a JSON object, gives an empty string and fails the comparison.
    return r.object().value("statusCode").toString();
}

// Builds a form of two parts: a `cacheControl` field of 3600, then the file under an empty field
// name. `boundary` must be the one named in the request's Content-Type and must not occur in
// `data`, which is copied in unescaped.
QByteArray multipart(const QByteArray &boundary, const QByteArray &data, const QByteArray &type)
{
    // The blank line ends a part's headers, and the CRLF before the next "--" belongs to the
    // boundary. With either missing, the stored bytes would not equal `data`.
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"\"; filename=\"photo.png\"\r\nContent-Type: " + type + "\r\n\r\n" +
        data + "\r\n--" + boundary + "--\r\n";
}

} // namespace

// Qt Test runs the private slots as tests and takes rows from the slot of the same name ending in
// `_data`. `upload` stands above `private slots:` so that it is not run as one.
class TstStorage : public QObject
{
    Q_OBJECT

    WireReply upload(WireBackend &b, const WireUser &u, const QByteArray &path, const QByteArray &data,
                     const QByteArray &type = "image/png", Headers more = {})
    {
        // `more` is a copy, so the caller's list stays as it was. `request` first sets
        // application/json on a POST and then applies these headers, so this type replaces it.
        more.append({"Content-Type", type});
        return b.request("POST", "/storage/v1/object/" + path, data, WireBackend::as(u, more));
    }

private slots:
    void rawUploadAndPublicRead()
    {
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        // Eight signature bytes and the six of "-bytes" make 14. The byte 0x89 is not valid UTF-8
        // on its own and there are line ends inside, so a conversion to text on the way would show
        // up in the comparison below.
        const QByteArray png("\x89PNG\r\n\x1a\n-bytes", 14);
        const QByteArray key = u.id.toLatin1() + "_1767600000000.png";
        const WireReply r = upload(b, u, "social-images/" + key, png);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.object().value("Key").toString(), QString("social-images/" + key));
        // Text that is no UUID parses to a null one, so this checks the form of the Id. The range
        // test relies on the same Id, in quotes, as the object's entity tag.
        QVERIFY(!QUuid::fromString(r.object().value("Id").toString()).isNull());

        // The public address needs no key at all.
        const WireReply got = b.request("GET", "/storage/v1/object/public/social-images/" + key, {}, {}, false);
        QCOMPARE(got.status, 200);
        QCOMPARE(got.body, png);
        QCOMPARE(got.header("content-type"), QByteArray("image/png"));
        // The `download` parameter names the saved file, whatever the object's key is; the name
        // comes back both plain and in the extended UTF-8 form.
        const WireReply named = b.request("GET", "/storage/v1/object/public/social-images/" + key + "?download=a.png", {}, {}, false);
        QCOMPARE(named.header("content-disposition"), QByteArray("attachment; filename=\"a.png\"; filename*=UTF-8''a.png"));

        const WireReply missing = b.request("GET", "/storage/v1/object/public/social-images/nothing.png", {}, {}, false);
        QCOMPARE(missing.status, 400);
        QCOMPARE(bodyStatus(missing), QString("404"));
        QCOMPARE(missing.object().value("message").toString(), QString("Object not found"));
        // The key exists, but in another bucket. Both refusals carry 404 in the body, so only the
        // message tells a bucket that was not found from an object that was not.
        const WireReply bucket = b.request("GET", "/storage/v1/object/public/private/" + key, {}, {}, false);
        QCOMPARE(bodyStatus(bucket), QString("404"));
        QCOMPARE(bucket.object().value("message").toString(), QString("Bucket not found"));
    }

    // Downloads answer a Range of bytes as RFC 9110 gives it (a player seeks
    // in a video so): one span 206 with its Content-Range, a span past the
    // end 416, anything else (another unit, several spans, an invalid one, an
    // If-Range naming another version) the whole object.
    void rangesOfAnObject_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("publicAddress");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<QByteArray>("ifRange"); // "etag": the object's own
        QTest::addColumn<int>("status");
        // Empty stands for no Content-Range at all, because `header` returns an empty value for a
        // header that did not come.
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<QByteArray>("body");
        const QByteArray get = "GET";
        QTest::newRow("no range") << get << true << QByteArray() << QByteArray() << 200 << QByteArray()
                                  << QByteArray("0123456789");
        QTest::newRow("span") << get << true << QByteArray("bytes=2-5") << QByteArray() << 206
                              << QByteArray("bytes 2-5/10") << QByteArray("2345");
        QTest::newRow("from a place on") << get << true << QByteArray("bytes=7-") << QByteArray() << 206
                                         << QByteArray("bytes 7-9/10") << QByteArray("789");
        // Counted from the end: 10 - 3 = 7, so bytes 7 to 9.
        QTest::newRow("last bytes") << get << true << QByteArray("bytes=-3") << QByteArray() << 206
                                    << QByteArray("bytes 7-9/10") << QByteArray("789");
        // Thirty is more than the ten bytes there are, so the start is held at 0. The whole object
        // goes out, still as a 206 because the range was honoured.
        QTest::newRow("more last bytes than there are") << get << true << QByteArray("bytes=-30") << QByteArray()
                                                        << 206 << QByteArray("bytes 0-9/10")
                                                        << QByteArray("0123456789");
        QTest::newRow("span past the end") << get << true << QByteArray("bytes=5-100") << QByteArray() << 206
                                           << QByteArray("bytes 5-9/10") << QByteArray("56789");
        QTest::newRow("starting at the end") << get << true << QByteArray("bytes=10-") << QByteArray() << 416
                                             << QByteArray("bytes */10") << QByteArray();
        // Well formed but selecting nothing, hence 416, unlike "5-2" below, which is invalid and
        // therefore ignored.
        QTest::newRow("no last bytes") << get << true << QByteArray("bytes=-0") << QByteArray() << 416
                                       << QByteArray("bytes */10") << QByteArray();
        // The number exceeds the largest unsigned 64-bit value, about 1.8e19. It has to count as a
        // start past the end; taken for an unreadable number, it would make the header ignored and
        // the answer 200.
        QTest::newRow("starting past 64 bits") << get << true << QByteArray("bytes=99999999999999999999-")
                                               << QByteArray() << 416 << QByteArray("bytes */10") << QByteArray();
        QTest::newRow("last before first") << get << true << QByteArray("bytes=5-2") << QByteArray() << 200
                                           << QByteArray() << QByteArray("0123456789");
        QTest::newRow("several spans") << get << true << QByteArray("bytes=0-1, 4-5") << QByteArray() << 200
                                       << QByteArray() << QByteArray("0123456789");
        QTest::newRow("another unit") << get << true << QByteArray("items=0-3") << QByteArray() << 200
                                      << QByteArray() << QByteArray("0123456789");
        QTest::newRow("If-Range of this version") << get << true << QByteArray("bytes=2-5") << QByteArray("etag")
                                                  << 206 << QByteArray("bytes 2-5/10") << QByteArray("2345");
        // A well-formed tag that does not match: the client holds part of some other version, so
        // it gets the whole current object instead of a span that would not fit.
        QTest::newRow("If-Range of another version") << get << true << QByteArray("bytes=2-5") << QByteArray("\"x\"")
                                                     << 200 << QByteArray() << QByteArray("0123456789");
        QTest::newRow("owner's address") << get << false << QByteArray("bytes=2-5") << QByteArray() << 206
                                         << QByteArray("bytes 2-5/10") << QByteArray("2345");
        QTest::newRow("head") << QByteArray("HEAD") << true << QByteArray("bytes=2-5") << QByteArray() << 206
                              << QByteArray("bytes 2-5/10") << QByteArray();
    }
    // Stores one ten-byte object, sends the row's headers to the address it names and compares
    // status, headers and body.
    void rangesOfAnObject()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, publicAddress);
        QFETCH(QByteArray, range);
        QFETCH(QByteArray, ifRange);
        QFETCH(int, status);
        QFETCH(QByteArray, contentRange);
        QFETCH(QByteArray, body);
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        // Each byte is the digit of its own offset, so an expected body can be read off the range:
        // bytes 2-5 are "2345".
        const WireReply stored = upload(b, u, "social-videos/clip.mp4", "0123456789", "video/mp4");
        QCOMPARE(stored.status, 200);
        Headers headers;
        if (!range.isEmpty())
            headers.append({"Range", range});
        // The object's Id is known only after the upload, so the row holds the word "etag" and the
        // real tag is put in here. The quotes are part of an entity tag's syntax.
        if (!ifRange.isEmpty())
            headers.append({"If-Range", ifRange == "etag" ? '"' + stored.object().value("Id").toString().toLatin1() + '"'
                                                          : ifRange});
        // The public address is asked without an API key or token, the other one with both.
        const WireReply r = publicAddress
            ? b.request(method, "/storage/v1/object/public/social-videos/clip.mp4", {}, headers, false)
            : b.request(method, "/storage/v1/object/social-videos/clip.mp4", {}, WireBackend::as(u, headers));
        QCOMPARE(r.status, status);
        QCOMPARE(r.header("accept-ranges"), QByteArray("bytes"));
        QCOMPARE(r.header("content-range"), contentRange);
        // A 416 carries a JSON error rather than object bytes, so the body and type checks below
        // do not apply to it.
        if (status == 416) {
            QCOMPARE(r.object().value("statusCode").toString(), QString("416"));
            return;
        }
        QCOMPARE(r.body, body);
        // A HEAD reply has no body but gives the length a GET would send: bytes 2 to 5 are 4. The
        // number belongs to the single HEAD row; another such row with a different range needs its
        // own.
        if (method == "HEAD")
            QCOMPARE(r.header("content-length"), QByteArray("4"));
        else
            QCOMPARE(r.header("content-type"), QByteArray("video/mp4"));
    }

    // Anyone may store a page or a drawing and hand out its public address:
    // it is served as stored, never sniffed, and runs no script.
    void publicPagesAreServedSandboxed_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("html") << QByteArray("text/html") << QByteArray("page.html");
        QTest::newRow("svg") << QByteArray("image/svg+xml") << QByteArray("drawing.svg");
        // A plain image is held to the same headers, so they do not depend on the type being one
        // that can carry script.
        QTest::newRow("png") << QByteArray("image/png") << QByteArray("photo.png");
    }
    void publicPagesAreServedSandboxed()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, name);
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        // The same markup is stored under each row's type, even image/png. The type read back must
        // therefore come from the upload's header and not from the content.
        QCOMPARE(b.request("POST", "/storage/v1/object/social-images/" + name, "<svg onload=alert(1)>",
                           WireBackend::as(u, {{"Content-Type", type}}))
                     .status,
                 200);
        const WireReply got = b.request("GET", "/storage/v1/object/public/social-images/" + name, {}, {}, false);
        QCOMPARE(got.status, 200);
        QCOMPARE(got.header("content-type"), type);
        QCOMPARE(got.header("x-content-type-options"), QByteArray("nosniff"));
        // The two directives are searched for within the policy, so their order is free and others
        // may stand beside them.
        const QByteArray policy = got.header("content-security-policy");
        QVERIFY2(policy.contains("sandbox") && policy.contains("default-src 'none'"), policy.constData());
    }

    // The object takes its type from the file part, not from the request's multipart/form-data,
    // and the form's `cacheControl` of 3600 comes back as max-age=3600.
    void multipartUpload()
    {
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        const QByteArray video(2048, '\x07');
        const WireReply r = upload(b, u, "social-videos/clip.mp4", multipart("XyZ", video, "video/mp4"),
                                   "multipart/form-data; boundary=XyZ");
        QCOMPARE(r.status, 200);
        const WireReply got = b.request("GET", "/storage/v1/object/public/social-videos/clip.mp4", {}, {}, false);
        QCOMPARE(got.body, video);
        QCOMPARE(got.header("content-type"), QByteArray("video/mp4"));
        QCOMPARE(got.header("cache-control"), QByteArray("max-age=3600"));
    }

    // Follows one object from upload to deletion, and the order matters: the other user's attempts
    // come while it holds "two", so reading "two" afterwards shows that none took effect, and the
    // owner deletes it last.
    void duplicatesAndUpserts()
    {
        WireBackend b;
        const WireUser a = b.signUp("a@example.com");
        const WireUser other = b.signUp("b@example.com");
        QCOMPARE(upload(b, a, "social-images/x.png", "one").status, 200);
        // Without `x-upsert` a second POST to a taken key is refused even for its owner.
        WireReply r = upload(b, a, "social-images/x.png", "two");
        QCOMPARE(r.status, 400);
        QCOMPARE(bodyStatus(r), QString("409"));
        QCOMPARE(r.object().value("error").toString(), QString("Duplicate"));
        QCOMPARE(upload(b, a, "social-images/x.png", "two", "image/png", {{"x-upsert", "true"}}).status, 200);
        QCOMPARE(b.request("GET", "/storage/v1/object/public/social-images/x.png", {}, {}, false).body, QByteArray("two"));

        // Only the uploader may overwrite or delete, whatever the object is called.
        r = upload(b, other, "social-images/x.png", "mine", "image/png", {{"x-upsert", "true"}});
        QCOMPARE(bodyStatus(r), QString("403"));
        r = b.request("PUT", "/storage/v1/object/social-images/x.png", "mine", WireBackend::as(other, {{"Content-Type", "image/png"}}));
        QCOMPARE(bodyStatus(r), QString("403"));
        // Deleting another user's object answers 404, as if it did not exist, where overwriting it
        // answers 403.
        r = b.request("DELETE", "/storage/v1/object/social-images/x.png", {}, WireBackend::as(other));
        QCOMPARE(bodyStatus(r), QString("404"));
        // The bulk route answers 200 with the list of what it removed. A key the caller may not
        // delete is left out of the list rather than reported as an error, so the empty array is
        // the refusal.
        r = b.request("DELETE", "/storage/v1/object/social-images", "{\"prefixes\":[\"x.png\"]}", WireBackend::as(other));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array(), QJsonArray());
        // Nor download it through the signed-in route, nor list it.
        QCOMPARE(bodyStatus(b.request("GET", "/storage/v1/object/social-images/x.png", {}, WireBackend::as(other))), QString("404"));
        // An empty prefix matches any name, so the empty list comes from the caller's rights; the
        // owner's identical request below finds one object.
        r = b.request("POST", "/storage/v1/object/list/social-images", "{\"prefix\":\"\"}", WireBackend::as(other));
        QCOMPARE(r.array(), QJsonArray());
        QCOMPARE(b.request("GET", "/storage/v1/object/public/social-images/x.png", {}, {}, false).body, QByteArray("two"));

        QCOMPARE(b.request("GET", "/storage/v1/object/social-images/x.png", {}, WireBackend::as(a)).body, QByteArray("two"));
        r = b.request("POST", "/storage/v1/object/list/social-images", "{\"prefix\":\"\"}", WireBackend::as(a));
        QCOMPARE(r.array().size(), 1);
        QCOMPARE(r.array().first().toObject().value("name").toString(), QString("x.png"));
        r = b.request("DELETE", "/storage/v1/object/social-images", "{\"prefixes\":[\"x.png\"]}", WireBackend::as(a));
        QCOMPARE(r.array().size(), 1);
        QCOMPARE(bodyStatus(b.request("GET", "/storage/v1/object/public/social-images/x.png", {}, {}, false)), QString("404"));
    }

    void anonymousUploadsAreRefused()
    {
        WireBackend b;
        // The anonymous key is sent but no user's token: the request gets in and is refused as 403
        // in the body. With no key at all, as in the last check, the HTTP status itself is 401.
        const WireReply r = b.request("POST", "/storage/v1/object/social-images/x.png", "data", {{"Content-Type", "image/png"}});
        QCOMPARE(r.status, 400);
        QCOMPARE(bodyStatus(r), QString("403"));
        QCOMPARE(b.request("POST", "/storage/v1/object/social-images/x.png", "data", {}, false).status, 401);
    }

    void keysCannotLeaveTheBucket_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("parent folder") << QByteArray("social-images/../secret.png");
        // "%2E%2E" decodes to "..", so a check made on the path before decoding would miss it.
        QTest::newRow("encoded parent folder") << QByteArray("social-images/%2E%2E/%2E%2E/jwt-secret.json");
        QTest::newRow("dot segment") << QByteArray("social-images/a/./b.png");
        QTest::newRow("empty segment") << QByteArray("social-images/a//b.png");
        // "%5C" is a backslash, which Windows takes as a folder separator.
        QTest::newRow("backslash") << QByteArray("social-images/a%5Cb.png");
        QTest::newRow("non-ASCII") << QByteArray("social-images/%C3%A9t%C3%A9.png");
        // A decoded zero byte would end the name early in file calls that take C strings.
        QTest::newRow("nul") << QByteArray("social-images/a%00b.png");
    }
    void keysCannotLeaveTheBucket()
    {
        QFETCH(QByteArray, path);
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        // Sent over a plain socket: an HTTP client would tidy the dot segments away.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, b.backend.port());
        QVERIFY(socket.waitForConnected(5000));
        // Content-Length matches the four bytes of "data", and "Connection: close" has the server
        // hang up after its answer, which is what the wait below takes as the end of the reply.
        socket.write("POST /storage/v1/object/" + path + " HTTP/1.1\r\nHost: x\r\napikey: " + b.anonKey() +
                     "\r\nAuthorization: Bearer " + u.accessToken.toLatin1() +
                     "\r\nContent-Type: image/png\r\nContent-Length: 4\r\nConnection: close\r\n\r\ndata");
        QByteArray reply;
        // The reply may come in pieces, so each pass adds what has arrived. Reading comes before
        // the look at the state, so the last bytes are in `reply` when the wait ends.
        QVERIFY(QTest::qWaitFor([&] {
            reply += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, 5000));
        QVERIFY2(reply.startsWith("HTTP/1.1 400"), reply.constData());
        // The 4 skips the two line ends that separate headers from body. Here the HTTP status is
        // 400 as well, and `code` names the reason.
        QCOMPARE(QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4)).object().value("code").toString(),
                 QString("InvalidKey"));
        // A refusal must also leave nothing behind: no file directly in the objects folder, and no
        // "secret.png" in the data folder above it.
        QDir objects(b.dir.path() + "/storage/objects");
        QCOMPARE(objects.entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(b.dir.path()).entryList(QDir::Files).contains("secret.png"), false);
    }

    void tooLargeUploadsAreRefused()
    {
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        // 51 MiB is refused and the 8 MiB below is accepted, so the limit lies between them; its
        // exact value is not pinned here.
        const WireReply r = upload(b, u, "social-videos/big.mp4", QByteArray(51 * 1024 * 1024, 'v'), "video/mp4");
        // Unlike most storage refusals here, this one has the same number as HTTP status and in
        // the body.
        QCOMPARE(r.status, 413);
        QCOMPARE(r.object().value("statusCode").toString(), QString("413"));
        QCOMPARE(upload(b, u, "social-videos/ok.mp4", QByteArray(8 * 1024 * 1024, 'v'), "video/mp4").status, 200);
    }
};

// The moc output is included after this because the Q_OBJECT class is defined in a source file,
// not a header.
VORMELD_TEST_MAIN(TstStorage)
#include "tst_storage.moc"
