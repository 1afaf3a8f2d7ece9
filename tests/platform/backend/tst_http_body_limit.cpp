// A body bound on one request: a reply that passes it is stopped while it
// arrives (the server here never ends its body, so only a stop as the bytes
// come can finish the request), a larger announced size is refused, and a body
// within the bound arrives whole; the image loader's two ways of fetching stop
// an image past its limit the same way.

#include "platform/backend/http.h"
#include "platform/images/image_loader.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Answers every request with `head` and then `body`, and keeps the connection
// open unless `close`.
class EndlessServer : public QTcpServer
{
public:
    QByteArray head;
    QByteArray body;
    bool close = false;

    EndlessServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(head + "\r\n" + body);
                    if (close)
                        socket->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/image.png").arg(serverPort())); }
};

constexpr qint64 kLimit = 64 * 1024;

} // namespace

class TestHttpBodyLimit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theBoundHolds_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("bodySize");
        QTest::addColumn<bool>("close");
        QTest::addColumn<bool>("tooLarge");
        QTest::newRow("no size, never ending") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n")
                                               << kLimit + 1 << false << true;
        QTest::newRow("announced larger") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n") << qint64(1024)
                                          << false << true;
        QTest::newRow("exactly the bound") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n") << kLimit << true
                                           << false;
    }
    void theBoundHolds()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, bodySize);
        QFETCH(bool, close);
        QFETCH(bool, tooLarge);
        EndlessServer server;
        server.head = head;
        server.body = QByteArray(bodySize, 'x');
        server.close = close;
        QNetworkAccessManager network;
        vormeld::detail::HttpRequest request;
        request.url = server.url();
        request.maxBodyBytes = kLimit;
        const vormeld::detail::HttpResponse response = runTask(vormeld::detail::send(&network, request));
        QCOMPARE(response.status, 200);
        QCOMPARE(response.tooLarge, tooLarge);
        QCOMPARE(response.body.size(), tooLarge ? 0 : bodySize);
    }

    // Announced past the loader's limit and never ending: both fetches end at
    // once, as failures.
    void theImageLoaderStopsAnImagePastItsLimit()
    {
        EndlessServer server;
        server.head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                      + QByteArray::number(ImageLoader::kMaxDownloadBytes + 1) + "\r\n";
        server.body = QByteArray(1024, 'x');
        ImageLoader loader;
        QString failure;
        try {
            runTask(loader.fetchBytes(server.url()));
        } catch (const ImageDownloadError &error) {
            failure = error.text();
        }
        QCOMPARE(failure, QString("The image is too large"));

        QObject receiver;
        bool done = false;
        std::optional<QImage> image = QImage(1, 1, QImage::Format_RGB32);
        loader.load(server.url(), &receiver, [&](const std::optional<QImage> &loaded) {
            done = true;
            image = loaded;
        });
        QTRY_VERIFY(done);
        QVERIFY(!image);
    }
};

VORMELD_TEST_MAIN(TestHttpBodyLimit)
#include "tst_http_body_limit.moc"
